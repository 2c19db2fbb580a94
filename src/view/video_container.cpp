#include "view/video_container.h"

#include "shell/video_drop_rule.h"
#include "view/crop_overlay.h"
#include "view/letterbox.h"
#include "view/still_frame_view.h"

#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QGraphicsView>
#include <QResizeEvent>

VideoContainer::VideoContainer(QWidget *parent)
    : QFrame(parent)
{
    setStyleSheet(QStringLiteral("background-color: #000; border: none;"));
    scene = new QGraphicsScene(this);
    view = new QGraphicsView(scene, this);
    view->setFrameStyle(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    video_item = new QGraphicsVideoItem;
    scene->addItem(video_item);
    // The overlay is created after the view so that it lies above it.
    overlay = new CropOverlay(this);
    overlay->hide();
    setAcceptDrops(true);
    view->setAcceptDrops(false);
}

void VideoContainer::set_resolution(int width, int height)
{
    video_res = QSize(width, height);
    overlay->native_res = video_res;
    update_layout();
}

void VideoContainer::clear_video()
{
    video_res = QSize(0, 0);
    overlay->hide();
    update_layout();
}

void VideoContainer::update_layout()
{
    const QRect area(0, 0, width(), height());
    if (area.width() <= 0 || area.height() <= 0)
        return;
    view->setGeometry(area);
    // Left to itself the scene rectangle only ever grows, and the view centres it: after the
    // window grows and shrinks the picture would drift away from the overlay. Pinning it to the
    // view keeps scene coordinates equal to container coordinates.
    scene->setSceneRect(QRectF(area));
    if (video_res.width() <= 0 || video_res.height() <= 0) {
        video_item->setSize(QSizeF(area.size()));
        overlay->setGeometry(area);
        return;
    }
    const LetterboxLayout layout = letterbox(area.size(), video_res);
    video_item->setPos(layout.item_pos);
    video_item->setSize(QSizeF(layout.item_size));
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
    handle_video_drop(event, this);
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
