/*
 * Finds out whether the FFmpeg programs run and turns the answers into log records and one Korean
 * message. ToolCheckRun does the asking, and a local event loop makes that a blocking call; the
 * other functions work on the resulting list. Naming the missing tools relies on the order ffmpeg,
 * ffprobe, and belongs before logging, since a tool that was not found has an empty name until
 * then.
 */
#include "app/tool_check.h"

#include "core/log.h"
#include "media/ffmpeg_tools.h"

#include "app/tool_check_run.h"

#include <QDir>
#include <QEventLoop>

QList<ToolCheck> check_tools_run(const QStringList &programs, int timeout_ms)
{
    ToolCheckRun run(programs, timeout_ms);
    QEventLoop loop;
    QObject::connect(&run, &ToolCheckRun::finished, &loop, &QEventLoop::quit);
    run.start();
    // start() can settle every check before it returns, for instance when all names are empty. The
    // quit() has then already passed without effect, and exec() would wait with nothing left to
    // end it.
    if (!run.is_finished())
        loop.exec();
    return run.results();
}

QStringList ffmpeg_tool_programs()
{
    return {ffmpeg_executable(), ffprobe_executable()};
}

void name_missing_ffmpeg_tools(QList<ToolCheck> &checks)
{
    if (checks.size() != 2)
        return;
    // Copied before the bare name replaces it, because ffprobe's detail depends on whether ffmpeg
    // had a real path.
    const QString ffmpeg = checks[0].program;
    if (ffmpeg.isEmpty())
        checks[0].program = executable_file_name(QStringLiteral("ffmpeg"));
    if (checks[1].program.isEmpty()) {
        checks[1].program = executable_file_name(QStringLiteral("ffprobe"));
        checks[1].detail = ffmpeg.isEmpty() ? QStringLiteral("not found on the PATH")
                                            : QStringLiteral("not found beside %1 or on the PATH")
                                                  .arg(QDir::toNativeSeparators(ffmpeg));
    }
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
