/*
 * Runs all programs side by side with "-version" and collects one result for each under a shared
 * time limit. The three lists checks, processes and done share one index per program. An exit, a
 * failed start, an empty name and the time limit all end in settle(), which keeps the first
 * outcome for an index and emits finished() with the last one. That can happen inside start(), so
 * connect to the signal beforehand.
 */
#include "app/tool_check_run.h"

#include <QProcess>
#include <QTimer>

namespace {

QString first_line(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

ToolCheckRun::ToolCheckRun(const QStringList &programs, int timeout, QObject *parent)
    : QObject(parent)
    , timeout_ms(timeout)
    , timer(new QTimer(this))
{
    for (const QString &program : programs) {
        ToolCheck check;
        check.program = program;
        checks.append(check);
        processes.append(nullptr);
        done.append(false);
    }
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &ToolCheckRun::time_up);
}

ToolCheckRun::~ToolCheckRun()
{
    // A program that still runs is not waited for.
    for (QProcess *process : processes) {
        if (process && process->state() != QProcess::NotRunning) {
            // Waiting can deliver finished(), which must not call into an object that is being
            // destroyed.
            process->disconnect(this);
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

void ToolCheckRun::start()
{
    // One timer covers all programs, and it runs before the first is launched, so launching counts
    // towards the limit.
    timer->start(timeout_ms);
    for (qsizetype i = 0; i < checks.size(); ++i) {
        if (checks[i].program.isEmpty()) {
            settle(i, false, QStringLiteral("not found"));
            continue;
        }
        auto *process = new QProcess(this);
        processes[i] = process;
        connect(process, &QProcess::finished, this, [this, i] { process_finished(i); });
        connect(
            process, &QProcess::errorOccurred, this, [this, i, process](QProcess::ProcessError e) {
                // Other errors are left alone: after a crash QProcess also emits finished(), which
                // reports it, whereas a failed start never does.
                if (e == QProcess::FailedToStart)
                    settle(i,
                           false,
                           QStringLiteral("cannot be started (%1)").arg(process->errorString()));
            });
        // A program that reads its input gets end of file at once instead of waiting.
        process->setStandardInputFile(QProcess::nullDevice());
        process->start(checks[i].program, {QStringLiteral("-version")});
    }
}

void ToolCheckRun::process_finished(qsizetype index)
{
    QProcess *process = processes[index];
    const QString out = first_line(process->readAllStandardOutput());
    const QString err = first_line(process->readAllStandardError());
    QString detail;
    bool runs = false;
    if (process->exitStatus() != QProcess::NormalExit) {
        detail = QStringLiteral("crashed on -version");
    } else if (process->exitCode() != 0) {
        detail = QStringLiteral("ended with exit status %1 on -version").arg(process->exitCode());
    } else {
        runs = true;
        detail = out;
    }
    // Standard error often names the cause: exit status 127 with "no such library" gives "ended
    // with exit status 127 on -version: no such library".
    if (!runs && !err.isEmpty())
        detail += QStringLiteral(": ") + err;
    settle(index, runs, detail);
}

void ToolCheckRun::time_up()
{
    for (qsizetype i = 0; i < checks.size(); ++i) {
        if (done[i])
            continue;
        if (QProcess *process = processes[i]) {
            // Keeps the killed process from reporting back as a crash.
            process->disconnect(this);
            process->kill();
        }
        settle(i, false, QStringLiteral("did not answer -version within %1 ms").arg(timeout_ms));
    }
}

void ToolCheckRun::settle(qsizetype index, bool runs, const QString &detail)
{
    if (done[index])
        return;
    done[index] = true;
    checks[index].runs = runs;
    checks[index].detail = detail;
    // The done check above lets each index count once, so with two programs the second to settle
    // makes this 2 and ends the run.
    if (++settled == checks.size()) {
        timer->stop();
        emit finished(checks);
    }
}
