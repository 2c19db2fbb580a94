#pragma once
// The small mark a picture carries while the frame it is to show is still on its way (a seek that
// takes longer than a moment): a translucent pill saying "불러오는 중…" in the picture's top right
// corner.
#include <QRect>
#include <QString>

class QPainter;

// How long a seek may take before its picture says it is busy: shorter ones would only flicker.
constexpr int BUSY_MARK_DELAY_MS = 150;

// The mark's text, also the picture's accessible description while it is shown.
QString busy_mark_text();

// Where the mark lies inside a picture drawn over `picture` (empty when the picture is too small
// to carry it).
QRect busy_mark_rect(const QRect &picture);

// Draws the mark over the picture that fills `picture`.
void paint_busy_mark(QPainter &painter, const QRect &picture);
