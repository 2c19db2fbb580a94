/*
 * Makes videos whose pictures carry their own frame number, and reads numbers, time stamps and
 * sound back out of files, so that a test can tell exactly which frames it got. There are two
 * families with different layouts: make() draws the number across the top eighth of a test pattern
 * and frame_number_of() reads it, while make_numbered() fills the upper half above plain grey and
 * drawn_frame_number() reads that. A reader fits its own family's pictures. Both makers accept an
 * existing file by name, and otherwise encode under a name with the process id and rename the
 * result. decode_frames() and beep_times_us() give times in microseconds.
 */
#include "timeline_sources.h"

#include "media/media_probe.h"
#include "test_videos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace timeline_sources {

namespace {

// The number goes into the top eighth as 16 bands; the rest of the picture stays testsrc2's.
// X, Y, W and H are the plane's own, so the chroma planes get the same region.
const char NUMBER_BANDS[]
    = "geq=lum='if(lt(Y,H/8),255*mod(floor(N/pow(2,floor(X*16/W))),2),lum(X,Y))'"
      ":cb='if(lt(Y,H/8),128,cb(X,Y))':cr='if(lt(Y,H/8),128,cr(X,Y))'";

// Two of every three frames and every seventh, and none from 1.95 s to 2.15 s: a phone's
// irregular intervals with one long gap just before a round marker.
const char IRREGULAR[]
    = "select='(gt(mod(n\\,3)\\,0)+eq(mod(n\\,7)\\,0))*not(between(t\\,1.95\\,2.15))'";

// Sets what the rows of all() have in common; a field not named here keeps its default from Source
// until the row changes it.
Source row(const QString &key,
           const QString &file_name,
           const QString &container,
           const QString &rate = QStringLiteral("30"))
{
    Source source;
    source.key = key;
    source.file_name = file_name;
    source.container = container;
    source.rate = rate;
    return source;
}

// Runs ffmpeg, which writes `written`; false (and the file gone) when ffmpeg failed.
bool run_ffmpeg(const QString &ffmpeg, const QStringList &args, const QString &written)
{
    int code = 0;
    test_videos::run(ffmpeg, args, 300000, &code);
    if (code == 0)
        return true;
    // A failed ffmpeg can leave the beginning of a file behind. `written` must therefore be the
    // output path named in args, or the wrong file is removed.
    QFile::remove(written);
    return false;
}

// Runs ffmpeg, which writes `partial`, and moves the result to `target`: the target, or empty
// when ffmpeg failed.
QString encode_into(const QString &ffmpeg,
                    const QStringList &args,
                    const QString &partial,
                    const QString &target)
{
    // Success is judged by ffmpeg's exit code alone; a rename that fails afterwards still returns
    // the target.
    if (!run_ffmpeg(ffmpeg, args, partial))
        return {};
    if (!QFile::rename(partial, target))
        QFile::remove(partial); // another test process made the same file first
    return target;
}

} // namespace

// Each row needs a key and a file_name of its own: by_key() stops at the first match, and make()
// would take another row's file for this one if the names were equal.
QList<Source> all()
{
    QList<Source> sources;
    sources << row(
        QStringLiteral("mp4_30"), QStringLiteral("timeline_30fps.mp4"), QStringLiteral("mp4"));
    sources << row(QStringLiteral("mp4_2997"),
                   QStringLiteral("timeline_2997fps.mp4"),
                   QStringLiteral("mp4"),
                   QStringLiteral("30000/1001"));
    sources << row(QStringLiteral("mp4_25"),
                   QStringLiteral("timeline_25fps.mp4"),
                   QStringLiteral("mp4"),
                   QStringLiteral("25"));
    Source sixty = row(QStringLiteral("mp4_60"),
                       QStringLiteral("timeline_60fps.mp4"),
                       QStringLiteral("mp4"),
                       QStringLiteral("60"));
    // Raised along with the rate so that key frames stay one second apart.
    sixty.gop = 60;
    sources << sixty;
    Source vfr
        = row(QStringLiteral("mp4_vfr"), QStringLiteral("timeline_vfr.mp4"), QStringLiteral("mp4"));
    // make() then thins the frames out with IRREGULAR and writes them with a variable frame rate.
    vfr.variable_rate = true;
    sources << vfr;
    Source mkv = row(QStringLiteral("mkv_at_10s"),
                     QStringLiteral("timeline_at_10s_bframes.mkv"),
                     QStringLiteral("matroska"));
    mkv.b_frames = 2;
    // The offset is what make() passes to ffmpeg. first_frame_s plays no part in the encoding; it
    // records where the first frame ends up, so the two have to be changed together.
    mkv.ts_offset_s = 10.0;
    mkv.first_frame_s = 10.0;
    sources << mkv;
    Source flv = row(
        QStringLiteral("flv_at_10s"), QStringLiteral("timeline_at_10s.flv"), QStringLiteral("flv"));
    flv.ts_offset_s = 10.0;
    flv.first_frame_s = 10.0;
    sources << flv;
    Source late_mp4 = row(
        QStringLiteral("mp4_at_10s"), QStringLiteral("timeline_at_10s.mp4"), QStringLiteral("mp4"));
    late_mp4.ts_offset_s = 10.0;
    late_mp4.first_frame_s = 10.0;
    sources << late_mp4;
    // A transport stream starts at 1.4 s of its own clock (the muxer's default delay).
    Source ts_short = row(QStringLiteral("ts_short_gop"),
                          QStringLiteral("timeline_gop12_bframes.ts"),
                          QStringLiteral("mpegts"),
                          QStringLiteral("25"));
    ts_short.gop = 30; // 1.2 s
    ts_short.b_frames = 2;
    ts_short.first_frame_s = 1.4;
    sources << ts_short;
    Source ts_long = row(QStringLiteral("ts_long_gop"),
                         QStringLiteral("timeline_gop_default.ts"),
                         QStringLiteral("mpegts"),
                         QStringLiteral("25"));
    // Zero makes make() leave out -g altogether.
    ts_long.gop = 0; // the encoder's default: 250 frames, 10 s
    // At 25 fps the second group of frames starts 10 s in, so 12 seconds hold more than one.
    ts_long.seconds = 12.0;
    ts_long.first_frame_s = 1.4;
    sources << ts_long;
    // vob is ffmpeg's muxer for MPEG-2 program streams; left to the .mpg ending, ffmpeg would
    // write an MPEG-1 system stream. make() also chooses the MPEG audio codec by this container
    // name.
    Source ps = row(QStringLiteral("mpeg_ps"),
                    QStringLiteral("timeline_program_stream_bframes.mpg"),
                    QStringLiteral("vob"),
                    QStringLiteral("25"));
    ps.video_codec = QStringLiteral("mpeg2video");
    ps.gop = 15;
    ps.b_frames = 2;        // as on a DVD
    ps.first_frame_s = 0.5; // the program stream muxer's delay
    sources << ps;
    // HEVC in 10 bits at 60 fps, in a QuickTime file, as phones record it; with the encoder's
    // open groups of frames, whose two frames before each key frame come after it in the file.
    Source phone = row(QStringLiteral("mov_hevc10_60"),
                       QStringLiteral("timeline_hevc10_60fps.mov"),
                       QStringLiteral("mov"),
                       QStringLiteral("60"));
    phone.video_codec = QStringLiteral("libx265");
    phone.pixel_format = QStringLiteral("yuv420p10le");
    phone.gop = 60;
    phone.b_frames = 2;
    sources << phone;
    // Windows Media, as older cameras and screen recorders write it: millisecond stamps.
    Source wmv
        = row(QStringLiteral("wmv"), QStringLiteral("timeline_wmv2.wmv"), QStringLiteral("asf"));
    wmv.video_codec = QStringLiteral("wmv2");
    sources << wmv;
    // Trimmed without encoding again, 2.5 s in, half-way between key frames: the file keeps
    // the frames from the key frame before and an edit list that hides them.
    Source trimmed = row(QStringLiteral("mp4_copy_cut"),
                         QStringLiteral("timeline_copy_cut_bframes.mp4"),
                         QStringLiteral("mp4"));
    trimmed.seconds = 11.0;
    trimmed.b_frames = 2;
    // At 30 fps the cut point is frame 75, and 8.5 of the 11 seconds remain after it.
    trimmed.copy_cut_s = 2.5;
    sources << trimmed;
    Source prores = row(QStringLiteral("mov_prores"),
                        QStringLiteral("timeline_prores.mov"),
                        QStringLiteral("mov"),
                        QStringLiteral("25"));
    prores.video_codec = QStringLiteral("prores_ks");
    prores.pixel_format = QStringLiteral("yuv422p10le");
    // ProRes codes each frame on its own, so there is no group length to set.
    prores.gop = 0;
    sources << prores;
    // H.264 4:2:2 10-bit, as cameras record it.
    Source camera = row(QStringLiteral("mp4_h264_422_10"),
                        QStringLiteral("timeline_h264_422p10.mp4"),
                        QStringLiteral("mp4"),
                        QStringLiteral("25"));
    camera.pixel_format = QStringLiteral("yuv422p10le");
    sources << camera;
    Source wide = row(QStringLiteral("anamorphic"),
                      QStringLiteral("timeline_anamorphic_720x576.mp4"),
                      QStringLiteral("mp4"),
                      QStringLiteral("25"));
    wide.width = 720;
    wide.height = 576;
    wide.sar = QStringLiteral("64/45"); // shown 1024x576
    sources << wide;
    return sources;
}

Source by_key(const QString &key)
{
    // The list is built anew on each call. An unknown key is not reported: it yields a default
    // Source, which a caller can tell by its key not matching.
    for (const Source &source : all()) {
        if (source.key == key)
            return source;
    }
    return {};
}

QString make(const Source &source)
{
    const QString target = QDir(test_videos::media_dir()).filePath(source.file_name);
    if (QFileInfo::exists(target))
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString partial = target
                            + QStringLiteral(".part%1.").arg(QCoreApplication::applicationPid())
                            + QFileInfo(source.file_name).suffix();
    // The number is drawn before any frame is dropped, so it counts the source's frames: in a
    // variable-rate file, number divided by rate still gives the time of the picture, and dropped
    // frames show up as gaps in the numbers.
    QString filters = QString::fromLatin1(NUMBER_BANDS);
    // Frames 0, 1, 2, 4, 5, 7 and 8 stay while 3 and 6 go; 21 divides by 3 but stays because it
    // divides by 7. At 30 fps the long gap takes out frames 59 to 64.
    if (source.variable_rate)
        filters += QLatin1Char(',') + QString::fromLatin1(IRREGULAR);
    if (!source.sar.isEmpty())
        filters += QStringLiteral(",setsar=") + source.sar;
    const QString duration = QString::number(source.seconds);
    // The pattern is always drawn in 8-bit 4:2:0, because the levels 0, 128 and 255 in
    // NUMBER_BANDS are 8-bit values. The -pix_fmt below converts to the row's own format
    // afterwards.
    QStringList args = test_videos::lavfi_input(
        QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4,format=yuv420p")
            .arg(source.width)
            .arg(source.height)
            .arg(source.rate, duration));
    args << QStringList{
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        // A higher beep at the start of every second of the sound: a test finds it in a clip.
        QStringLiteral("sine=frequency=440:beep_factor=4:sample_rate=48000:duration=") + duration,
        QStringLiteral("-vf"),
        filters,
        QStringLiteral("-c:v"),
        source.video_codec,
        QStringLiteral("-pix_fmt"),
        source.pixel_format,
    };
    // The codecs in the last branch would otherwise fall back on ffmpeg's low default bitrate,
    // which could smear the number bands; -q:v 2 asks for high quality instead.
    if (source.video_codec == QLatin1String("libx264"))
        args << QStringLiteral("-preset") << QStringLiteral("ultrafast");
    else if (source.video_codec == QLatin1String("libx265"))
        args << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-tag:v")
             << QStringLiteral("hvc1") << QStringLiteral("-x265-params")
             << QStringLiteral("log-level=error");
    else
        args << QStringLiteral("-q:v") << QStringLiteral("2");
    if (source.gop > 0)
        args << QStringLiteral("-g") << QString::number(source.gop);
    // Given even when it is 0, since the encoder's own default might add B-frames to a row meant
    // to have none.
    args << QStringLiteral("-bf") << QString::number(source.b_frames);
    // Without a variable rate ffmpeg may repeat frames to fill the gaps that IRREGULAR leaves, and
    // numbers would then appear twice.
    if (source.variable_rate)
        args << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
    // A program stream carries MPEG audio, Windows Media its own; the others AAC.
    args << QStringLiteral("-c:a")
         << (source.container == QLatin1String("vob")   ? QStringLiteral("mp2")
             : source.container == QLatin1String("asf") ? QStringLiteral("wmav2")
                                                        : QStringLiteral("aac"))
         << QStringLiteral("-shortest");
    if (source.ts_offset_s != 0.0)
        args << QStringLiteral("-output_ts_offset") << QString::number(source.ts_offset_s);
    // The usual case needs one pass. The container is named with -f, so it doesn't depend on the
    // file's ending.
    if (source.copy_cut_s <= 0.0) {
        args << QStringLiteral("-f") << source.container << partial;
        return encode_into(ffmpeg, args, partial, target);
    }
    const QString whole
        = partial + QStringLiteral(".whole.") + QFileInfo(source.file_name).suffix();
    args << QStringLiteral("-f") << source.container << whole;
    // run_ffmpeg() has already removed the intermediate file when this fails.
    if (!run_ffmpeg(ffmpeg, args, whole))
        return {};
    // With -ss before -i ffmpeg seeks in the input, and since copied packets can't start in the
    // middle of a group, it goes back to a key frame. The file: prefix keeps a colon in the path
    // from being read as a protocol name.
    const QStringList cut = {QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-y"),
                             QStringLiteral("-ss"),
                             QString::number(source.copy_cut_s),
                             QStringLiteral("-i"),
                             QStringLiteral("file:") + whole,
                             QStringLiteral("-c"),
                             QStringLiteral("copy"),
                             QStringLiteral("-f"),
                             source.container,
                             partial};
    // The result is held until the full-length file is gone, which has to happen whether or not
    // the cut worked.
    const QString made = encode_into(ffmpeg, cut, partial, target);
    QFile::remove(whole);
    return made;
}

MediaInfo read_with_frames(const QString &path)
{
    MediaReadOptions options;
    options.frame_index = true;
    return read_media(path, options);
}

int frame_number_of(const QImage &image)
{
    // Below 16 columns some bands have no pixel, and below 8 rows the top eighth has none. -1
    // stands for "no number" throughout, as 0 is the first frame.
    if (image.isNull() || image.width() < 16 || image.height() < 8)
        return -1;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // A sixteenth of the height is the middle of the top eighth: row 22 of a 360-row picture,
    // whose bands fill rows 0 to 44.
    const int y = grey.height() / 16;
    int value = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // The middle of each band, with the lowest bit at the left. In a 640-wide picture the
        // bands are 40 wide and are read at 20, 60, 100 and so on; frame 5 has bands 0 and 2
        // white.
        const int x = int((bit + 0.5) * grey.width() / 16);
        // A small average: compression blurs single pixels, not the middle of a band.
        int sum = 0;
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            const int row = qBound(0, y + dy, grey.height() - 1);
            const uchar *line = grey.constScanLine(row);
            for (int dx = -1; dx <= 1; ++dx) {
                sum += line[qBound(0, x + dx, grey.width() - 1)];
                ++count;
            }
        }
        // Compression and scaling shift the levels, so black and white each get a wide range. What
        // falls between, 96 to 160 inclusive, rejects the whole picture rather than guess one bit.
        const int level = sum / count;
        if (level > 160)
            value |= 1 << bit;
        else if (level >= 96)
            return -1; // neither black nor white: not a numbered picture
    }
    // Sixteen bits reach 65535. A picture that is black along its top reads as 0, the same as
    // frame 0.
    return value;
}

QList<DecodedFrame> decode_frames(const QString &path)
{
    // Small pictures keep the raw output short, yet each band is still 8 by 8 pixels, enough for
    // the 3 by 3 average in frame_number_of(). The stretch to 2:1 does no harm, as the bands are
    // fractions of the width.
    constexpr int WIDTH = 128;
    constexpr int HEIGHT = 64;
    QList<DecodedFrame> frames;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return frames;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // The file's own time stamps (-copyts), each decoded frame once (passthrough), the times
    // from showinfo on standard error and the pictures as raw grey on standard output.
    process.start(ffmpeg,
                  {QStringLiteral("-hide_banner"),
                   QStringLiteral("-nostdin"),
                   QStringLiteral("-copyts"),
                   QStringLiteral("-i"),
                   QStringLiteral("file:") + path,
                   QStringLiteral("-map"),
                   QStringLiteral("0:V:0"),
                   QStringLiteral("-vf"),
                   QStringLiteral("showinfo,scale=%1:%2,format=gray").arg(WIDTH).arg(HEIGHT),
                   QStringLiteral("-fps_mode"),
                   QStringLiteral("passthrough"),
                   QStringLiteral("-f"),
                   QStringLiteral("rawvideo"),
                   QStringLiteral("-")});
    QByteArray raw;
    QByteArray log;
    // Both outputs are emptied while ffmpeg runs, since it writes pictures to one and showinfo
    // lines to the other and would stall if either pipe filled up. If ffmpeg never started, the
    // loop is skipped and the list stays empty.
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(1000);
        raw += process.readAllStandardOutput();
        log += process.readAllStandardError();
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
    }
    // bytesAvailable() counts standard output alone, so the loop can end with showinfo lines still
    // unread.
    raw += process.readAllStandardOutput();
    log += process.readAllStandardError();
    // showinfo prints the filter's time base once, then every frame's pts in it.
    const QString said = QString::fromUtf8(log);
    static const QRegularExpression base(QStringLiteral("time_base: *(\\d+)/(\\d+)"));
    static const QRegularExpression pts(QStringLiteral("\\] n: *\\d+ pts: *(-?\\d+)"));
    const QRegularExpressionMatch base_match = base.match(said);
    const qint64 num = base_match.hasMatch() ? base_match.captured(1).toLongLong() : 0;
    const qint64 den = base_match.hasMatch() ? base_match.captured(2).toLongLong() : 1;
    QList<qint64> times;
    auto it = pts.globalMatch(said);
    while (it.hasNext()) {
        const qint64 value = it.next().captured(1).toLongLong();
        // With a time base of 1/12800, a pts of 512 becomes 512 * 1000000 / 12800 = 40000 µs, the
        // second frame at 25 fps.
        times << (den > 0 ? qRound64(double(value) * double(num) * 1e6 / double(den)) : -1);
    }
    const qsizetype size = qsizetype(WIDTH) * HEIGHT;
    // One grey byte per pixel makes 8192 bytes a picture, with no header between them. An
    // incomplete picture at the end is left out.
    for (qsizetype at = 0, i = 0; at + size <= raw.size(); at += size, ++i) {
        // This image wraps the bytes of raw without copying them, so raw must not change while it
        // is in use.
        const QImage picture(reinterpret_cast<const uchar *>(raw.constData() + at),
                             WIDTH,
                             HEIGHT,
                             WIDTH,
                             QImage::Format_Grayscale8);
        DecodedFrame frame;
        // Times and pictures are matched by order, which holds because showinfo sees each frame
        // once and passthrough neither drops nor repeats any. A picture without a time gets -1.
        frame.pts_us = i < times.size() ? times[i] : -1;
        frame.number = frame_number_of(picture);
        frames << frame;
    }
    return frames;
}

QByteArray mono_samples(const QString &path, int rate)
{
    // The output is bare 16-bit little-endian samples of the first sound stream, mixed down to one
    // channel: two bytes a sample, so a second at 48000 Hz takes 96000 bytes.
    return test_videos::run(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                            {QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-nostdin"),
                             QStringLiteral("-i"),
                             QStringLiteral("file:") + path,
                             QStringLiteral("-map"),
                             QStringLiteral("0:a:0"),
                             QStringLiteral("-ac"),
                             QStringLiteral("1"),
                             QStringLiteral("-ar"),
                             QString::number(rate),
                             QStringLiteral("-f"),
                             QStringLiteral("s16le"),
                             QStringLiteral("-")});
}

QList<qint64> beep_times_us(const QString &path)
{
    QList<qint64> beeps;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        return beeps;
    // The decoded sound starts at the stream's start time; the samples follow without gaps.
    const QByteArray listed = test_videos::run(ffprobe,
                                               {QStringLiteral("-v"),
                                                QStringLiteral("error"),
                                                QStringLiteral("-select_streams"),
                                                QStringLiteral("a:0"),
                                                QStringLiteral("-show_entries"),
                                                QStringLiteral("stream=start_time"),
                                                QStringLiteral("-of"),
                                                QStringLiteral("csv=p=0"),
                                                QStringLiteral("file:") + path});
    // A transport stream lists its programs' streams too; the stream's own line comes last.
    double start_s = 0.0;
    for (const QByteArray &line : listed.split('\n')) {
        if (!line.trimmed().isEmpty())
            start_s = line.trimmed().toDouble();
    }
    constexpr int RATE = 48000;
    const QByteArray pcm = mono_samples(path, RATE);
    // Reading the bytes directly as qint16 relies on a little-endian machine, to match s16le.
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    // Zero crossings in 5 ms: about 4 for the 440 Hz tone, about 18 for the 1760 Hz beep.
    constexpr int WINDOW = RATE / 200;
    // The 240-sample window moves on by 48 samples, so times come in steps of 1 ms.
    constexpr int STEP = RATE / 1000;
    bool in_beep = false;
    for (qsizetype at = 0; at + WINDOW < count; at += STEP) {
        int crossings = 0;
        for (qsizetype i = at + 1; i < at + WINDOW; ++i)
            crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
        // 11 lies midway between the two tones' counts. A window needs roughly 3 ms of beep to get
        // past it, so the start reported lies about 2 ms before the beep itself.
        const bool beep = crossings > 11;
        // Only the change from tone to beep counts, or one beep would be listed for each window
        // that touches it. With a stream start of 1.4 s, a beep found at sample 48000 is listed as
        // 2400000 µs.
        if (beep && !in_beep)
            beeps << qRound64(start_s * 1e6) + at * 1000000 / RATE;
        in_beep = beep;
    }
    return beeps;
}

namespace {

// Shared by the drawing and by drawn_frame_number(). Files already in the media folder keep the
// layout they were made with, so a new value needs new files.
constexpr int COLUMNS = 16;

// Grey below, the frame number's bits above, as luma only.
QString number_picture()
{
    // 235 and 16 are white and black in limited-range video. Neutral chroma leaves no colour that
    // could shift the grey levels read back.
    return QStringLiteral("geq=lum='if(lt(Y\\,H/2)\\,if(mod(floor(N/pow(2\\,floor(X*%1/W)))\\,2)"
                          "\\,235\\,16)\\,128)':cb=128:cr=128")
        .arg(COLUMNS);
}

} // namespace

QString make_numbered(const NumberedSpec &source)
{
    const QString target = QDir(test_videos::media_dir()).filePath(source.name);
    if (QFileInfo::exists(target))
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    // No -f is passed for these files, so this ending alone tells ffmpeg which container to write;
    // the temporary name has to carry it too.
    const QString suffix = QFileInfo(source.name).suffix();
    const QString partial
        = target + QStringLiteral(".part%1.").arg(QCoreApplication::applicationPid()) + suffix;

    QString graph = QStringLiteral("color=c=black:size=%1x%2:rate=%3:duration=%4")
                        .arg(source.width)
                        .arg(source.height)
                        .arg(source.vfr ? QStringLiteral("60") : source.rate)
                        .arg(source.seconds);
    // A variable-rate source starts from 60 fps, whatever its rate field says, and loses frames 1,
    // 4, 7 and so on. The rest lie at 0, 33, 50, 83 and 100 ms, with long and short intervals in
    // turn.
    if (source.vfr)
        graph += QStringLiteral(",select='not(eq(mod(n\\,3)\\,1))'");
    // Unlike in make(), the number is drawn after the dropping, so it counts the frames that
    // remain: 0, 1, 2 without gaps, even at a variable rate. Time can't be worked out from number
    // and rate there.
    graph += QStringLiteral(",format=yuv420p,") + number_picture();
    if (!source.sar.isEmpty())
        graph += QStringLiteral(",setsar=") + source.sar;

    QStringList args = test_videos::lavfi_input(graph);
    if (source.audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1")
                    .arg(source.seconds);
    args << QStringLiteral("-c:v") << source.codec << QStringLiteral("-g")
         << QString::number(source.gop);
    if (source.codec == QLatin1String("libx264"))
        args << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-crf")
             << QStringLiteral("18") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    else
        args << QStringLiteral("-q:v") << QStringLiteral("2");
    if (source.vfr)
        args << QStringLiteral("-vsync") << QStringLiteral("vfr");
    if (source.audio) {
        // ffmpeg's program stream muxer for .mpg takes MPEG audio rather than AAC.
        const bool program_stream = suffix == QLatin1String("mpg");
        args << QStringLiteral("-c:a")
             << (program_stream ? QStringLiteral("mp2") : QStringLiteral("aac"));
    }
    // output_args stand right before the output path, so ffmpeg applies them to the output, and
    // they override the same option given earlier.
    args << source.output_args << partial;
    return encode_into(ffmpeg, args, partial, target);
}

int drawn_frame_number(const QImage &picture)
{
    // At least one pixel per column is needed, and four rows so that the quarter and three-quarter
    // lines fall in different halves.
    if (picture.isNull() || picture.width() < COLUMNS || picture.height() < 4)
        return -1;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // The middle of the upper half, as far as possible from the edge to the grey.
    const int y = image.height() / 4;
    // The grey half proves the picture is one of ours.
    const int grey = qGray(image.pixel(image.width() / 2, image.height() * 3 / 4));
    // Video level 128 comes out near 130 in RGB, well inside this range; a plain black or white
    // picture is turned away here instead of reading as a number.
    if (grey < 96 || grey > 160)
        return -1;
    int number = 0;
    for (int i = 0; i < COLUMNS; ++i) {
        const int x = int((i + 0.5) * image.width() / COLUMNS);
        // One pixel per column is enough, as the bands are half the picture high and their
        // surroundings are flat. Frame 6 has columns 1 and 2 white and the others black.
        const int level = qGray(image.pixel(x, y));
        if (level > 96 && level < 160)
            return -1; // neither black nor white: a blend or not our picture
        if (level >= 160)
            number |= 1 << i;
    }
    return number;
}

namespace {

NumberedSpec numbered_named(const QString &name)
{
    NumberedSpec source;
    source.name = name;
    return source;
}

// Time stamps that start at 10 s in the written file.
NumberedSpec numbered_from_10s(const QString &name)
{
    NumberedSpec source = numbered_named(name);
    // The offset shifts the stamps, not the content: the first picture is still number 0, now at
    // about 10 s.
    source.output_args = {QStringLiteral("-output_ts_offset"), QStringLiteral("10")};
    return source;
}

} // namespace

QString mp4_30()
{
    return make_numbered(numbered_named(QStringLiteral("numbered_30.mp4")));
}

QString mp4_2997()
{
    NumberedSpec source = numbered_named(QStringLiteral("numbered_2997.mp4"));
    // The NTSC rate, slightly below 30: frame 30 lies at 1.001 s, not at 1 s.
    source.rate = QStringLiteral("30000/1001");
    return make_numbered(source);
}

QString mp4_25()
{
    NumberedSpec source = numbered_named(QStringLiteral("numbered_25.mp4"));
    source.rate = QStringLiteral("25");
    source.gop = 25;
    return make_numbered(source);
}

QString mp4_60()
{
    NumberedSpec source = numbered_named(QStringLiteral("numbered_60.mp4"));
    source.rate = QStringLiteral("60");
    source.gop = 60;
    return make_numbered(source);
}

QString mkv_vfr()
{
    NumberedSpec source = numbered_named(QStringLiteral("numbered_vfr.mkv"));
    // Matroska normally stores whole milliseconds, so a frame due at 33.3 ms is found at 33.
    source.vfr = true;
    return make_numbered(source);
}

QString mkv_from_10s()
{
    return make_numbered(numbered_from_10s(QStringLiteral("numbered_from_10s.mkv")));
}

QString flv_from_10s()
{
    return make_numbered(numbered_from_10s(QStringLiteral("numbered_from_10s.flv")));
}

QString mp4_from_10s()
{
    return make_numbered(numbered_from_10s(QStringLiteral("numbered_from_10s.mp4")));
}

QString ts_default()
{
    NumberedSpec source = numbered_named(QStringLiteral("numbered_default.ts"));
    // A long distance between key frames, so that most positions lie far from one.
    source.gop = 250;
    return make_numbered(source);
}

QString ts_short_gop()
{
    NumberedSpec source = numbered_named(QStringLiteral("numbered_gop36.ts"));
    source.gop = 36;
    return make_numbered(source);
}

QString mpeg_ps()
{
    NumberedSpec source = numbered_named(QStringLiteral("numbered_ps.mpg"));
    // Any codec other than libx264 takes the fixed-quality branch in make_numbered(); the .mpg
    // name brings the MPEG sound.
    source.codec = QStringLiteral("mpeg2video");
    source.rate = QStringLiteral("25");
    source.gop = 12;
    return make_numbered(source);
}

QString anamorphic()
{
    NumberedSpec source = numbered_named(QStringLiteral("numbered_anamorphic.mp4"));
    source.width = 720;
    source.height = 576;
    source.rate = QStringLiteral("25");
    source.gop = 25;
    // Each pixel is shown 16/15 as wide as it is high, so the 720 stored columns appear as 768, a
    // 4:3 picture at 576 rows.
    source.sar = QStringLiteral("16/15");
    return make_numbered(source);
}

} // namespace timeline_sources
