#include "app/tool_check.h"

#include "app/log.h"
#include "media/ffmpeg_tools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <vector>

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

QList<ToolCheck> check_tools_run(const QStringList &programs, int timeout_ms)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QString &program : programs) {
        auto process = std::make_unique<QProcess>();
        if (!program.isEmpty()) {
            process->setProgram(program);
            process->setArguments({QStringLiteral("-version")});
            process->setStandardInputFile(QProcess::nullDevice());
            process->start();
        }
        processes.push_back(std::move(process));
    }

    const QDeadlineTimer deadline(timeout_ms);
    QList<ToolCheck> checks;
    for (qsizetype i = 0; i < programs.size(); ++i) {
        QProcess &process = *processes[size_t(i)];
        ToolCheck check;
        check.program = programs[i];
        if (check.program.isEmpty()) {
            check.detail = QStringLiteral("not found");
        } else if (!process.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            check.detail = QStringLiteral("cannot be started (%1)").arg(process.errorString());
        } else if (!process.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            process.kill();
            process.waitForFinished(5000);
            check.detail = QStringLiteral("did not answer -version within %1 ms").arg(timeout_ms);
        } else {
            const QString out = first_line(process.readAllStandardOutput());
            const QString err = first_line(process.readAllStandardError());
            if (process.exitStatus() != QProcess::NormalExit) {
                check.detail = QStringLiteral("crashed on -version");
            } else if (process.exitCode() != 0) {
                check.detail = QStringLiteral("ended with exit status %1 on -version")
                                   .arg(process.exitCode());
            } else {
                check.runs = true;
                check.detail = out;
            }
            if (!check.runs && !err.isEmpty())
                check.detail += QStringLiteral(": ") + err;
        }
        checks.append(check);
    }
    return checks;
}

QList<ToolCheck> check_ffmpeg_tools(int timeout_ms)
{
    const QString ffmpeg = ffmpeg_executable();
    const QString ffprobe = ffprobe_executable();
    QList<ToolCheck> checks = check_tools_run({ffmpeg, ffprobe}, timeout_ms);
    if (ffmpeg.isEmpty())
        checks[0].program = executable_file_name(QStringLiteral("ffmpeg"));
    if (ffprobe.isEmpty()) {
        checks[1].program = executable_file_name(QStringLiteral("ffprobe"));
        checks[1].detail = ffmpeg.isEmpty() ? QStringLiteral("not found on the PATH")
                                            : QStringLiteral("not found beside %1 or on the PATH")
                                                  .arg(QDir::toNativeSeparators(ffmpeg));
    }
    return checks;
}

QString tool_failure_message(const QList<ToolCheck> &checks)
{
    QString lines;
    for (const ToolCheck &check : checks) {
        if (!check.runs)
            lines += QDir::toNativeSeparators(check.program) + QStringLiteral(": ") + check.detail
                     + QLatin1Char('\n');
    }
    if (lines.isEmpty())
        return {};
    return QStringLiteral("FFmpeg 프로그램이 실행되지 않아 동영상의 크기를 읽거나 구간을 내보낼 수 "
                          "없습니다.\n\n")
           + lines
           + QStringLiteral("\nTALONTRIM을 다시 설치하거나, 함께 받은 README에 적힌 패키지를 "
                            "설치해 주세요.");
}

QString log_tool_checks(const QList<ToolCheck> &checks)
{
    for (const ToolCheck &check : checks) {
        const QString program = QDir::toNativeSeparators(check.program);
        if (check.runs)
            applog::info(QStringLiteral("FFmpeg check: %1 runs (%2)").arg(program, check.detail));
        else
            applog::error(
                QStringLiteral("FFmpeg check: %1 does not run: %2").arg(program, check.detail));
    }
    return tool_failure_message(checks);
}
