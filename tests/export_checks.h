#pragma once
// What the export tests read back from a written clip: streams, frames, pictures and layout.
#include "test_videos.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>
#include <cmath>

namespace export_checks {

inline QString ffmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

inline QString ffprobe()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

// ffprobe's JSON for the file's streams (frames counted) and format.
inline QJsonObject probe(const QString &path)
{
    const QByteArray json = test_videos::run(ffprobe(),
                                             {QStringLiteral("-v"),
                                              QStringLiteral("error"),
                                              QStringLiteral("-count_frames"),
                                              QStringLiteral("-show_streams"),
                                              QStringLiteral("-show_format"),
                                              QStringLiteral("-of"),
                                              QStringLiteral("json"),
                                              QStringLiteral("file:") + path});
    return QJsonDocument::fromJson(json).object();
}

inline QJsonObject stream_of(const QJsonObject &probed, const QString &type)
{
    for (const QJsonValue &value : probed.value(QLatin1String("streams")).toArray()) {
        if (value.toObject().value(QLatin1String("codec_type")).toString() == type)
            return value.toObject();
    }
    return {};
}

inline double number(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

// Every frame of the video as 8-bit grey pictures of width x height (upright, as FFmpeg shows it).
inline QList<QByteArray>
grey_frames(const QString &path, int width, int height, const QString &select = {})
{
    QStringList args = {QStringLiteral("-v"),
                        QStringLiteral("error"),
                        QStringLiteral("-nostdin"),
                        QStringLiteral("-i"),
                        QStringLiteral("file:") + path};
    if (!select.isEmpty())
        args << QStringLiteral("-vf") << select;
    // Each decoded frame once: no frames repeated to fill a late start.
    args << QStringLiteral("-fps_mode") << QStringLiteral("passthrough");
    args << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
         << QStringLiteral("gray") << QStringLiteral("-");
    const QByteArray raw = test_videos::run(ffmpeg(), args, 300000);
    QList<QByteArray> frames;
    const qsizetype size = qsizetype(width) * height;
    for (qsizetype at = 0; size > 0 && at + size <= raw.size(); at += size)
        frames.append(raw.mid(at, size));
    return frames;
}

// Frame number n of the source, decoded in full.
inline QByteArray source_frame(const QString &path, int n, int width, int height)
{
    const QList<QByteArray> frames
        = grey_frames(path, width, height, QStringLiteral("select=eq(n\\,%1)").arg(n));
    return frames.isEmpty() ? QByteArray() : frames.first();
}

// The region x, y, w, h of a grey picture of the given width.
inline QByteArray region(const QByteArray &picture, int width, int x, int y, int w, int h)
{
    QByteArray out;
    for (int row = y; row < y + h; ++row)
        out += picture.mid(qsizetype(row) * width + x, w);
    return out;
}

// Peak signal-to-noise ratio of two equal-sized grey pictures, in dB (99 for identical ones).
inline double psnr(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = double(quint8(a[i])) - double(quint8(b[i]));
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Reads the frame number that numbered sources carry as 16 black/white bands in their top rows.
inline int frame_number(const QByteArray &picture, int width)
{
    const int band = width / 16;
    int value = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (quint8(picture.at(qsizetype(8) * width + bit * band + band / 2)) > 128)
            value |= 1 << bit;
    }
    return value;
}

// A source whose top 16 rows show its frame number in binary, 16 bands across the width.
inline QString numbered(const QString &name, const QString &rate, double seconds, bool audio = true)
{
    test_videos::Spec spec;
    spec.name = name;
    spec.width = 320;
    spec.height = 180;
    spec.rate = rate;
    spec.seconds = seconds;
    spec.audio = audio;
    spec.extra_video_args
        = {QStringLiteral("-vf"),
           QStringLiteral("geq=lum='if(lt(Y,16),255*mod(floor(N/pow(2,floor(X/20))),2),lum(X,Y))'"
                          ":cb='if(lt(Y,8),128,cb(X,Y))':cr='if(lt(Y,8),128,cr(X,Y))'"),
           QStringLiteral("-metadata"),
           QStringLiteral("location=+48.8577+002.2950/"),
           QStringLiteral("-metadata"),
           QStringLiteral("title=holiday")};
    return test_videos::make(spec);
}

// Top-level MP4 boxes in file order ("ftyp", "moov", "mdat", ...).
inline QStringList top_level_boxes(const QString &path)
{
    QStringList boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 at = 0;
    while (at + 8 <= file.size() && boxes.size() < 32) {
        file.seek(at);
        const QByteArray header = file.read(16);
        quint64 size = (quint64(quint8(header[0])) << 24) | (quint64(quint8(header[1])) << 16)
                       | (quint64(quint8(header[2])) << 8) | quint64(quint8(header[3]));
        if (size == 1 && header.size() >= 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | quint8(header[i]);
        }
        boxes << QString::fromLatin1(header.mid(4, 4));
        if (size < 8)
            break;
        at += qint64(size);
    }
    return boxes;
}

// Files in a folder other than the ones expected: what an export must not leave behind.
inline QStringList leftovers(const QString &folder, const QStringList &expected)
{
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : expected)
        found.removeAll(name);
    return found;
}

} // namespace export_checks
