// Where the settings and the log go: the XDG folders of packaged builds, the carry-over of a
// settings file that an earlier version left in the working folder, and folders that cannot be
// made or written.
#include "core/settings_file.h"
#include "core/user_files.h"
#include "scratch_work_dir.h"

#include <QDir>
#include <QFile>
#include <QTest>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Writes a file and makes its folder first. A failing QVERIFY or QCOMPARE leaves only this helper:
// the failure is recorded, but the calling test runs on with whatever is on disk.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An unopenable file gives the marker text, so a comparison tells a missing file from an empty
// one.
QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::string play_pause_key(const SettingsData &data)
{
    return data["shortcuts"]["play_pause"].get<std::string>();
}

} // namespace

// The locations in use are process-wide state: use_locations() sets them, and config_load_path(),
// load_config() and save_config() follow them. A test that changes them therefore affects the next
// one unless they are put back.
class UserFilesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function, failed ones too, so no later test reads or
    // writes in a scratch folder that is gone.
    void cleanup() { user_files::use_locations(user_files::working_folder_locations()); }

    void xdg_folders_data()
    {
        QTest::addColumn<QString>("config_home");
        QTest::addColumn<QString>("state_home");
        QTest::addColumn<QString>("config_file");
        QTest::addColumn<QString>("log_file");
        QTest::newRow("unset: below the home folder")
            << QString() << QString()
            << QStringLiteral("/home/u/.config/talontrim/shortcuts_config.json")
            << QStringLiteral("/home/u/.local/state/talontrim/talontrim_debug.log");
        // The slash at the end of "/cfg/" must not be doubled: the expected path is
        // "/cfg/talontrim/...".
        QTest::newRow("absolute values") << QStringLiteral("/cfg/") << QStringLiteral("/var/st")
                                         << QStringLiteral("/cfg/talontrim/shortcuts_config.json")
                                         << QStringLiteral("/var/st/talontrim/talontrim_debug.log");
        // Relative values are invalid by the XDG rule and must not land in the working folder.
        QTest::newRow("relative values are ignored")
            << QStringLiteral("cfg") << QStringLiteral("./state")
            << QStringLiteral("/home/u/.config/talontrim/shortcuts_config.json")
            << QStringLiteral("/home/u/.local/state/talontrim/talontrim_debug.log");
    }
    void xdg_folders()
    {
        QFETCH(QString, config_home);
        QFETCH(QString, state_home);
        QFETCH(QString, config_file);
        QFETCH(QString, log_file);
        // Home and both XDG values are passed in, so the result does not depend on the environment
        // the test runs in.
        const user_files::Locations l
            = user_files::xdg_locations(QStringLiteral("/home/u"), config_home, state_home);
        QCOMPARE(l.config_file, config_file);
        QCOMPARE(l.log_file, log_file);
        QCOMPARE(l.legacy_config_file, QStringLiteral("shortcuts_config.json"));
    }

    // Bindings an earlier version stored in the working folder are read while no per-user file
    // exists; the save goes to the per-user folder and leaves the old file alone, and from then
    // on the per-user file is the one read, from whatever folder the program starts.
    void working_folder_settings_carry_over()
    {
        // The legacy name below is a bare file name, resolved against the current folder, so the
        // scratch folder has to be in place before any settings are read.
        ScratchWorkDir work;
        QVERIFY(work.isValid());
        const QString per_user = work.filePath(QStringLiteral("home/.config/talontrim/s.json"));
        user_files::use_locations({per_user,
                                   QStringLiteral("shortcuts_config.json"),
                                   work.filePath(QStringLiteral("log"))});
        // With neither file present the per-user path is the answer, and loading from it yields
        // the default key, Space.
        QCOMPARE(config_load_path(), per_user);
        QCOMPARE(play_pause_key(load_config()), std::string("Space"));

        // "K" differs from the default, which shows that the old file was really read. "mine"
        // stands for a key outside the shortcuts and has to survive both saves.
        const QByteArray legacy = R"({"shortcuts": {"play_pause": "K"}, "mine": 1})";
        write_bytes(work.filePath(QStringLiteral("shortcuts_config.json")), legacy);
        QCOMPARE(config_load_path(), QStringLiteral("shortcuts_config.json"));
        SettingsData data = load_config();
        QCOMPARE(play_pause_key(data), std::string("K"));

        QVERIFY(QDir().mkpath(QFileInfo(per_user).absolutePath()));
        // Once this save has created the per-user file, its existence alone switches
        // config_load_path() away from the old one.
        save_config(data);
        QCOMPARE(read_bytes(work.filePath(QStringLiteral("shortcuts_config.json"))), legacy);
        QCOMPARE(config_load_path(), per_user);

        // The old file still says "K", so reading back "L" proves which of the two files was
        // loaded.
        data["shortcuts"]["play_pause"] = "L";
        save_config(data);
        const SettingsData again = load_config();
        QCOMPARE(play_pause_key(again), std::string("L"));
        QCOMPARE(again["mine"].get<int>(), 1);
    }

    void development_builds_use_the_working_folder()
    {
        // With the working-folder locations the file to load and the file to save are the same
        // bare name.
        QCOMPARE(config_file_path(), QStringLiteral("shortcuts_config.json"));
        QCOMPARE(config_load_path(), QStringLiteral("shortcuts_config.json"));
        QCOMPARE(user_files::current_locations().log_file, QStringLiteral("talontrim_debug.log"));
    }

    void folder_is_made_and_checked()
    {
        ScratchWorkDir work;
        QVERIFY(work.isValid());
        QString error;
        // prepare_folder() takes the path of a file and makes the folders above it: here a, a/b
        // and a/b/c, but not file.json itself.
        const QString nested = work.filePath(QStringLiteral("a/b/c/file.json"));
        QVERIFY2(user_files::prepare_folder(nested, &error), qPrintable(error));
        QVERIFY(QFileInfo(work.filePath(QStringLiteral("a/b/c"))).isDir());
        // The write check leaves nothing behind.
        QCOMPARE(QDir(work.filePath(QStringLiteral("a/b/c")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());

        // A file where a folder should be stops even root.
        write_bytes(work.filePath(QStringLiteral("state")), "x");
        // The obstacle sits above the folder asked for: "state" is a file, so state/talontrim
        // cannot be made. The message has to contain the path of that file.
        QVERIFY(!user_files::prepare_folder(work.filePath(QStringLiteral("state/talontrim/log")),
                                            &error));
        QVERIFY2(error.contains(QStringLiteral("is a file")), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(work.filePath(QStringLiteral("state")))),
                 qPrintable(error));

#ifdef Q_OS_UNIX
        // Permission bits do not stop root, so the rest would fail for it. The skip ends the
        // function here, after the checks above have run.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const QString locked = work.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        // Read and execute without write: the folder can be entered and listed, but nothing can be
        // created in it.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        error.clear();
        // Two different refusals: "/t/f" needs a new folder inside the locked one, while for "/f"
        // the folder already exists and only the write check can fail. The results are kept for
        // later because a failing QVERIFY would return before the permissions are restored.
        const bool made_below = user_files::prepare_folder(locked + QStringLiteral("/t/f"), &error);
        const bool made_in = user_files::prepare_folder(locked + QStringLiteral("/f"), &error);
        // Write access comes back before the first check that can leave the function, so no locked
        // folder stays behind on a failure.
        QFile::setPermissions(
            locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!made_below);
        QVERIFY(!made_in);
        // Leaving out the first letter matches both "Permission" and "permission".
        QVERIFY2(error.contains(QStringLiteral("ermission")), qPrintable(error));
#endif
    }
};

// No application object is created; the tests here need only files and settings, no event loop or
// widgets.
QTEST_APPLESS_MAIN(UserFilesTest)
#include "tst_user_files.moc"
