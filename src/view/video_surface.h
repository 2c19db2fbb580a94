#pragma once
// The surface the player draws on: paints the newest picture the player drew for it, which the
// player draws at this widget's own size in device pixels (off the GUI thread).
#include <QImage>
#include <QSize>
#include <QWidget>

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

signals:
    void pixel_size_changed(const QSize &size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect picture_rect() const;

    QImage shown;
    bool frame_is_new = false;
    bool stretched = false;
};
