/*
 * Sits as an event filter on the window that is also its parent, asks the busy callback at each
 * close request, and swallows the request while the answer is true.
 */
#include "shell/export_close_guard.h"

#include <QEvent>

ExportCloseGuard::ExportCloseGuard(QObject *window, std::function<bool()> busy)
    : QObject(window)
    , is_busy(std::move(busy))
{
    window->installEventFilter(this);
}

bool ExportCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == parent() && is_busy()) {
        // Both steps are needed: a close event starts out accepted, so returning true without
        // ignore() would hide it from the window and still let the window close.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
