#pragma once
// Keeps a window from closing while an export runs.
#include <QObject>
#include <functional>

class ExportCloseGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportCloseGuard)

public:
    // Watches window's close requests; refuses them while busy() is true.
    ExportCloseGuard(QObject *window, std::function<bool()> busy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool()> is_busy;
};
