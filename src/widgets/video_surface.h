#pragma once
// The surface the player draws on: paints the newest picture the player drew for it, which the
// player draws at this widget's own size in device pixels (off the GUI thread).
#include <QImage>
#include <QSize>
#include <QWidget>

class QTimer;

class VideoSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoSurface)

public:
    explicit VideoSurface(QWidget *parent = nullptr);

    // The size the player draws its pictures at: the widget's size in device pixels.
    Q_INVOKABLE QSize pixel_size() const;
    // Shows a new picture (drawn by the player at pixel_size, or any other size: it is scaled).
    Q_INVOKABLE void show_frame(const QImage &picture);
    // The newest picture; null while none is shown.
    const QImage &frame() const { return shown; }

    // Stretched: the picture fills the whole widget (the container already gave the widget the
    // picture's display shape). Otherwise a picture of another shape keeps its proportions,
    // centred.
    void set_stretched(bool stretched);
    // Forgets the picture on show: the surface is black until the next one.
    void clear();

    // Pictures painted since construction; each is counted once.
    quint64 painted_frames = 0;

    // --- busy mark ---
    // A seek is in flight (true) or has ended (false). One that takes longer than
    // BUSY_MARK_DELAY_MS has the picture say so (view/busy_mark.h) until it ends; the mark is also
    // the surface's accessible description meanwhile.
    void set_busy(bool busy);
    bool busy_mark_shown() const { return busy_mark_on; }
    // --- end of busy mark ---

signals:
    void pixel_size_changed(const QSize &size);
    // The busy mark came up (true) or went (false).
    void busy_mark_changed(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect picture_rect() const;
    void show_busy_mark(bool shown);

    QImage shown;
    bool frame_is_new = false;
    bool stretched = false;
    QTimer *busy_delay = nullptr; // created on the first seek
    bool busy_mark_on = false;
};
