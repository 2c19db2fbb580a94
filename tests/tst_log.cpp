/*
 * Checks logging from the form of a single record up to text caught from the process's own output
 * streams. Pure functions are tested by tables of input and expected result; the other tests write
 * a real log file, read it back with read_log_records() and compare messages by level and order.
 * Qt, FFmpeg, the player and the standard streams are made to speak for real, and their records
 * are looked for in that file. The open log and the Qt message handler belong to the whole
 * process, so cleanup() closes the one and resets the other after every run of a test.
 */
#include "app/stream_capture.h"
#include "core/line_splitter.h"
#include "core/log.h"
#include "core/logger_writer.h"
// The log's record form, its file output and size cap, LoggerWriter, the capture of the standard
// streams, and Qt's, FFmpeg's and the player's messages at their own levels.
#include "app/qt_message_log.h"
#include "app/stream_line_level.h"
#include "log_file_reader.h"
#include "media/av_log_bridge.h"
#include "media/mpv_player.h"
#include "media/player_log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <QDir>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// QTest::addColumn() and QFETCH carry table values as meta-types, so the types used as columns
// below are declared to Qt here.
Q_DECLARE_METATYPE(LogLevel)
Q_DECLARE_METATYPE(std::optional<LogLevel>)
Q_DECLARE_METATYPE(QtMsgType)
Q_DECLARE_METATYPE(mpv_log_level)

namespace {

// A category other than the default one, so that Qt puts its name before the message;
// qt_messages_become_records() looks for that name in the record.
Q_LOGGING_CATEGORY(testCategory, "talontrim.test")

// Records of the cap's tests: 5 MB holds a whole number of them.
constexpr qsizetype RECORD_SIZE = 128;
// Seven digits set the run's first record apart from those numbered up from zero. The filling in
// record_line() shrinks to match, so the record still takes RECORD_SIZE bytes.
constexpr int FIRST_OF_RUN = 1000000;

// A record of `size` bytes in the file (line end included), its message numbered.
QByteArray record_line(int number, qsizetype size)
{
    // The head before the message takes 33 bytes: 23 for the time, then 3 + 4 + 3 for the dashes
    // and INFO. file_is_capped() strips it by that count, so a change here must be made there too.
    QByteArray line = "2026-01-02 03:04:05,006 - INFO - record " + QByteArray::number(number) + ' ';
    // One byte is kept back for the line end. With number 1 and size 100 the text so far has 42
    // bytes, so 57 letters and the line end fill it up. A size smaller than the text gives no
    // filling and a record longer than asked.
    line += QByteArray(std::max<qsizetype>(0, size - line.size() - 1), 'x');
    return line + '\n';
}

// The numbers of the "record N" messages, in file order; -1 for any other record.
QList<int> record_numbers(const QString &path)
{
    // A message such as "record 7 xxx" gives 7. No expected number is negative, so a foreign
    // record (-1) or the planted one of file_is_capped() (-5) shows up as a mismatch instead of
    // being skipped.
    QList<int> numbers;
    for (const LogRecord &r : read_log_records(path)) {
        const QStringList words = r.message.split(QLatin1Char(' '));
        numbers << (words.size() >= 2 && words[0] == QStringLiteral("record") ? words[1].toInt()
                                                                              : -1);
    }
    return numbers;
}

// An FFmpeg object of the given class, as the library's own objects begin.
struct FakeContext
{
    // Has to stay the first member: av_log() takes an untyped pointer and finds the class by
    // reading a pointer at its very start.
    const AVClass *av_class;
};

} // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row, with cleanup() after each row.
class LogTest : public QObject
{
    Q_OBJECT

private:
    // One folder for all tests of the run, deleted with this object, so each log in it needs a
    // name that no other test uses.
    QTemporaryDir dir;
    // Set by open_fresh_log() or file_is_capped(); in a test that calls neither it still holds the
    // path of an earlier one.
    QString log_path;

    // Gives the calling test an empty, open log named after its slot. The check on opening prints
    // the reason that applog::open() filled in.
    void open_fresh_log()
    {
        log_path = dir.filePath(QString::fromLatin1(QTest::currentTestFunction())
                                + QStringLiteral(".log"));
        // The rows of a table share one slot name and so one path, and opening appends. Without
        // the removal a row would also read the records of the rows before it, and writer() counts
        // them all.
        QFile::remove(log_path);
        QString reason;
        QVERIFY2(applog::open(log_path, false, &reason), qPrintable(reason));
    }

private slots:
    // Runs after failed tests as well, so a log left open by an early return does not take in the
    // next test's records, and its file can be removed and opened anew. A null handler gives Qt
    // its default output back.
    void cleanup()
    {
        applog::close();
        qInstallMessageHandler(nullptr);
    }

    void record_form_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // A fixed zone without daylight saving: each of these dates and times exists and keeps its
        // value on any machine.
        const auto utc = Qt::UTC;
        // Month 3, day 7, hour 9 and 7 milliseconds must come out as 03, 07, 09 and 007. A fixed
        // width keeps the heads the same length for a given level.
        QTest::newRow("padded fields")
            << QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2, 7), utc) << LogLevel::Info
            << QStringLiteral("Application starting...")
            << QStringLiteral("2024-03-07 09:05:02,007 - INFO - Application starting...");
        QTest::newRow("last moment of the day")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), utc) << LogLevel::Warning
            << QStringLiteral("w") << QStringLiteral("1999-12-31 23:59:59,999 - WARNING - w");
        QTest::newRow("midnight, whole second")
            << QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 0), utc) << LogLevel::Error
            << QStringLiteral("e") << QStringLiteral("2025-01-01 00:00:00,000 - ERROR - e");
        // format_record() does not trim. The two leading blanks of the message follow the blank of
        // the separator, which makes three after the dash. Trimming is left to the sources, such
        // as LoggerWriter.
        QTest::newRow("message unchanged, line ends included")
            << QDateTime(QDate(2025, 6, 30), QTime(12, 0, 0, 120), utc) << LogLevel::Error
            << QStringLiteral("  Export failed\nTraceback: x - y  ")
            << QStringLiteral(
                   "2025-06-30 12:00:00,120 - ERROR -   Export failed\nTraceback: x - y  ");
        QTest::newRow("non-ASCII message")
            << QDateTime(QDate(2025, 6, 30), QTime(12, 0, 0, 0), utc) << LogLevel::Info
            << QStringLiteral("Loading video: 영상 🎬.mp4")
            << QStringLiteral("2025-06-30 12:00:00,000 - INFO - Loading video: 영상 🎬.mp4");
    }
    void record_form()
    {
        QFETCH(QDateTime, when);
        QFETCH(LogLevel, level);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(applog::format_record(when, level, message), expected);
    }

    void level_names()
    {
        // These words are what the file holds and what messages_at() is asked for in the tests
        // below, so a changed name breaks the lookups too.
        QCOMPARE(applog::level_name(LogLevel::Debug), QStringLiteral("DEBUG"));
        QCOMPARE(applog::level_name(LogLevel::Info), QStringLiteral("INFO"));
        QCOMPARE(applog::level_name(LogLevel::Warning), QStringLiteral("WARNING"));
        QCOMPARE(applog::level_name(LogLevel::Error), QStringLiteral("ERROR"));
        QCOMPARE(applog::level_name(LogLevel::Critical), QStringLiteral("CRITICAL"));
    }

    // Each record is in the file as soon as it is written, in UTF-8, with the local time.
    void file_output_is_flushed_per_record()
    {
        open_fresh_log();
        // The file keeps whole milliseconds only, so the window is widened by one millisecond at
        // each end before the stamp is compared with it.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        applog::info(QStringLiteral("first 첫"));
        applog::warning(QStringLiteral("second"));
        // Message and trace are joined by a line end into a single record. The file therefore has
        // six lines here but four records, and the trace lines carry no head of their own.
        applog::error_with_trace(QStringLiteral("failed"),
                                 QStringLiteral("trace line 1\ntrace line 2"));
        applog::debug(QStringLiteral("fourth"));
        const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
        // Read while the log is still open: nothing may wait in a buffer.
        QString raw;
        const QList<LogRecord> records = read_log_records(log_path, &raw);
        QCOMPARE(records.size(), 4);
        QCOMPARE(records[0].level, QStringLiteral("INFO"));
        QCOMPARE(records[0].message, QStringLiteral("first 첫"));
        QCOMPARE(records[1].level, QStringLiteral("WARNING"));
        QCOMPARE(records[2].level, QStringLiteral("ERROR"));
        QCOMPARE(records[2].message, QStringLiteral("failed\ntrace line 1\ntrace line 2"));
        QCOMPARE(records[3].level, QStringLiteral("DEBUG"));
        // The text has no zone, so fromString() reads it as local time. A stamp written in UTC
        // would fall outside the window wherever local time differs from it.
        const QDateTime stamped
            = QDateTime::fromString(records[0].time, QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
        QVERIFY2(stamped >= before && stamped <= after, qPrintable(records[0].time));
#ifndef Q_OS_WIN
        // The last record's line end is already on disk too, so a record written next begins on a
        // line of its own.
        QVERIFY(raw.endsWith(QStringLiteral(" - DEBUG - fourth\n")));
#endif
    }

    void second_open_appends()
    {
        open_fresh_log();
        // Both runs begin with the same message on purpose: if the second opening emptied the
        // file, only the last two of the four expected messages would be left.
        applog::info(QStringLiteral("Application starting..."));
        applog::info(QStringLiteral("run one"));
        applog::close();
        QString reason;
        QVERIFY2(applog::open(log_path, false, &reason), qPrintable(reason));
        applog::info(QStringLiteral("Application starting..."));
        applog::info(QStringLiteral("run two"));
        const QStringList messages
            = messages_at(read_log_records(log_path), QStringLiteral("INFO"));
        QCOMPARE(messages,
                 QStringList({QStringLiteral("Application starting..."),
                              QStringLiteral("run one"),
                              QStringLiteral("Application starting..."),
                              QStringLiteral("run two")}));
    }

    void unopenable_file_is_reported()
    {
        QString reason;
        // A folder in the place of the file.
        QVERIFY(!applog::open(dir.path(), false, &reason));
        QVERIFY(!reason.isEmpty());
        // The reason has to be a single line of text, and it must not be empty either.
        QVERIFY(!reason.contains(QLatin1Char('\n')));
        applog::info(QStringLiteral("goes nowhere")); // must not crash
    }

    // The cut leaves every record whole: it lies at a record's start, never inside a message
    // that runs over several lines.
    void roll_over_cut_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qsizetype>("cut");
        // The records are 100 bytes each, so the expected cuts can be read as multiples of 100.
        // The cut is an offset: what lies before it goes to the older file, the rest stays.
        const QByteArray a = record_line(1, 100);
        const QByteArray b = record_line(2, 100);
        const QByteArray c = record_line(3, 100);
        const QByteArray d = record_line(4, 100);
        // 400 bytes, middle at 200, where the third record starts: a start exactly on the middle
        // counts.
        QTest::newRow("even records: the middle") << a + b + c + d << 2 * qsizetype(100);
        // 300 bytes, middle at 150, inside the second record. The cut moves forward to the next
        // start at 200, so the older part may be the larger one.
        QTest::newRow("first record at or after the middle") << a + b + c << 2 * qsizetype(100);
        // A message's later line that is no record head is never a cut.
        const QByteArray lines = "2026-01-02 03:04:05,006 - ERROR - failed\ntrace 1\ntrace 2\n";
        // The middle falls on a message's later line, which is no record's start.
        QTest::newRow("inside a message of many lines")
            << a + lines + lines << qsizetype(a.size() + lines.size());
        const QByteArray huge = record_line(5, 1000);
        // 1100 bytes, middle at 550, and no record starts after it. The cut then goes back to the
        // start of the last record, at 100, so that this record stays in the log.
        QTest::newRow("last record across the middle") << a + huge << qsizetype(a.size());
        // The only start is at 0, and a cut there would move nothing and leave the file as large
        // as before. The whole content is moved instead, all 1000 bytes.
        QTest::newRow("one record: all of it") << huge << qsizetype(huge.size());
        // Without a record head there is no start to choose, so all 16 bytes go, as with a single
        // record.
        QTest::newRow("no record at all") << QByteArray("stray text\nmore\n") << qsizetype(16);
        QTest::newRow("empty") << QByteArray() << qsizetype(0);
    }
    void roll_over_cut()
    {
        QFETCH(QByteArray, content);
        QFETCH(qsizetype, cut);
        QCOMPARE(applog::roll_over_cut(content), cut);
    }

    // A file that passes the cap, before the first record or while records are written, rolls
    // over: its older half replaces the ".1" file, the newer half stays, records whole and in
    // order; a second roll-over drops the oldest records. Appending across runs goes on, and the
    // run's first record comes after what the earlier runs left.
    void file_is_capped_data()
    {
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<int>("existing");      // records of the earlier runs
        QTest::addColumn<int>("written");       // records this run writes, its first one included
        QTest::addColumn<bool>("rolled");       // a .1 file exists afterwards
        QTest::addColumn<bool>("drops_oldest"); // rolled more than once: the oldest are gone
        const qint64 cap = applog::LOG_FILE_CAP;
        // How many test records fill the cap. The rows below count from it, so they keep their
        // meaning if the cap changes to another multiple of RECORD_SIZE.
        const int per_cap = int(cap / RECORD_SIZE);
        QTest::newRow("5 MB: under the cap, untouched")
            << cap << per_cap - 2 << 1 << false << false;
        // One record short of the cap plus the one written gives the cap itself, which is still
        // allowed: only going past it rolls the file over.
        QTest::newRow("5 MB: at the cap exactly") << cap << per_cap - 1 << 1 << false << false;
        QTest::newRow("5 MB: past the cap at opening") << cap << per_cap + 1 << 1 << true << false;
        // Ten records below the cap, then twenty written: the file is within the cap at opening
        // and crosses it halfway through the run.
        QTest::newRow("5 MB: passes the cap while writing")
            << cap << per_cap - 10 << 20 << true << false;
        // 17 records of 128 bytes in all. The log may hold 7 of them (896 of 1000 bytes) and the
        // older file 4 (512 of at most 628), so 11 at most can be left and the oldest must be
        // gone.
        QTest::newRow("small cap: rolls again and again")
            << qint64(1000) << 5 << 12 << true << true;
    }
    void file_is_capped()
    {
        QFETCH(qint64, cap);
        QFETCH(int, existing);
        QFETCH(int, written);
        QFETCH(bool, rolled);
        QFETCH(bool, drops_oldest);
        log_path = dir.filePath(QStringLiteral("capped.log"));
        const QString older = applog::rolled_file_path(log_path);
        QCOMPARE(older, log_path + QStringLiteral(".1"));
        // The rows share this one name, so both files of the row before are removed first;
        // otherwise its records would be taken for those of earlier runs.
        QFile::remove(log_path);
        QFile::remove(older);
        {
            // The block ends the QFile's life, which flushes and closes it, before applog::open()
            // looks at the size of the file.
            QFile earlier(log_path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            QByteArray content;
            for (int i = 0; i < existing; ++i)
                content += record_line(i, RECORD_SIZE);
            earlier.write(content);
        }
        // Planted only where a roll-over is expected, since the other rows check that no .1 file
        // exists. Its number -5 is not among the expected ones, so a roll-over that appended to
        // the old file instead of replacing it would be noticed.
        if (rolled) {
            // A .1 file of an earlier roll-over, which the next one replaces.
            QFile stale(older);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write(record_line(-5, RECORD_SIZE));
        }
        QString reason;
        QVERIFY2(applog::open(log_path, false, &reason, cap), qPrintable(reason));
        // The run's first record ("Application starting..." in the program), then the rest.
        QList<int> expected;
        for (int i = 0; i < existing; ++i)
            expected << i;
        for (int i = 0; i < written; ++i) {
            // With 5 earlier records the run writes 1000000, 6, 7 and so on up to 16: the special
            // number takes the place of 5.
            const int number = i == 0 ? FIRST_OF_RUN : existing + i;
            // Drops the 33-byte head and the line end, since the log adds its own. The remaining
            // 94 characters make a record of RECORD_SIZE bytes again, given the INFO level and a
            // one-byte line end.
            applog::info(QString::fromLatin1(record_line(number, RECORD_SIZE).mid(33).trimmed()));
            expected << number;
        }
        applog::close();

        QCOMPARE(QFile::exists(older), rolled);
        // Older file first, so the numbers come in the order of writing and the seam between the
        // two files is checked along with the rest.
        const QList<int> kept = record_numbers(older) + record_numbers(log_path);
        if (drops_oldest) {
            QVERIFY(!kept.isEmpty() && kept.size() < expected.size());
            // What is left must be exactly the tail of what was written. A record lost at a seam,
            // doubled or out of order would break the match even if the count looked plausible.
            QCOMPARE(kept, expected.mid(expected.size() - kept.size()));
        } else {
            QCOMPARE(kept, expected);
        }
        // Both files hold whole records only (a stray line would read as a record without a
        // level); the file keeps within the cap, the older half within half of it.
        for (const QString &path : {older, log_path}) {
            for (const LogRecord &r : read_log_records(path))
                QCOMPARE(r.level, QStringLiteral("INFO"));
        }
        QVERIFY(QFileInfo(log_path).size() <= cap);
        // The cut lies at the middle or at the next record's start after it, so the older half can
        // exceed half the cap by up to one record: 500 + 128 = 628 bytes for the small cap.
        if (rolled)
            QVERIFY(QFileInfo(older).size() <= cap / 2 + RECORD_SIZE);
    }

    void qt_message_levels_data()
    {
        QTest::addColumn<QtMsgType>("type");
        QTest::addColumn<LogLevel>("level");
        QTest::newRow("debug") << QtDebugMsg << LogLevel::Debug;
        QTest::newRow("info") << QtInfoMsg << LogLevel::Info;
        QTest::newRow("warning") << QtWarningMsg << LogLevel::Warning;
        // The names do not line up: Qt's critical is this log's Error, and Critical is kept for
        // Qt's fatal messages.
        QTest::newRow("critical") << QtCriticalMsg << LogLevel::Error;
        QTest::newRow("fatal") << QtFatalMsg << LogLevel::Critical;
    }
    void qt_message_levels()
    {
        QFETCH(QtMsgType, type);
        QFETCH(LogLevel, level);
        QCOMPARE(qt_message_level(type), level);
    }

    // Qt's messages are records at their levels, with their category as Qt prints it and without
    // the blank lines around some of them.
    void qt_messages_become_records()
    {
        open_fresh_log();
        install_qt_message_log();
        qDebug("a debug line");
        // Only the blank lines at the outer ends go; the line end between the two lines and the
        // indent of the second belong to the message and stay in one record.
        qInfo("\n\nset-up report:\n  line two\n");
        qWarning("a Qt warning");
        // The three messages above use Qt's default category and are expected without a prefix;
        // this one must carry its category's name.
        qCCritical(testCategory, "a critical one");
        const QList<LogRecord> records = read_log_records(log_path);
        QCOMPARE(messages_at(records, QStringLiteral("DEBUG")),
                 QStringList{QStringLiteral("a debug line")});
        QCOMPARE(messages_at(records, QStringLiteral("INFO")),
                 QStringList{QStringLiteral("set-up report:\n  line two")});
        QCOMPARE(messages_at(records, QStringLiteral("WARNING")),
                 QStringList{QStringLiteral("a Qt warning")});
        QCOMPARE(messages_at(records, QStringLiteral("ERROR")),
                 QStringList{QStringLiteral("talontrim.test: a critical one")});
    }

    void av_log_levels_data()
    {
        QTest::addColumn<int>("av_level");
        QTest::addColumn<LogLevel>("level");
        // FFmpeg has more steps than the log, so neighbours share a level: panic and fatal become
        // Critical, verbose and debug become Debug.
        QTest::newRow("panic") << AV_LOG_PANIC << LogLevel::Critical;
        QTest::newRow("fatal") << AV_LOG_FATAL << LogLevel::Critical;
        QTest::newRow("error") << AV_LOG_ERROR << LogLevel::Error;
        QTest::newRow("warning") << AV_LOG_WARNING << LogLevel::Warning;
        QTest::newRow("info") << AV_LOG_INFO << LogLevel::Info;
        QTest::newRow("verbose") << AV_LOG_VERBOSE << LogLevel::Debug;
        QTest::newRow("debug") << AV_LOG_DEBUG << LogLevel::Debug;
    }
    void av_log_levels()
    {
        QFETCH(int, av_level);
        QFETCH(LogLevel, level);
        QCOMPARE(av_log_record_level(av_level), level);
    }

    void av_log_bridge_levels_data()
    {
        // av_log_bridge_level() answers with an FFmpeg level, not a LogLevel: it adjusts the level
        // by who speaks and when, a step apart from av_log_record_level().
        QTest::addColumn<QByteArray>("class_name");
        QTest::addColumn<int>("av_level");
        QTest::addColumn<bool>("ending");
        QTest::addColumn<int>("logged");
        QTest::newRow("a demuxer's error")
            << QByteArray("mov,mp4,m4a,3gp,3g2,mj2") << AV_LOG_ERROR << false << AV_LOG_ERROR;
        // For this class only an ERROR is lowered, to WARNING; the two rows after it show that a
        // worse or a milder level passes unchanged.
        QTest::newRow("a hardware device that cannot be opened")
            << QByteArray("AVHWDeviceContext") << AV_LOG_ERROR << false << AV_LOG_WARNING;
        QTest::newRow("a hardware device's fatal error")
            << QByteArray("AVHWDeviceContext") << AV_LOG_FATAL << false << AV_LOG_FATAL;
        QTest::newRow("a hardware device's info")
            << QByteArray("AVHWDeviceContext") << AV_LOG_INFO << false << AV_LOG_INFO;
        // The same class and level as in the first row; only the flag for the ending program
        // differs, and it alone turns the error into a warning. A panic keeps its level even then.
        QTest::newRow("an error once the program ends")
            << QByteArray("mov,mp4,m4a,3gp,3g2,mj2") << AV_LOG_ERROR << true << AV_LOG_WARNING;
        QTest::newRow("a panic once the program ends")
            << QByteArray("h264") << AV_LOG_PANIC << true << AV_LOG_PANIC;
    }
    void av_log_bridge_levels()
    {
        QFETCH(QByteArray, class_name);
        QFETCH(int, av_level);
        QFETCH(bool, ending);
        QFETCH(int, logged);
        QCOMPARE(av_log_bridge_level(class_name.constData(), av_level, ending), logged);
    }

    // FFmpeg's messages, from the library's own code and from any thread, are whole records at
    // their levels; a line printed in pieces is one record; the talkative levels are left out;
    // a hardware device that cannot be opened is a warning. The player, which makes its own log
    // FFmpeg's callback, leaves the bridge in place.
    void ffmpeg_messages_become_records()
    {
        open_fresh_log();
        // Installed before the player is made: the player sets an FFmpeg callback of its own, and
        // the checks below only prove that the bridge survives this if it was there first.
        install_av_log_bridge();
        MpvPlayer player;
        QVERIFY(player.is_valid());
        // A file that claims to be MP4 and has no index: the demuxer says so at ERROR.
        const QString broken = dir.filePath(QStringLiteral("no_index.mp4"));
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 8 + 4 + 12 = 24 bytes and nothing after them: enough to be taken for MP4, with no
            // room for an index.
            file.write(QByteArray::fromHex("0000001866747970") + "mp42" + QByteArray(12, '\0'));
        }
        // Null lets avformat_open_input() allocate the context. On failure it frees it again, so
        // there is nothing to close here.
        AVFormatContext *format = nullptr;
        // Naming the file protocol keeps a colon in the path, such as that of a drive letter, from
        // being read as a protocol.
        const QByteArray url = "file:" + QFile::encodeName(broken);
        QVERIFY(avformat_open_input(&format, url.constData(), nullptr, nullptr) < 0);

        // No line end yet, so this piece has to wait. Another thread then prints a whole line
        // before the rest arrives: with one buffer for all threads the two texts would run
        // together. The finished record has the WARNING of its first piece, although the last one
        // came at INFO.
        av_log(nullptr, AV_LOG_WARNING, "printed ");
        std::thread([] { av_log(nullptr, AV_LOG_INFO, "from another thread\n"); }).join();
        av_log(nullptr, AV_LOG_INFO, "in %d pieces\n", 2);
        av_log(nullptr, AV_LOG_VERBOSE, "too talkative\n");
        av_log(nullptr, AV_LOG_DEBUG, "far too talkative\n");
        // Blank after trimming, so it must leave no record; the INFO check below expects exactly
        // one message.
        av_log(nullptr, AV_LOG_INFO, "  \n");
        // Stands in for a real device, so the test needs no such hardware. The class name is what
        // the bridge goes by, and av_default_item_name() returns the same name for the bracket
        // before the message.
        static const AVClass device_class = [] {
            AVClass named{};
            named.class_name = "AVHWDeviceContext";
            named.item_name = av_default_item_name;
            named.version = LIBAVUTIL_VERSION_INT;
            return named;
        }();
        FakeContext device{&device_class};
        av_log(&device, AV_LOG_ERROR, "Cannot load libcuda.so.1\n");
        // A long message has to arrive whole: all 3000 letters are compared below, so a fixed line
        // buffer that cut it short would be noticed.
        av_log(nullptr, AV_LOG_ERROR, "%s\n", QByteArray(3000, 'e').constData());

        const QList<LogRecord> records = read_log_records(log_path);
        const QStringList errors = messages_at(records, QStringLiteral("ERROR"));
        // The demuxer's message and the long one. The device's ERROR must be missing here and turn
        // up among the warnings.
        QCOMPARE(errors.size(), 2);
        // The address in the bracket differs from run to run, so only the text on both sides of it
        // is compared.
        QVERIFY2(errors[0].startsWith(QStringLiteral("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x"))
                     && errors[0].endsWith(QStringLiteral("] moov atom not found")),
                 qPrintable(errors[0]));
        QCOMPARE(errors[1], QString(3000, QLatin1Char('e')));
        QCOMPARE(messages_at(records, QStringLiteral("INFO")),
                 QStringList{QStringLiteral("from another thread")});
        const QStringList warnings = messages_at(records, QStringLiteral("WARNING"));
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings[0], QStringLiteral("printed in 2 pieces"));
        QVERIFY2(warnings[1].startsWith(QStringLiteral("[AVHWDeviceContext @ 0x"))
                     && warnings[1].endsWith(QStringLiteral("] Cannot load libcuda.so.1")),
                 qPrintable(warnings[1]));
        QCOMPARE(messages_at(records, QStringLiteral("DEBUG")), QStringList());
    }

    void player_messages_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<mpv_log_level>("mpv_level");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<QString>("message");
        QTest::newRow("fatal") << QByteArray("cplayer") << MPV_LOG_LEVEL_FATAL
                               << QByteArray("gone\n") << LogLevel::Critical
                               << QStringLiteral("Player [cplayer]: gone");
        QTest::newRow("error of playback")
            << QByteArray("ffmpeg/demuxer") << MPV_LOG_LEVEL_ERROR << QByteArray("bad data\n")
            << LogLevel::Error << QStringLiteral("Player [ffmpeg/demuxer]: bad data");
        QTest::newRow("warning") << QByteArray("vd") << MPV_LOG_LEVEL_WARN << QByteArray("late\n")
                                 << LogLevel::Warning << QStringLiteral("Player [vd]: late");
        // The blank before the bracketed plus sign goes as well: the text is trimmed at both ends
        // before it is put behind the part's name.
        QTest::newRow("info") << QByteArray("cplayer") << MPV_LOG_LEVEL_INFO
                              << QByteArray(" (+) Video --vid=1\n") << LogLevel::Info
                              << QStringLiteral("Player [cplayer]: (+) Video --vid=1");
        QTest::newRow("verbose") << QByteArray("cplayer") << MPV_LOG_LEVEL_V << QByteArray("v\n")
                                 << LogLevel::Debug << QStringLiteral("Player [cplayer]: v");
        // What the look for a hardware decoder or a sound output meets on the way.
        QTest::newRow("hardware decoder library")
            << QByteArray("vaapi") << MPV_LOG_LEVEL_ERROR
            << QByteArray("libva: vaGetDriverNameByIndex() failed\n") << LogLevel::Warning
            << QStringLiteral("Player [vaapi]: libva: vaGetDriverNameByIndex() failed");
        QTest::newRow("sound output")
            << QByteArray("ao/alsa") << MPV_LOG_LEVEL_ERROR << QByteArray("Playback open error\n")
            << LogLevel::Warning << QStringLiteral("Player [ao/alsa]: Playback open error");
        // The prefix cplayer does not name a sound part, yet this ERROR has to come out as a
        // warning like the one from ao/alsa above.
        QTest::newRow("no sound at all")
            << QByteArray("cplayer") << MPV_LOG_LEVEL_ERROR
            << QByteArray("Could not open/initialize audio device -> no sound.\n")
            << LogLevel::Warning
            << QStringLiteral(
                   "Player [cplayer]: Could not open/initialize audio device -> no sound.");
        // Sound outputs are told by the whole part before the slash: ao/alsa is lowered to a
        // warning, while aos merely begins with the same letters and stays an error.
        QTest::newRow("a part named like one is not one")
            << QByteArray("aos") << MPV_LOG_LEVEL_ERROR << QByteArray("x\n") << LogLevel::Error
            << QStringLiteral("Player [aos]: x");
        // Blank text gives an empty message, without even the part's name, which marks it as
        // nothing to log.
        QTest::newRow("blank") << QByteArray("cplayer") << MPV_LOG_LEVEL_INFO << QByteArray(" \n")
                               << LogLevel::Info << QString();
    }
    void player_messages()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(mpv_log_level, mpv_level);
        QFETCH(QByteArray, text);
        QFETCH(LogLevel, level);
        QFETCH(QString, message);
        // The level's name is left empty, so the numeric level at the end has to decide. The event
        // only points into the byte arrays, which live until the end of the test.
        const mpv_event_log_message event{prefix.constData(), "", text.constData(), mpv_level};
        QCOMPARE(player_log_record_level(event), level);
        QCOMPARE(player_log_message(event), message);
    }

    // The player's own messages reach the log as it plays a file it cannot open.
    void player_messages_reach_the_log()
    {
        open_fresh_log();
        MpvPlayer player;
        QVERIFY(player.is_valid());
        player.setSource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.mp4"))));
        // The player works on its own time, so the file is read again until the record is there.
        // The filter accepts only the player's form; an ERROR from another source, such as
        // FFmpeg's bridge, would not do.
        QTRY_VERIFY_WITH_TIMEOUT(!messages_at(read_log_records(log_path), QStringLiteral("ERROR"))
                                      .filter(QStringLiteral("Player ["))
                                      .isEmpty(),
                                 60000);
    }

    void stream_line_levels_data()
    {
        // A level is given for lines of a known form. An empty value means that the line is no
        // known log line, which leaves the choice of level to the caller.
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<LogLevel>>("level");
        QTest::newRow("web engine error")
            << QStringLiteral("[1219/105740.123456:ERROR:gpu_init.cc(523)] Passthrough is not "
                              "supported")
            << std::optional<LogLevel>(LogLevel::Error);
        // Process and thread numbers may stand before the date; the level is found with or without
        // them.
        QTest::newRow("web engine warning, process and thread")
            << QStringLiteral("[812:830:1219/105740.123456:WARNING:x.cc(1)] w")
            << std::optional<LogLevel>(LogLevel::Warning);
        QTest::newRow("web engine info")
            << QStringLiteral("[1219/105740.123:INFO:CONSOLE(1)] \"hello\"")
            << std::optional<LogLevel>(LogLevel::Info);
        QTest::newRow("web engine fatal")
            << QStringLiteral("[1:2:1219/105740.123456:FATAL:y.cc(9)] Check failed")
            << std::optional<LogLevel>(LogLevel::Critical);
        QTest::newRow("web engine verbose")
            << QStringLiteral("[1219/105740.123456:VERBOSE1:z.cc(2)] v")
            << std::optional<LogLevel>(LogLevel::Debug);
        // The letter says error, but the level is lowered to Warning; the info letter in the next
        // row keeps its own level.
        QTest::newRow("PipeWire error while the player looks for sound")
            << QStringLiteral("[E][22212.877515] pw.conf      | [ conf.c: 963 x()] can't load")
            << std::optional<LogLevel>(LogLevel::Warning);
        QTest::newRow("PipeWire info") << QStringLiteral("[I][22212.877515] pw.context | x")
                                       << std::optional<LogLevel>(LogLevel::Info);
        QTest::newRow("ALSA") << QStringLiteral("ALSA lib pcm.c:2666:(snd_pcm_open) Unknown PCM")
                              << std::optional<LogLevel>(LogLevel::Warning);
        QTest::newRow("VDPAU") << QStringLiteral(
            "Failed to open VDPAU backend libvdpau_nvidia.so: cannot open")
                               << std::optional<LogLevel>(LogLevel::Warning);
        QTest::newRow("a crash report stays an error")
            << QStringLiteral("terminate called after throwing an instance of 'std::bad_alloc'")
            << std::optional<LogLevel>();
        // Date, time and the word ERROR are there, but no fraction of a second and no source name
        // with a line number. The form of the whole bracket decides, not the word.
        QTest::newRow("bracketed, but no log line")
            << QStringLiteral("[1219/105740:ERROR] something") << std::optional<LogLevel>();
        // The name counts only at the start of the line, as in the ALSA row above.
        QTest::newRow("ALSA named inside")
            << QStringLiteral("the ALSA lib said") << std::optional<LogLevel>();
    }
    void stream_line_levels()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<LogLevel>, level);
        QCOMPARE(stream_line_level(line), level);
    }

    // Records from many threads at once come out whole, one per line.
    void threads_never_interleave_within_a_line()
    {
        open_fresh_log();
        const int threads = 8;
        // Constants like this one can be read inside the lambda without being captured; a number
        // known only at run time would have to be added to the capture list.
        const int per_thread = 300;
        const QString filler(200, QLatin1Char('x'));
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // The thread's number is copied because the loop goes on changing it. The filler is
            // shared by reference and outlives the threads, which are joined below.
            workers.emplace_back([t, &filler] {
                for (int i = 0; i < per_thread; ++i)
                    applog::info(QStringLiteral("thread %1 record %2 ").arg(t).arg(i) + filler);
            });
        }
        for (std::thread &w : workers)
            w.join();
        const QList<LogRecord> records = read_log_records(log_path);
        // 8 x 300 = 2400 records. The count finds lost or merged records; the pattern below, fixed
        // at both ends with exactly 200 letters, finds text of one record inside another.
        QCOMPARE(records.size(), threads * per_thread);
        static const QRegularExpression whole(QStringLiteral("^thread \\d+ record \\d+ x{200}$"));
        for (const LogRecord &r : records)
            QVERIFY2(whole.match(r.message).hasMatch(), qPrintable(r.message.left(80)));
    }

    void writer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("blanks and line end around")
            << QStringLiteral("  hello world \n") << QStringList{QStringLiteral("hello world")};
        QTest::newRow("line end alone") << QStringLiteral("\n") << QStringList();
        QTest::newRow("blanks alone") << QStringLiteral(" \t  ") << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
        // A write is one record however many lines it has: only the outer blanks and line ends go,
        // and the indent of the second line stays.
        QTest::newRow("inner line end stays") << QStringLiteral("\r\nfirst\n  second\t\r\n")
                                              << QStringList{QStringLiteral("first\n  second")};
        QTest::newRow("non-ASCII kept")
            << QStringLiteral(" 오류 \n") << QStringList{QStringLiteral("오류")};
    }
    void writer()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        open_fresh_log();
        for (LogLevel level : {LogLevel::Info, LogLevel::Error}) {
            LoggerWriter w(level);
            QCOMPARE(w.level, level);
            w.write(text);
            // Must add nothing of its own: the total below allows only the records of the two
            // write() calls.
            w.flush();
        }
        const QList<LogRecord> written = read_log_records(log_path);
        QCOMPARE(messages_at(written, QStringLiteral("INFO")), records);
        QCOMPARE(messages_at(written, QStringLiteral("ERROR")), records);
        // Both levels together account for the whole file, so a record at a third level or an
        // empty one would be found here.
        QCOMPARE(written.size(), 2 * records.size());
    }

    void splitter_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("rest");
        QTest::newRow("one line") << QList<QByteArray>{"hello\n"}
                                  << QStringList{QStringLiteral("hello")} << QString();
        // "hel" waits for "lo" and comes out as one line. "world" has no line end, so feed() holds
        // it back and finish() hands it over.
        QTest::newRow("line across chunks")
            << QList<QByteArray>{"hel", "lo\nwor", "ld"} << QStringList{QStringLiteral("hello")}
            << QStringLiteral("world");
        // A carriage return and a line feed each end a line, so the pair after "a" yields an extra
        // empty line. Blank lines make no records later, so this costs nothing in the log.
        QTest::newRow("every kind of line end")
            << QList<QByteArray>{"a\r\nb\rc\n"}
            << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b"), QStringLiteral("c")}
            << QString();
        // "한" is three bytes: cut in the middle, it must still come out whole.
        QTest::newRow("UTF-8 character across chunks")
            << QList<QByteArray>{QByteArray("\xed\x95"), QByteArray("\x9c\n")}
            << QStringList{QStringLiteral("한")} << QString();
    }
    void splitter()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        QFETCH(QString, rest);
        LineSplitter s;
        QStringList got;
        for (const QByteArray &chunk : chunks)
            got += s.feed(chunk);
        QCOMPARE(got, lines);
        QCOMPARE(s.finish(), rest);
        // The first call emptied the splitter, so a second one has nothing left and the rest
        // cannot be logged twice.
        QCOMPARE(s.finish(), QString());
    }

    void splitter_cuts_endless_line_at_character_boundary()
    {
        LineSplitter s;
        // 'a' then two-byte characters: the limit falls inside a character.
        QByteArray bytes("a");
        // The single 'a' shifts the two-byte characters to odd offsets, so an even limit cuts
        // through one: a cut at offset 4 would split the character in bytes 3 and 4.
        while (bytes.size() < 3 * LineSplitter::MAX_PIECE)
            bytes += "\xc3\xa9"; // é
        const QStringList pieces = s.feed(bytes);
        QVERIFY(pieces.size() >= 2);
        QString joined;
        for (const QString &p : pieces) {
            // The limit counts UTF-8 bytes, so the piece is converted back before it is measured;
            // its QString length would be smaller.
            QVERIFY(p.toUtf8().size() <= LineSplitter::MAX_PIECE);
            // Half a character decodes to the replacement character, so its absence shows that
            // each cut lies between characters.
            QVERIFY(!p.contains(QChar::ReplacementCharacter));
            joined += p;
        }
        joined += s.finish();
        QCOMPARE(joined, QString::fromUtf8(bytes));
    }

    // Text written to the descriptors, by this process, its threads and a child process, becomes
    // one record per non-blank line: INFO from standard output, ERROR from standard error.
    void capture_turns_stream_lines_into_records()
    {
        open_fresh_log();
        // Switched on first, so that the check after start() proves that the capture switched it
        // off. Records echoed to a captured stream would come back as new lines to log.
        applog::set_console_output(true);
        StreamCapture capture;
        QString reason;
        QVERIFY2(capture.start(&reason), qPrintable(reason));
        QVERIFY(capture.active());
        QVERIFY(!applog::console_output());

        std::printf("  printed line  \n");
        std::printf("\n");
        // A line of blanks put together from two calls: it is judged once it is complete, and it
        // leaves no record.
        std::printf("   ");
        std::printf("\n");
        std::printf("two\nlines\n");
        std::cout << "from cout" << std::endl;
        std::fprintf(stderr, "\tfailure report\n");
        std::fprintf(stderr, "\n \n");
        std::thread([] { std::fprintf(stderr, "from a thread\n"); }).join();
#ifdef Q_OS_UNIX
        const char raw[] = "raw descriptor write\n";
        // Goes past the buffers of stdio. It is expected after "from cout", so the text printed
        // before it must have reached the descriptor by now.
        QVERIFY(::write(1, raw, sizeof raw - 1) == ssize_t(sizeof raw - 1));
        QProcess child;
        // The child writes straight to this process's own output and error descriptors, with no
        // QProcess pipe between, so its text takes the same way as the writes above.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("echo child out; echo '  child err  ' >&2; printf '\\n\\n'")});
        // The child must be done before the capture stops, or its last lines could miss the log.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
#endif
        std::printf("no line end at the end");
        // The file is read right after this, without waiting, so stop() may return only when all
        // text written so far is in the log, the unfinished last line included.
        capture.stop();
        QVERIFY(!capture.active());

        const QList<LogRecord> records = read_log_records(log_path);
        QStringList expected_out{QStringLiteral("printed line"),
                                 QStringLiteral("two"),
                                 QStringLiteral("lines"),
                                 QStringLiteral("from cout")};
        QStringList expected_err{QStringLiteral("failure report"), QStringLiteral("from a thread")};
#ifdef Q_OS_UNIX
        expected_out << QStringLiteral("raw descriptor write") << QStringLiteral("child out");
        expected_err << QStringLiteral("child err");
#endif
        expected_out << QStringLiteral("no line end at the end");
        // Order is compared within each stream only. How lines of the two streams fall relative to
        // each other in the file is left open.
        QCOMPARE(messages_at(records, QStringLiteral("INFO")), expected_out);
        QCOMPARE(messages_at(records, QStringLiteral("ERROR")), expected_err);

        // The streams are back: these go to the test's own output, not to the log.
        std::printf("after the capture\n");
        // Without the flush the text could still sit in the buffer while the log is read, and the
        // check would hold even if the streams were still captured.
        std::fflush(stdout);
        QCOMPARE(read_log_records(log_path).size(), records.size());
    }
};

// Starts a QCoreApplication without a GUI, so the tests, the ones with a player included, run on a
// machine that has no display.
QTEST_GUILESS_MAIN(LogTest)
#include "tst_log.moc"
