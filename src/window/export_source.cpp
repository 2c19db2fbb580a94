/*
 * Guards the two ends of an export: export_media_info refuses to begin without facts about the
 * right file, and the other functions turn a finished job into an outcome and tell the user when
 * it differs. An empty message from differing_export_message is the sign that there is nothing to
 * report.
 */
#include "window/export_source.h"

#include "core/log.h"
#include "media/export_job.h"
#include "media/media_error.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

MediaInfo export_media_info(const QString &path, const MediaInfo &loaded)
{
    // Tested first, so a file deleted after loading gets its own message even though its facts are
    // still held. The comparison below is of path strings, so another spelling of the same path is
    // refused.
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
    const ClipVerdict &verdict = job.verdict();
    ExportOutcome outcome;
    outcome.target = job.request().target;
    outcome.span_us = job.span_duration_us();
    outcome.clip_us = verdict.length_us;
    outcome.frames = verdict.frames;
    // Every verdict other than Complete counts as differing.
    outcome.differs = verdict.kind != ClipVerdict::Kind::Complete;
    outcome.how = verdict.message;
    outcome.log = verdict.log;
    outcome.fast = job.method() == ExportMethod::Fast;
    return outcome;
}

QString differing_export_message(const ExportOutcome &outcome)
{
    if (!outcome.differs)
        return {};
    return outcome.how
           + QStringLiteral("\n저장한 파일: %1").arg(QDir::toNativeSeparators(outcome.target));
}

void report_differing_export(QWidget *parent, const ExportOutcome &outcome)
{
    const QString message = differing_export_message(outcome);
    if (message.isEmpty())
        return;
    // Logged before the box, which blocks until the user closes it.
    applog::warning(QStringLiteral("Export differs from the span, kept at %1: %2")
                        .arg(outcome.target, outcome.log));
    QMessageBox::warning(parent, QStringLiteral("구간과 다르게 내보냄"), message);
}
