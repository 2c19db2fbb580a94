#pragma once
// The black video area: the picture letterboxed, the crop overlay laid exactly over it.
#include <QFrame>
#include <QImage>
#include <QSize>

class CropOverlay;
class QLabel;
class VideoSurface;
class StillFrameView;

class VideoContainer final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoContainer)

public:
    explicit VideoContainer(QWidget *parent = nullptr);

    // The picture's display size: the picture is stretched to the letterbox rectangle of this
    // size (so non-square pixels are shown at their display aspect).
    void set_resolution(int width, int height);
    // Back to the empty area of a window without a video: no picture size, no crop box.
    void clear_video();
    void update_layout();

    QSize video_res{0, 0};
    // The player's video output: paints the frames it is fed, laid exactly over the picture.
    VideoSurface *video_item = nullptr;
    CropOverlay *overlay = nullptr;
    // The invitation shown while no video is loaded.
    QLabel *hint = nullptr;

signals:
    // A file was dropped here; the window loads it.
    void video_dropped(const QString &path);

public:
    // --- still frame of paused frame steps ---
    // Shows a decoded picture over the live one (under the crop overlay) until cleared.
    void show_still_frame(const QImage &picture);
    void clear_still_frame();
    StillFrameView *still_frame = nullptr; // created on first use; hidden while cleared
    // --- end of still frame ---

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
