/*
 * Watches a window's close events and refuses them while is_busy says so, asking whether to cancel
 * instead. If the user agrees, close_when_done remembers it until the owner reports the end
 * through export_ended, which then closes the window. The owner must have stopped being busy by
 * the time that close arrives, as it passes through the same filter.
 */
#include "window/export_close_guard.h"

#include "core/log.h"

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

ExportCloseGuard::ExportCloseGuard(QWidget *watched_window,
                                   std::function<bool()> busy,
                                   std::function<void()> cancel)
    : QObject(watched_window)
    , window(watched_window)
    , is_busy(std::move(busy))
    , cancel_export(std::move(cancel))
{
    window->installEventFilter(this);
}

bool ExportCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == window && is_busy()) {
        // Ignoring the event keeps the window open; returning true keeps the event from the
        // window's own handler, which could accept it again.
        event->ignore();
        ask();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ExportCloseGuard::ask()
{
    if (question) {
        question->raise();
        return;
    }
    applog::info(QStringLiteral("Close refused while an export runs."));
    auto *box = new QMessageBox(QMessageBox::Warning,
                                QStringLiteral("내보내는 중"),
                                QStringLiteral("영상을 내보내는 중이라 창을 닫을 수 없습니다."),
                                QMessageBox::NoButton,
                                window);
    box->setObjectName(QStringLiteral("exportCloseQuestion"));
    box->setInformativeText(
        QStringLiteral("내보내기를 취소하면 만들던 파일은 지워지고, 멈추는 대로 창이 닫힙니다."));
    QPushButton *stop
        = box->addButton(QStringLiteral("내보내기 취소하고 닫기"), QMessageBox::DestructiveRole);
    QPushButton *keep = box->addButton(QStringLiteral("계속 내보내기"), QMessageBox::RejectRole);
    // Enter and Escape both keep the export, so only a deliberate click cancels it.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, this, [this, stop](QAbstractButton *clicked) {
        if (clicked != stop)
            return;
        // Set before cancelling, in case the export ends within the call.
        close_when_done = true;
        if (is_busy())
            cancel_export();
        else
            QTimer::singleShot(0, window, &QWidget::close);
    });
    // The box deletes itself on closing, which resets this pointer to null and lets a later close
    // ask again.
    question = box;
    box->open();
}

void ExportCloseGuard::export_ended()
{
    if (question)
        question->close();
    if (close_when_done) {
        // Cleared first, so the request closes the window once and does not carry over to a later
        // export.
        close_when_done = false;
        // After the export's own clean-up has run.
        QTimer::singleShot(0, window, &QWidget::close);
    }
}
