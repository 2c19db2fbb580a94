// The log's record form, its file output, LoggerWriter and the capture of the standard streams.
#include "app/stream_capture.h"
#include "core/line_splitter.h"
#include "core/log.h"
#include "core/logger_writer.h"
#include "log_file_reader.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

Q_DECLARE_METATYPE(LogLevel)

class LogTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString log_path;

    void open_fresh_log()
    {
        log_path = dir.filePath(QString::fromLatin1(QTest::currentTestFunction())
                                + QStringLiteral(".log"));
        QFile::remove(log_path);
        QString reason;
        QVERIFY2(applog::open(log_path, false, &reason), qPrintable(reason));
    }

private slots:
    void cleanup() { applog::close(); }

    void record_form_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        const auto utc = Qt::UTC;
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
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        applog::info(QStringLiteral("first 첫"));
        applog::warning(QStringLiteral("second"));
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
        const QDateTime stamped
            = QDateTime::fromString(records[0].time, QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
        QVERIFY2(stamped >= before && stamped <= after, qPrintable(records[0].time));
#ifndef Q_OS_WIN
        QVERIFY(raw.endsWith(QStringLiteral(" - DEBUG - fourth\n")));
#endif
    }

    void second_open_appends()
    {
        open_fresh_log();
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
        QVERIFY(!reason.contains(QLatin1Char('\n')));
        applog::info(QStringLiteral("goes nowhere")); // must not crash
    }

    // Records from many threads at once come out whole, one per line.
    void threads_never_interleave_within_a_line()
    {
        open_fresh_log();
        const int threads = 8;
        const int per_thread = 300;
        const QString filler(200, QLatin1Char('x'));
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([t, &filler] {
                for (int i = 0; i < per_thread; ++i)
                    applog::info(QStringLiteral("thread %1 record %2 ").arg(t).arg(i) + filler);
            });
        }
        for (std::thread &w : workers)
            w.join();
        const QList<LogRecord> records = read_log_records(log_path);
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
            w.flush();
        }
        const QList<LogRecord> written = read_log_records(log_path);
        QCOMPARE(messages_at(written, QStringLiteral("INFO")), records);
        QCOMPARE(messages_at(written, QStringLiteral("ERROR")), records);
        QCOMPARE(written.size(), 2 * records.size());
    }

    void splitter_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("rest");
        QTest::newRow("one line") << QList<QByteArray>{"hello\n"}
                                  << QStringList{QStringLiteral("hello")} << QString();
        QTest::newRow("line across chunks")
            << QList<QByteArray>{"hel", "lo\nwor", "ld"} << QStringList{QStringLiteral("hello")}
            << QStringLiteral("world");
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
        QCOMPARE(s.finish(), QString());
    }

    void splitter_cuts_endless_line_at_character_boundary()
    {
        LineSplitter s;
        // 'a' then two-byte characters: the limit falls inside a character.
        QByteArray bytes("a");
        while (bytes.size() < 3 * LineSplitter::MAX_PIECE)
            bytes += "\xc3\xa9"; // é
        const QStringList pieces = s.feed(bytes);
        QVERIFY(pieces.size() >= 2);
        QString joined;
        for (const QString &p : pieces) {
            QVERIFY(p.toUtf8().size() <= LineSplitter::MAX_PIECE);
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
        applog::set_console_output(true);
        StreamCapture capture;
        QString reason;
        QVERIFY2(capture.start(&reason), qPrintable(reason));
        QVERIFY(capture.active());
        QVERIFY(!applog::console_output());

        std::printf("  printed line  \n");
        std::printf("\n");
        std::printf("   ");
        std::printf("\n");
        std::printf("two\nlines\n");
        std::cout << "from cout" << std::endl;
        std::fprintf(stderr, "\tfailure report\n");
        std::fprintf(stderr, "\n \n");
        std::thread([] { std::fprintf(stderr, "from a thread\n"); }).join();
#ifdef Q_OS_UNIX
        const char raw[] = "raw descriptor write\n";
        QVERIFY(::write(1, raw, sizeof raw - 1) == ssize_t(sizeof raw - 1));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("echo child out; echo '  child err  ' >&2; printf '\\n\\n'")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
#endif
        std::printf("no line end at the end");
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
        QCOMPARE(messages_at(records, QStringLiteral("INFO")), expected_out);
        QCOMPARE(messages_at(records, QStringLiteral("ERROR")), expected_err);

        // The streams are back: these go to the test's own output, not to the log.
        std::printf("after the capture\n");
        std::fflush(stdout);
        QCOMPARE(read_log_records(log_path).size(), records.size());
    }
};

QTEST_GUILESS_MAIN(LogTest)
#include "tst_log.moc"
