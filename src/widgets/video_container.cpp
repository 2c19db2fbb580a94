#include "widgets/video_container.h"

#include "core/letterbox.h"
#include "core/video_drop_rule.h"
#include "widgets/crop_overlay.h"
#include "widgets/still_frame_view.h"
#include "widgets/video_surface.h"

#include <QLabel>
#include <QResizeEvent>

namespace {

const QString EMPTY_HINT = QStringLiteral("여기에 동영상을 끌어다 놓거나 '영상 열기'를 누르세요");

} // namespace

VideoContainer::VideoContainer(QWidget *parent)
    : QFrame(parent)
{
    setStyleSheet(QStringLiteral("background-color: #000; border: none;"));
    video_item = new VideoSurface(this);
    hint = new QLabel(EMPTY_HINT, this);
    hint->setObjectName(QStringLiteral("emptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(
        QStringLiteral("color: #8a8a8a; font-size: 18px; background: transparent;"));
    // Presses and drags over the hint belong to the area beneath it.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The overlay is created after the surface so that it lies above it.
    overlay = new CropOverlay(this);
    overlay->hide();
    setAcceptDrops(true);
    video_item->setAcceptDrops(false);
}

void VideoContainer::set_resolution(int width, int height)
{
    video_res = QSize(width, height);
    overlay->native_res = video_res;
    hint->hide();
    update_layout();
}

void VideoContainer::clear_video()
{
    video_res = QSize(0, 0);
    overlay->hide();
    video_item->clear();
    hint->show();
    update_layout();
}

void VideoContainer::update_layout()
{
    const QRect area(0, 0, width(), height());
    if (area.width() <= 0 || area.height() <= 0)
        return;
    hint->setGeometry(area.adjusted(20, 20, -20, -20));
    if (video_res.width() <= 0 || video_res.height() <= 0) {
        // No display size known: the surface fills the area and keeps the frame's own shape.
        video_item->set_stretched(false);
        video_item->setGeometry(area);
        overlay->setGeometry(area);
        return;
    }
    const LetterboxLayout layout = letterbox(area.size(), video_res);
    // The surface takes the overlay's own whole-pixel rectangle, so the picture's edges are the
    // overlay's edges.
    video_item->set_stretched(true);
    video_item->setGeometry(layout.overlay);
    overlay->setGeometry(layout.overlay);
    overlay->show();
    overlay->raise();
}

void VideoContainer::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    update_layout();
}

void VideoContainer::dragEnterEvent(QDragEnterEvent *event)
{
    handle_video_drag_enter(event);
}

void VideoContainer::dropEvent(QDropEvent *event)
{
    if (const auto path = handle_video_drop(event))
        emit video_dropped(*path);
}

// --- still frame of paused frame steps ---

void VideoContainer::show_still_frame(const QImage &picture)
{
    if (!still_frame)
        still_frame = new StillFrameView(this);
    still_frame->set_picture(picture);
    still_frame->stackUnder(overlay);
    still_frame->show();
}

void VideoContainer::clear_still_frame()
{
    if (still_frame) {
        still_frame->hide();
        still_frame->set_picture(QImage());
    }
}
