#pragma once
// One round of "-version" checks of FFmpeg programs, run alongside the event loop: every
// program starts at once, and `finished` reports all of them when the last has answered or the
// time is up.
#include "app/tool_check.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QProcess;
class QTimer;

class ToolCheckRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolCheckRun)

public:
    // An empty program counts as not found.
    ToolCheckRun(const QStringList &programs, int timeout_ms, QObject *parent = nullptr);
    ~ToolCheckRun() override;

    void start();
    bool is_finished() const { return settled == checks.size(); }
    const QList<ToolCheck> &results() const { return checks; }

signals:
    // Emitted once, with one check per program in the order given.
    void finished(const QList<ToolCheck> &checks);

private:
    void settle(qsizetype index, bool runs, const QString &detail);
    void process_finished(qsizetype index);
    void time_up();

    QList<ToolCheck> checks;
    QList<QProcess *> processes;
    QList<bool> done;
    qsizetype settled = 0;
    int timeout_ms;
    QTimer *timer = nullptr;
};
