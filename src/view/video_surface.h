#pragma once
// The surface the player draws on: a widget owning the video sink, which paints the newest frame
// scaled straight to its own size (no full-size RGB copy of a 4K frame), upright.
#include <QImage>
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

class VideoSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoSurface)

public:
    explicit VideoSurface(QWidget *parent = nullptr);

    // The sink the player feeds; found by QMediaPlayer::setVideoOutput under this name.
    Q_INVOKABLE QVideoSink *videoSink() const { return sink; }

    // Stretched: the frame fills the whole widget (the container already gave the widget the
    // picture's display shape). Otherwise the frame keeps its own proportions, centred.
    void set_stretched(bool stretched);
    // Forgets the frame on show: the surface is black until the next one.
    void clear();

    // Frames painted since construction; the newest frame is painted at most once.
    quint64 painted_frames = 0;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void take_frame(const QVideoFrame &frame);
    QRect picture_rect() const;

    QVideoSink *sink = nullptr;
    QVideoFrame frame;
    bool frame_is_new = false;
    bool stretched = false;
    QImage shown; // the newest frame at the size it was last painted at
};
