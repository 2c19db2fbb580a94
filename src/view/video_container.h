#pragma once
// The black video area: the picture letterboxed, the crop overlay laid exactly over it.
#include <QFrame>
#include <QSize>

class QGraphicsScene;
class QGraphicsView;
class QGraphicsVideoItem;
class CropOverlay;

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

signals:
    // A file was dropped here; the window loads it.
    void video_dropped(const QString &path);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
