// What an export must never do to the files around it: replace its own source (by any path that
// leads to it), trip over a long target name, or leave its temporary files behind for good.
#include "export_checks.h"
#include "media/export_job.h"
#include "media/export_temp_file.h"
#include "media/media_probe.h"
#include "media/same_file.h"
#include "test_videos.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace export_checks;

namespace {

// What one run of the job came to. The defaults describe a failure, so a run that ends without
// either signal still reads as not succeeded; message holds the failure text, or "timed out".
struct Outcome
{
    bool succeeded = false;
    QString message;
};

// Runs one export to its end and returns the result as a plain value. The job works through
// signals, so the wait below spins the event loop until one arrives. Span and crop are fixed, so
// the tests differ only in the two paths.
Outcome run_export(const QString &source, const QString &target)
{
    ExportRequest request;
    request.source = source;
    request.target = target;
    request.start_ms = 0;
    request.end_ms = 500;
    request.crop = {0, 0, 640, 360};
    request.media = probe_media(source);
    ExportJob job(request, nullptr);
    // Both spies are connected before start(), so a refusal emitted inside start() itself is
    // recorded too.
    QSignalSpy ok(&job, &ExportJob::succeeded);
    QSignalSpy failed(&job, &ExportJob::failed);
    job.start();
    Outcome outcome;
    // Whichever signal comes first ends the wait; 300000 ms is five minutes.
    if (!QTest::qWaitFor([&] { return !ok.isEmpty() || !failed.isEmpty(); }, 300000)) {
        outcome.message = QStringLiteral("timed out");
        return outcome;
    }
    outcome.succeeded = !ok.isEmpty();
    if (!failed.isEmpty())
        outcome.message = failed.first().first().toString();
    return outcome;
}

// SHA-256 of the file's bytes. A file that cannot be opened gives an empty array, which differs
// from the 32 bytes of a real digest.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

class ExportSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip every test of the class.
    void initTestCase() { QVERIFY(!ffmpeg().isEmpty()); }

    // Every way of naming the loaded video as the target is refused before anything is
    // written; the video stays byte for byte.
    void source_as_target_is_refused_data()
    {
        // The key selects a branch in the test body. "same" has no branch there: the target keeps
        // its initial value, the source path itself.
        QTest::addColumn<QString>("kind");
        QTest::newRow("the same path") << QStringLiteral("same");
        QTest::newRow("a roundabout path") << QStringLiteral("roundabout");
#ifdef Q_OS_UNIX
        QTest::newRow("a hard link") << QStringLiteral("hard");
        QTest::newRow("a symbolic link") << QStringLiteral("symbolic");
        QTest::newRow("a link to the folder") << QStringLiteral("folder link");
#endif
    }
    void source_as_target_is_refused()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.mp4"));
        // The test works on a scratch copy, so an export that did overwrite its source would not
        // spoil the shared video for other tests.
        QVERIFY(QFile::copy(test_videos::basic(), source));
        const QByteArray before = digest(source);
        QString target = source;
        // The file names the folder may hold at the end; the two link branches that create a new
        // file name add it.
        QStringList expected{QStringLiteral("source.mp4")};
        if (kind == QLatin1String("roundabout")) {
            // The folder has to exist: on Unix the system resolves sub/.. step by step, and a
            // missing sub would make the whole path invalid.
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
            target = dir.filePath(QStringLiteral("sub/../source.mp4"));
        }
#ifdef Q_OS_UNIX
        if (kind == QLatin1String("hard")) {
            target = dir.filePath(QStringLiteral("hard.mp4"));
            // A hard link is a second name for the same file. Resolving paths cannot reveal it,
            // since neither name points to the other; the file's identity has to be compared.
            QCOMPARE(::link(QFile::encodeName(source).constData(),
                            QFile::encodeName(target).constData()),
                     0);
            expected << QStringLiteral("hard.mp4");
        } else if (kind == QLatin1String("symbolic")) {
            target = dir.filePath(QStringLiteral("link.mp4"));
            QVERIFY(QFile::link(source, target));
            expected << QStringLiteral("link.mp4");
        } else if (kind == QLatin1String("folder link")) {
            // The link sits in the folder and leads back to it, so again/source.mp4 reaches the
            // source although its last part is no link.
            QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("again"))));
            target = dir.filePath(QStringLiteral("again/source.mp4"));
        }
#endif
        // Checked apart from the export, so a failure shows whether the comparison or its use in
        // the job went wrong.
        QVERIFY(is_same_file(source, target));
        const Outcome outcome = run_export(source, target);
        QVERIFY(!outcome.succeeded);
        // The exact text proves the reason: a timeout or an encoder error would also leave
        // succeeded false.
        QCOMPARE(outcome.message, same_file_message());
        QCOMPARE(digest(source), before);
        QCOMPARE(leftovers(dir.path(), expected), QStringList());
    }

    // The counterpart of the refusals: a copy with equal bytes is another file, so content must
    // not decide. A target that does not exist yet, the usual case for an export, and an empty
    // path must not match either.
    void other_files_are_not_the_source()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.mp4"));
        const QString copy = dir.filePath(QStringLiteral("copy.mp4"));
        QVERIFY(QFile::copy(test_videos::basic(), source));
        QVERIFY(QFile::copy(source, copy));
        QVERIFY(!is_same_file(source, copy));
        QVERIFY(!is_same_file(source, dir.filePath(QStringLiteral("missing.mp4"))));
        QVERIFY(!is_same_file(source, QString()));
    }

    // Any name the file system takes exports: the temporary name does not add to it. A name
    // past the limit fails with that reason.
    void long_target_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        // 246 letters and the 4 bytes of .mp4. Just 5 bytes remain up to 255, so a temporary name
        // built by appending .part and a random piece would not fit.
        QTest::newRow("250 bytes")
            << (QString(246, QLatin1Char('n')) + QStringLiteral(".mp4")) << true;
        QTest::newRow("255 bytes of Korean and ASCII")
            << (QString(83, QChar(0xac00)) + QStringLiteral("x.mp4")) << true;
        // 252 + 4 = 256, one byte past the usual limit of 255 for a name.
        QTest::newRow("256 bytes")
            << (QString(252, QLatin1Char('n')) + QStringLiteral(".mp4")) << false;
    }
    void long_target_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        QTemporaryDir dir;
        const QString target = dir.filePath(name);
        const Outcome outcome = run_export(test_videos::basic(), target);
        if (fits) {
            QVERIFY2(outcome.succeeded, qPrintable(outcome.message));
            QVERIFY(QFileInfo(target).size() > 0);
            QCOMPARE(leftovers(dir.path(), {name}), QStringList());
        } else {
            QVERIFY(!outcome.succeeded);
            QCOMPARE(outcome.message, file_name_too_long_message(target));
            QCOMPARE(leftovers(dir.path(), {}), QStringList());
        }
    }

    // Only unheld files of the temporary naming go; a running export's file and other names
    // stay.
    void stale_temporary_files_are_removed()
    {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        // Near misses of the naming: no random part, capitals, a longer form built on the clip's
        // name, no leading dot, and seven characters where six are expected.
        const QStringList others{QStringLiteral(".tt.part"),
                                 QStringLiteral(".ttABCDEF.part"),
                                 QStringLiteral(".clip.mp4.0123abcd.part"),
                                 QStringLiteral("tt123456.part"),
                                 QStringLiteral(".tt1234567.part")};
        for (const QString &name : others + QStringList{QStringLiteral(".ttab12cd.part")}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // Stays held through the first sweep, which must leave it alone even though this same
        // process does the sweeping.
        ExportTempFile running;
        QString reason;
        QVERIFY2(running.create(dir.path(), &reason), qPrintable(reason));
        const QString running_name = QFileInfo(running.path()).fileName();
        QVERIFY(ExportTempFile::is_temporary_name(running_name));
        // 3 for .tt, 6 random characters and 5 for .part.
        QCOMPARE(running_name.size(), 14);

        // The one file counted is .ttab12cd.part, which fits the naming and is held by nobody.
        QCOMPARE(ExportTempFile::remove_stale(dir.path()), 1);
        // Both sorted the same way: the folder's listing ignores case, the running name is random.
        QStringList expected = others + QStringList{running_name};
        expected.sort();
        // Hidden is needed because most of these names start with a dot, which hides them on Unix.
        QStringList listed = folder.entryList(QDir::Files | QDir::Hidden);
        listed.sort();
        QCOMPARE(listed, expected);
        // Once its export lets go, it is stale too.
        running.release();
        // The count of 1 also shows that release() gives up the hold without deleting the file.
        QCOMPARE(ExportTempFile::remove_stale(dir.path()), 1);
        QVERIFY(!QFile::exists(running.path()));
    }
};

QTEST_GUILESS_MAIN(ExportSafetyTest)
#include "tst_export_safety.moc"
