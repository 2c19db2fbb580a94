/*
 * Checks the loaded facts before an export and reports afterwards when the clip is shorter than
 * the marked span. A finished job is first reduced to an ExportOutcome, a plain value that needs
 * the job no longer; the message, the log line and the warning box are all made from it.
 */
#include "shell/export_source.h"

#include "app/log.h"
#include "media/export_job.h"
#include "media/media_error.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Microseconds as seconds with two decimals: 7250000 gives "7.25".
QString seconds(qint64 us)
{
    return QString::number(double(us) / 1e6, 'f', 2);
}

} // namespace

// Tests for the file first, so a deleted file is reported as missing even if its facts are still
// loaded. The paths are compared as plain text, so another spelling of the same path counts as a
// different file and throws.
MediaInfo export_media_info(const QString &path, const MediaInfo &loaded)
{
    if (!QFileInfo::exists(path))
        throw MediaError(
            QStringLiteral("파일을 찾을 수 없습니다: %1").arg(QDir::toNativeSeparators(path)));
    if (loaded.path != path || !loaded.is_valid())
        throw MediaError(QStringLiteral("영상 정보를 아직 읽지 못했습니다. 잠시 뒤 다시 시도해 "
                                        "주세요: %1")
                             .arg(QDir::toNativeSeparators(path)));
    return loaded;
}

ExportOutcome export_outcome_of(const ExportJob &job)
{
    ExportOutcome outcome;
    outcome.target = job.request().target;
    outcome.span_us = job.span_duration_us();
    outcome.clip_us = job.clip_duration_us();
    outcome.short_clip = job.clip_is_short();
    return outcome;
}

// Fills all three places in one arg() call, which replaces them in a single pass; a target path
// that itself contains "%1" is therefore left alone.
QString short_export_message(const ExportOutcome &outcome)
{
    if (!outcome.short_clip)
        return {};
    return QStringLiteral("선택한 구간 %1초 중 %2초만 내보냈습니다. 원본 파일이 그 앞에서 끝나거나 "
                          "손상되어 있어 나머지를 읽을 수 없었습니다.\n저장한 파일: %3")
        .arg(seconds(outcome.span_us),
             seconds(outcome.clip_us),
             QDir::toNativeSeparators(outcome.target));
}

// Uses the empty message as the sign of a complete clip. The log line is written before the box
// opens, because the box holds this function until the user closes it.
void report_short_export(QWidget *parent, const ExportOutcome &outcome)
{
    const QString message = short_export_message(outcome);
    if (message.isEmpty())
        return;
    applog::warning(QStringLiteral("Export shorter than the span: %1 s of %2 s written to %3; "
                                   "the source ends early or is damaged.")
                        .arg(seconds(outcome.clip_us), seconds(outcome.span_us), outcome.target));
    QMessageBox::warning(parent, QStringLiteral("일부만 내보냄"), message);
}
