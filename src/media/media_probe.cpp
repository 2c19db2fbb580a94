#include "media/media_probe.h"

#include "media/ffmpeg_tools.h"
#include "media/media_error.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>

namespace {

// "30000/1001" -> (30000, 1001); anything unusable -> (0, 0).
std::pair<int, int> parse_rate(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return {0, 0};
    bool ok_num = false;
    bool ok_den = false;
    const int num = parts[0].toInt(&ok_num);
    const int den = parts[1].toInt(&ok_den);
    if (!ok_num || !ok_den || num <= 0 || den <= 0)
        return {0, 0};
    return {num, den};
}

int rotation_of(const QJsonObject &stream)
{
    double degrees = 0.0;
    const QJsonArray side_data = stream.value(QLatin1String("side_data_list")).toArray();
    bool found = false;
    for (const QJsonValue &entry : side_data) {
        const QJsonObject object = entry.toObject();
        if (object.contains(QLatin1String("rotation"))) {
            // The display matrix turns counter-clockwise; the tag counts clockwise.
            degrees = -object.value(QLatin1String("rotation")).toDouble();
            found = true;
            break;
        }
    }
    if (!found) {
        const QString tag = stream.value(QLatin1String("tags"))
                                .toObject()
                                .value(QLatin1String("rotate"))
                                .toString();
        degrees = tag.toDouble();
    }
    int normalised = int(std::lround(degrees)) % 360;
    if (normalised < 0)
        normalised += 360;
    return normalised;
}

QString last_lines(const QByteArray &output, int count)
{
    QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

MediaInfo probe_media(const QString &path, int timeout_ms)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw MediaError(QStringLiteral("파일을 찾을 수 없습니다: %1").arg(path));
    if (!file.isFile())
        throw MediaError(QStringLiteral("파일이 아닙니다: %1").arg(path));
    if (!file.isReadable())
        throw MediaError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(path));

    const QString ffprobe = ffprobe_executable();
    if (ffprobe.isEmpty())
        throw MediaError(QStringLiteral("ffprobe를 찾을 수 없습니다. FFmpeg를 설치해 주세요."));

    QProcess process;
    process.setProgram(ffprobe);
    process.setArguments({QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-hide_banner"),
                          QStringLiteral("-print_format"),
                          QStringLiteral("json"),
                          QStringLiteral("-show_streams"),
                          QStringLiteral("-show_format"),
                          ffmpeg_file_argument(path)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeout_ms))
        throw MediaError(
            QStringLiteral("ffprobe를 실행할 수 없습니다: %1").arg(process.errorString()));
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(1000);
        throw MediaError(
            QStringLiteral(
                "ffprobe가 %1초 안에 응답하지 않았습니다. 파일이 손상되었을 수 있습니다.")
                .arg(timeout_ms / 1000.0));
    }
    if (process.exitStatus() != QProcess::NormalExit)
        throw MediaError(
            QStringLiteral("ffprobe가 파일을 읽다가 비정상 종료되었습니다: %1").arg(path));
    if (process.exitCode() != 0) {
        const QString reason = last_lines(process.readAllStandardError(), 3);
        throw MediaError(QStringLiteral("읽을 수 있는 동영상 파일이 아닙니다: %1%2")
                             .arg(path,
                                  reason.isEmpty()
                                      ? QString()
                                      : QStringLiteral(" (") + reason + QStringLiteral(")")));
    }

    QJsonParseError parse_error;
    const QJsonDocument document
        = QJsonDocument::fromJson(process.readAllStandardOutput(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject())
        throw MediaError(QStringLiteral("ffprobe의 출력을 해석할 수 없습니다: %1").arg(path));

    MediaInfo info;
    bool have_video = false;
    const QJsonArray streams = document.object().value(QLatin1String("streams")).toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        if (type == QLatin1String("audio")) {
            info.has_audio = true;
        } else if (type == QLatin1String("video") && !have_video) {
            // Cover art is stored as a one-picture video stream; it is not the video.
            if (stream.value(QLatin1String("disposition"))
                    .toObject()
                    .value(QLatin1String("attached_pic"))
                    .toInt()
                == 1)
                continue;
            have_video = true;
            info.coded_width = stream.value(QLatin1String("width")).toInt();
            info.coded_height = stream.value(QLatin1String("height")).toInt();
            info.rotation = rotation_of(stream);
            const auto [num, den]
                = parse_rate(stream.value(QLatin1String("avg_frame_rate")).toString());
            info.fps_num = num;
            info.fps_den = den;
            info.start_time_s = stream.value(QLatin1String("start_time")).toString().toDouble();
        }
    }
    if (!have_video)
        throw MediaError(QStringLiteral("동영상 스트림이 없는 파일입니다: %1").arg(path));
    if (info.coded_width <= 0 || info.coded_height <= 0)
        throw MediaError(QStringLiteral("동영상의 프레임 크기를 읽을 수 없습니다: %1").arg(path));

    const bool quarter_turn = info.rotation == 90 || info.rotation == 270;
    info.width = quarter_turn ? info.coded_height : info.coded_width;
    info.height = quarter_turn ? info.coded_width : info.coded_height;
    info.duration_s = document.object()
                          .value(QLatin1String("format"))
                          .toObject()
                          .value(QLatin1String("duration"))
                          .toString()
                          .toDouble();
    info.path = path;
    info.duration_us = qint64(std::llround(info.duration_s * 1e6));
    info.start_us = qint64(std::llround(info.start_time_s * 1e6));
    info.player_origin_us = info.start_us;
    return info;
}
