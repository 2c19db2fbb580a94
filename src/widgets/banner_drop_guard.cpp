/*
 * Filters the events of a whole widget tree so that drags are settled here and reach none of the
 * watched widgets. The constructor hooks the tree as it stands, and ChildAdded events extend the
 * hook to children that come later. A drop that yields a path leaves as video_dropped.
 */
#include "widgets/banner_drop_guard.h"

#include "core/video_drop_rule.h"

#include <QChildEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QWidget>

BannerDropGuard::BannerDropGuard(QWidget *area)
    : QObject(area)
{
    area->setAcceptDrops(true);
    watch(area);
}

void BannerDropGuard::watch(QObject *object)
{
    // The guard is itself a child of area, so the walk meets it and must pass over it.
    if (object == this)
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool BannerDropGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::DragEnter:
        handle_video_drag_enter(static_cast<QDragEnterEvent *>(event));
        return true;
    case QEvent::DragMove: {
        auto *move = static_cast<QDragMoveEvent *>(event);
        if (accepted_drag_path(move->mimeData()))
            move->acceptProposedAction();
        else
            move->ignore();
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop:
        if (const auto path = handle_video_drop(static_cast<QDropEvent *>(event)))
            emit video_dropped(*path);
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
