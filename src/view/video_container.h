#pragma once
// The black video area: the picture letterboxed, the crop overlay laid exactly over it.
#include <QFrame>
#include <QImage>
#include <QSize>

class QGraphicsScene;
class QGraphicsView;
class QGraphicsVideoItem;
class CropOverlay;
class StillFrameView;

class VideoContainer final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoContainer)

public:
    explicit VideoContainer(QWidget *parent = nullptr);

    void set_resolution(int width, int height);
    // Back to the empty area of a window without a video: no picture size, no crop box.
    void clear_video();
    void update_layout();

    QSize video_res{0, 0};
    QGraphicsScene *scene = nullptr;
    QGraphicsView *view = nullptr;
    QGraphicsVideoItem *video_item = nullptr;
    CropOverlay *overlay = nullptr;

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
