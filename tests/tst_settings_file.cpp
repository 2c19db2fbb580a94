// The settings file: what a load makes of each kind of file, the exact bytes a save writes,
// round trips and failing writes.
#include "core/action_table.h"
#include "core/key_sequence_text.h"
#include "core/settings_file.h"
#include "core/shortcut_clash.h"
#include "later_actions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Tests reading, filling and writing of the settings file through real files in a temporary
// folder. A typical case puts bytes at CONFIG_FILE, loads them into a SettingsData, perhaps
// changes and saves it, then compares the exact text or bytes, so member order, spacing and
// escapes count as much as values. init() moves each case into its own empty working directory,
// which is why the bare file name is enough. Expected literals spell out six bindings and go
// through with_later_actions before they are compared with output that covers the whole action
// table.
const QByteArray DEFAULT_FILE = with_later_actions(QByteArray(
    R"({"shortcuts": {"play_pause": "Space", "mark_start": "1", "mark_end": "2", )"
    R"("prev_frame": "3", "next_frame": "4", "play_selection": "P"}, "geometry": null})"));

// A file that cannot be opened yields a marker text instead of an empty array, so a missing file
// does not compare equal to an empty one.
QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Truncates whatever stood at the path, so a case may overwrite a file that a save has just
// written. A failed check is recorded and returns from this helper only; the calling case goes on.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs the private slots by name: initTestCase() once at the start, init() before each
// case and each data row, cleanupTestCase() once at the end. A slot X with a partner X_data() runs
// once per row, and its QFETCH names must match the columns declared there.
class SettingsFileTest : public QObject
{
    Q_OBJECT

private:
    // Parent of the case folders. It removes itself and its content when the test object is
    // destroyed.
    QTemporaryDir dir;
    // Working directory at the start, restored at the end so that the process no longer stands
    // inside the temporary folder when that is removed.
    QString previous_dir;

private slots:
    // Files written before the setting existed, and values that are no boolean, keep it on.
    void fast_export_is_on_unless_turned_off_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("on");
        QTest::newRow("older file") << R"({"shortcuts": {}, "geometry": null})" << true;
        QTest::newRow("on") << R"({"fast_export": true})" << true;
        QTest::newRow("off") << R"({"fast_export": false})" << false;
        QTest::newRow("hand-edited text") << R"({"fast_export": "no"})" << true;
        QTest::newRow("not an object") << R"([1, 2])" << true;
    }

    // Checks the value read, then stores the opposite and reads that back twice: from the data in
    // memory and after a trip through text. For "older file" the setting starts true without being
    // present, false is stored, and both later reads must give false.
    void fast_export_is_on_unless_turned_off()
    {
        QFETCH(QString, json);
        QFETCH(bool, on);
        SettingsData data = SettingsData::parse(json.toStdString());
        QCOMPARE(fast_export_enabled(data), on);
        // The array row ends here: it can be asked for the setting, but it has no members to store
        // one in.
        if (!data.is_object())
            return;
        store_fast_export(data, !on);
        QCOMPARE(fast_export_enabled(data), !on);
        QCOMPARE(fast_export_enabled(SettingsData::parse(serialize_settings(data))), !on);
    }

    void initTestCase()
    {
        QVERIFY(dir.isValid());
        previous_dir = QDir::currentPath();
    }
    // Every case starts in an empty working directory, as the program sees it.
    void init()
    {
        // The folder name is a hash of row tag and function name. Tags hold spaces, commas and
        // slashes, as in "link to /dev/zero", which would otherwise end up in the path. A case
        // without rows has no tag, so its function name alone decides.
        const QString case_dir = dir.filePath(
            QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())
                                  + QString::fromLatin1(QTest::currentTestFunction()))));
        QDir().mkpath(case_dir);
        // Takes the folder itself away along with its content, hence the mkpath() that follows.
        QDir(case_dir).removeRecursively();
        QVERIFY(QDir().mkpath(case_dir));
        // From here on relative paths such as CONFIG_FILE, "plain_file" and "folder" resolve
        // inside the case's own folder.
        QVERIFY(QDir::setCurrent(case_dir));
    }
    void cleanupTestCase() { QDir::setCurrent(previous_dir); }

    // Pins the defaults from three sides: the literal text, the default_shortcuts() function, and
    // a walk through the action table that also checks default_shortcut_for().
    void defaults_follow_the_action_table()
    {
        QCOMPARE(QString::fromLatin1(CONFIG_FILE), QStringLiteral("shortcuts_config.json"));
        QCOMPARE(QString::fromStdString(serialize_settings(DEFAULT_SHORTCUTS)),
                 with_later_actions(QStringLiteral(
                     R"({"play_pause": "Space", "mark_start": "1", "mark_end": "2", )"
                     R"("prev_frame": "3", "next_frame": "4", "play_selection": "P"})")));
        QVERIFY(default_shortcuts() == DEFAULT_SHORTCUTS);
        int i = 0;
        // The defaults and the table are walked in step, so the check covers order as well as
        // names: the member at position i must carry the key of table entry i.
        for (const auto &[key, value] : DEFAULT_SHORTCUTS.items()) {
            QCOMPARE(QString::fromStdString(key), QString::fromLatin1(ACTION_TABLE[i].key));
            QCOMPARE(QString::fromStdString(value.get<std::string>()),
                     default_shortcut_for(QString::fromStdString(key)));
            ++i;
        }
        // Without this count, a table with more entries than the defaults would pass the loop
        // unnoticed.
        QCOMPARE(i, int(ACTION_TABLE.size()));
    }

    // The file's content (or its absence) and the settings data the load returns, written in
    // the program's own form so that member order shows.
    void load_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("loaded");
        // This text has already been through with_later_actions, and load() applies that helper to
        // the expected text again. The helper must therefore leave a text that already has the
        // later actions unchanged.
        const QString defaults = QString::fromUtf8(DEFAULT_FILE);
        QTest::newRow("no file") << false << QByteArray() << defaults;
        // Unlike a missing file, a readable one gets its shortcuts filled in but no geometry
        // member.
        QTest::newRow("empty object, no geometry added")
            << true << QByteArray("{}")
            << QStringLiteral(
                   R"({"shortcuts": {"play_pause": "Space", "mark_start": "1", "mark_end": "2", )"
                   R"("prev_frame": "3", "next_frame": "4", "play_selection": "P"}})");
        // The two bindings read stay in front in the file's order; the four others of the literal
        // follow in table order, whatever position the table gives the two that were read.
        QTest::newRow("missing keys appended in table order, order read kept")
            << true
            << QByteArray(
                   R"({"geometry":"AAAA","shortcuts":{"next_frame":"Right","play_pause":"K"}})")
            << QStringLiteral(
                   R"({"geometry": "AAAA", "shortcuts": {"next_frame": "Right", "play_pause": "K", )"
                   R"("mark_start": "1", "mark_end": "2", "prev_frame": "3", "play_selection": "P"}})");
        // An empty string counts as a binding that is present, so a user's choice to leave an
        // action without keys survives the load.
        QTest::newRow("empty value kept, not the default")
            << true
            << QByteArray(
                   R"({"shortcuts": {"play_pause": "", "mark_start": "1", "mark_end": "2", "prev_frame": "3",)"
                   R"( "next_frame": "4", "play_selection": "P"}, "geometry": null})")
            << QStringLiteral(
                   R"({"shortcuts": {"play_pause": "", "mark_start": "1", "mark_end": "2", )"
                   R"("prev_frame": "3", "next_frame": "4", "play_selection": "P"}, "geometry": null})");
        // The number under "custom" stays although it is no key text: filling in missing actions
        // leaves foreign members alone, whatever their type.
        QTest::newRow("extra members of every type kept")
            << true
            << QByteArray(
                   R"({"zeta": [1, -2, 2.5, true, false, null, {"a": []}], "shortcuts": {"custom": 5, )"
                   R"("play_pause": "Space", "mark_start": "1", "mark_end": "2", "prev_frame": "3", )"
                   R"("next_frame": "4", "play_selection": "P"}, "geometry": 7, "alpha": {}})")
            << QStringLiteral(
                   R"({"zeta": [1, -2, 2.5, true, false, null, {"a": []}], "shortcuts": {"custom": 5, )"
                   R"("play_pause": "Space", "mark_start": "1", "mark_end": "2", "prev_frame": "3", )"
                   R"("next_frame": "4", "play_selection": "P"}, "geometry": 7, "alpha": {}})");
        QTest::newRow("hand-edited UTF-8 read as such")
            << true << QByteArray(R"({"shortcuts": {"play_pause": "Ctrl+한"}, "메모": "é"})")
            << QStringLiteral(
                   R"({"shortcuts": {"play_pause": "Ctrl+\ud55c", "mark_start": "1", "mark_end": "2", )"
                   R"("prev_frame": "3", "next_frame": "4", "play_selection": "P"}, "\uba54\ubaa8": "\u00e9"})");
        QTest::newRow("invalid JSON")
            << true << QByteArray(R"({"shortcuts": {"play_pause": "Space")") << defaults;
        QTest::newRow("empty file") << true << QByteArray() << defaults;
        QTest::newRow("top level is an array")
            << true << QByteArray(R"([{"shortcuts": {}}])") << defaults;
        QTest::newRow("top level is a string") << true << QByteArray(R"("shortcuts")") << defaults;
        QTest::newRow("top level is null") << true << QByteArray("null") << defaults;
        // One unusable "shortcuts" member discards the whole file, "keep" included. That differs
        // from a file without the member, where the rest is kept and the bindings are filled in.
        QTest::newRow("shortcuts is not an object")
            << true << QByteArray(R"({"shortcuts": ["Space"], "keep": "lost"})") << defaults;
        QTest::newRow("shortcuts is null")
            << true << QByteArray(R"({"shortcuts": null})") << defaults;
        QTest::newRow("not UTF-8")
            << true << QByteArray("{\"shortcuts\": {\"play_pause\": \"\xff\xfe\"}}") << defaults;
        // Valid JSON text, though no character: kept as written.
        QTest::newRow("lone surrogate escapes")
            << true
            << QByteArray(R"({"shortcuts": {}, "s": "\ud800 \uDC00x\ud83c\ud83c\udfac\udfac"})")
            << QStringLiteral(
                   R"({"shortcuts": {"play_pause": "Space", "mark_start": "1", "mark_end": "2", )"
                   R"("prev_frame": "3", "next_frame": "4", "play_selection": "P"}, )"
                   R"("s": "\ud800 \udc00x\ud83c\ud83c\udfac\udfac"})");
        // "a" comes first with 1 and is repeated after "shortcuts" with [2]; the result has [2] at
        // the first position, ahead of "shortcuts".
        QTest::newRow("repeated member: first place, last value")
            << true << QByteArray(R"({"a": 1, "shortcuts": {}, "a": [2], "b": 3})")
            << QStringLiteral(
                   R"({"a": [2], "shortcuts": {"play_pause": "Space", "mark_start": "1", )"
                   R"("mark_end": "2", "prev_frame": "3", "next_frame": "4", "play_selection": "P"}, "b": 3})");
        QTest::newRow("byte order mark")
            << true << QByteArray("\xef\xbb\xbf{\"shortcuts\": {}, \"geometry\": null}")
            << defaults;
        // This row and the next three are each one slip away from valid JSON. Nothing is repaired
        // or used in part: the load falls back to the full defaults.
        QTest::newRow("trailing comma") << true << QByteArray(R"({"shortcuts": {},})") << defaults;
        QTest::newRow("leading zero") << true << QByteArray(R"({"n": 01})") << defaults;
        QTest::newRow("text after the value") << true << QByteArray(R"({} {})") << defaults;
        QTest::newRow("raw control character")
            << true << QByteArray("{\"s\": \"a\tb\"}") << defaults;
        // The same kind of code point that is kept when written as an escape, in the row "lone
        // surrogate escapes", makes the file invalid when it is encoded directly as bytes.
        QTest::newRow("UTF-8 encoded surrogate")
            << true << QByteArray("{\"s\": \"\xed\xa0\x80\"}") << defaults;
        QTest::newRow("overlong UTF-8") << true << QByteArray("{\"s\": \"\xc0\xaf\"}") << defaults;
    }
    // Compares serialized text rather than data, so a member in the wrong place fails too. For the
    // row without a file the empty folder from init() is all the setup needed.
    void load()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(QString, loaded);
        if (present)
            write_bytes(QString::fromLatin1(CONFIG_FILE), content);
        QCOMPARE(QString::fromStdString(serialize_settings(load_config())),
                 with_later_actions(loaded));
    }

    // An older file that already gives a newer action's default keys to one of its own: the
    // newcomer stays unbound and nothing clashes, so the user's binding keeps working.
    void new_action_defaults_yield_to_the_file_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("unbound");
        // The file gives M and Home to older actions, so mute and go_to_start, which have these as
        // defaults, must come out empty.
        QTest::newRow("same keys")
            << QByteArray(R"({"shortcuts": {"play_pause": "M", "mark_start": "Home"}})")
            << QStringList{QStringLiteral("mute"), QStringLiteral("go_to_start")};
        // Equal keys are not the only conflict. The file's two-step sequence begins with Ctrl+O,
        // so a binding on Ctrl+O alone would compete with its first step, and open_file has to
        // give way.
        QTest::newRow("the file's sequence starts with the default")
            << QByteArray(R"({"shortcuts": {"play_pause": "Ctrl+O, Ctrl+X"}})")
            << QStringList{QStringLiteral("open_file")};
        QTest::newRow("no overlap")
            << QByteArray(R"({"shortcuts": {"play_pause": "K"}})") << QStringList{};
    }

    // Goes through the whole table, not just the listed actions: each must be present after the
    // load, be empty exactly when the row lists it, and otherwise keep its default unless the file
    // names it.
    void new_action_defaults_yield_to_the_file()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, unbound);
        write_bytes(QString::fromLatin1(CONFIG_FILE), content);
        const ShortcutMap loaded = shortcuts_from_settings(load_config());
        QList<ActionBinding> bindings;
        for (const ShortcutAction &action : ACTION_TABLE) {
            const QString key = QString::fromLatin1(action.key);
            QVERIFY2(loaded.contains(key), action.key);
            const bool expect_unbound = unbound.contains(key);
            QCOMPARE(loaded.value(key).isEmpty(), expect_unbound);
            // A plain text search for the action's key in the file content. It leaves out actions
            // such as play_pause, whose keys come from the file and need not equal the default.
            if (!expect_unbound && !content.contains(action.key))
                QCOMPARE(loaded.value(key), QString::fromLatin1(action.default_keys));
            // Actions with empty text are added as well. The first row has two of them, and the
            // final check expects these not to count as clashing with each other.
            bindings.append({key, key_sequence_from_text(loaded.value(key))});
        }
        QVERIFY(shortcut_clashes(bindings).isEmpty());
    }

    // Something exists under the file's name but has no bytes to read; the load must still return
    // the defaults instead of throwing.
    void folder_in_place_of_the_file_gives_defaults()
    {
        QVERIFY(QDir().mkdir(QString::fromLatin1(CONFIG_FILE)));
        QVERIFY(load_config() == default_settings());
    }

    void written_form_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("written");
        // An ordinary literal, so each doubled backslash is one in the JSON. The slash and the
        // tilde come out bare, while U+007F is escaped although it lies within ASCII.
        QTest::newRow("escapes")
            << QByteArray("{\"q\\\"b\\\\s/\": \"\\n\\r\\t\\b\\f\\u0001\\u001f\\u007f ~\"}")
            << QStringLiteral("{\"q\\\"b\\\\s/\": \"\\n\\r\\t\\b\\f\\u0001\\u001f\\u007f ~\"}");
        QTest::newRow("non-ASCII, beyond the basic plane as a pair")
            << QByteArray(R"({"키": "é한🎬"})")
            << QStringLiteral(R"({"\ud0a4": "\u00e9\ud55c\ud83c\udfac"})");
        QTest::newRow("nested empties") << QByteArray(R"({"a":{},"b":[],"c":[[],{}]})")
                                        << QStringLiteral(R"({"a": {}, "b": [], "c": [[], {}]})");
        // 18446744073709551615 is the largest unsigned 64-bit value and would lose digits if it
        // passed through a double. 1e100 gains a plus sign in its exponent, and 0.0 keeps its
        // fraction, so it reads back as a floating-point number.
        QTest::newRow("numbers")
            << QByteArray(R"({"i": -3, "u": 18446744073709551615, "f": 1.5, "e": 1e100, "z": 0.0})")
            << QStringLiteral(
                   R"({"i": -3, "u": 18446744073709551615, "f": 1.5, "e": 1e+100, "z": 0.0})");
    }
    // Parses directly instead of loading a file, so no defaults are filled in and the text shows
    // the writer's work alone.
    void written_form()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, written);
        QCOMPARE(
            QString::fromStdString(serialize_settings(SettingsData::parse(json.toStdString()))),
            written);
    }

    // Loads with no file present and saves the result. The byte comparison would also notice a
    // trailing newline or converted line ends.
    void defaults_written_byte_for_byte()
    {
        save_config(load_config());
        QCOMPARE(read_bytes(QString::fromLatin1(CONFIG_FILE)), QByteArray(DEFAULT_FILE));
    }

    void non_ascii_round_trip()
    {
        SettingsData data = load_config();
        data["shortcuts"]["play_pause"] = "Ctrl+é";
        data["shortcuts"]["mark_start"] = "한";
        data["shortcuts"]["mark_end"] = "𝄞🎬"; // both beyond the basic plane
        data["메모"] = "ß\u00a0x";
        save_config(data);
        const QByteArray bytes = read_bytes(QString::fromLatin1(CONFIG_FILE));
        // The written file must be printable ASCII throughout, line breaks excluded too. The cast
        // matters where char is signed: a byte of 0x80 or above would be negative there.
        for (char c : bytes)
            QVERIFY2(uchar(c) >= 0x20 && uchar(c) < 0x7f, bytes.constData());
        // Each character beyond the basic plane takes two escapes, so the two characters of this
        // value appear as four.
        QVERIFY(bytes.contains(R"("mark_end": "\ud834\udd1e\ud83c\udfac")"));
        const SettingsData back = load_config();
        QVERIFY(back == data);
        const ShortcutMap map = shortcuts_from_settings(back);
        QCOMPARE(map.value(QStringLiteral("play_pause")), QStringLiteral("Ctrl+é"));
        QCOMPARE(map.value(QStringLiteral("mark_end")), QStringLiteral("𝄞🎬"));
    }

    // A close writes the geometry, a dialog save writes the action table's bindings; an extra
    // top-level member outlives both, an extra binding only the close.
    void extra_members_survive_both_saves()
    {
        write_bytes(
            QString::fromLatin1(CONFIG_FILE),
            R"({"theme": {"dark": true}, "shortcuts": {"custom": "X", "play_pause": "K"}})");
        SettingsData config = load_config();
        // The file had no geometry, so the new member goes to the end, after "theme" and
        // "shortcuts".
        config["geometry"] = "AdnQywADAAA=";
        save_config(config);
        QCOMPARE(read_bytes(QString::fromLatin1(CONFIG_FILE)),
                 with_later_actions(QByteArray(
                     R"({"theme": {"dark": true}, "shortcuts": {"custom": "X", "play_pause": "K", )"
                     R"("mark_start": "1", "mark_end": "2", "prev_frame": "3", "next_frame": "4", )"
                     R"("play_selection": "P"}, "geometry": "AdnQywADAAA="})")));

        config = load_config();
        ShortcutMap map = shortcuts_from_settings(config);
        // Clearing a binding leaves an empty text, which the save writes as "" instead of dropping
        // the member. A later load thus finds it present and does not restore the default.
        map[QStringLiteral("play_selection")] = QString();
        // The map still contains "custom", since shortcuts_from_settings() hands over bindings the
        // table does not know. It is this store that drops it.
        store_shortcuts(config, map);
        save_config(config);
        QCOMPARE(
            read_bytes(QString::fromLatin1(CONFIG_FILE)),
            with_later_actions(QByteArray(
                R"({"theme": {"dark": true}, "shortcuts": {"play_pause": "K", "mark_start": "1", )"
                R"("mark_end": "2", "prev_frame": "3", "next_frame": "4", "play_selection": ""}, )"
                R"("geometry": "AdnQywADAAA="})")));
    }

    void shortcut_map_from_settings()
    {
        // Parsed directly, without load_config(), because a load would fill in next_frame and the
        // check for its absence below could not hold.
        const SettingsData config = SettingsData::parse(
            R"({"shortcuts": {"play_pause": 5, "mark_start": null, "mark_end": "", "prev_frame": ["3"], "extra": "Q"}})");
        const ShortcutMap map = shortcuts_from_settings(config);
        // Anything but text binds nothing.
        QCOMPARE(map.value(QStringLiteral("play_pause"), QStringLiteral("unset")), QString());
        // The fallback "unset" tells a key that is present with empty text from one that is not in
        // the map; without it both would give an empty string.
        QCOMPARE(map.value(QStringLiteral("mark_start"), QStringLiteral("unset")), QString());
        QCOMPARE(map.value(QStringLiteral("mark_end"), QStringLiteral("unset")), QString());
        QCOMPARE(map.value(QStringLiteral("prev_frame"), QStringLiteral("unset")), QString());
        QCOMPARE(map.value(QStringLiteral("extra")), QStringLiteral("Q"));
        QVERIFY(!map.contains(QStringLiteral("next_frame")));
        // With "shortcuts" of the wrong type the result is an empty map, not the defaults;
        // supplying those is left to the load.
        QVERIFY(shortcuts_from_settings(SettingsData::parse(R"({"shortcuts": "x"})")).isEmpty());
    }

    void store_writes_exactly_the_actions()
    {
        SettingsData config
            = SettingsData::parse(R"({"shortcuts": {"custom": "X"}, "geometry": null})");
        // The map covers four outcomes. play_selection takes its new keys, play_pause stays empty
        // although it has a default, mark_start and the others not in the map get their defaults,
        // and "other" is dropped like the old "custom". The order written is the table's, not the
        // map's.
        store_shortcuts(config,
                        {{QStringLiteral("play_selection"), QStringLiteral("Ctrl+P")},
                         {QStringLiteral("play_pause"), QString()},
                         {QStringLiteral("other"), QStringLiteral("Z")}});
        QCOMPARE(
            QString::fromStdString(serialize_settings(config)),
            with_later_actions(QStringLiteral(
                R"({"shortcuts": {"play_pause": "", "mark_start": "1", "mark_end": "2", )"
                R"("prev_frame": "3", "next_frame": "4", "play_selection": "Ctrl+P"}, "geometry": null})")));
    }

    // Files no real settings file looks like: each loads quickly as the defaults, and the save
    // that replaces it first keeps it, byte for byte, as the backup.
    void hostile_file_is_kept_as_backup_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Puts the brackets in place of the @ in the surrounding text: two levels in {"x": @} give
        // {"x": [[]]}.
        const auto nested = [](int levels, const QByteArray &around) {
            QByteArray inner = QByteArray(levels, '[') + QByteArray(levels, ']');
            return QByteArray(around).replace("@", inner);
        };
        // Deep enough to overflow a recursive reader or writer long before the limit.
        QTest::newRow("100,000 nested arrays, no shortcuts") << nested(100000, "@");
        // Usable shortcuts do not rescue the file: the depth of an unrelated member makes all of
        // it unreadable, so the K is not loaded.
        QTest::newRow("9,200 nested arrays in a member")
            << nested(9200, R"({"shortcuts": {"play_pause": "K"}, "deep": @})");
        // The enclosing object counts as a level, so MAX_SETTINGS_DEPTH arrays inside it make one
        // too many.
        QTest::newRow("one level past the limit") << nested(MAX_SETTINGS_DEPTH, R"({"x": @})");
        // Valid JSON followed by harmless spaces. Its size alone, the limit plus the length of the
        // object, makes it unreadable.
        QTest::newRow("larger than the limit")
            << (QByteArray(R"({"shortcuts": {"play_pause": "K"}})")
                + QByteArray(int(MAX_SETTINGS_FILE_BYTES), ' '));
        QTest::newRow("not JSON") << QByteArray(R"({"shortcuts": {"play_pause": "K"},)");
    }
    void hostile_file_is_kept_as_backup()
    {
        QFETCH(QByteArray, content);
        const QString file = QString::fromLatin1(CONFIG_FILE);
        const QString backup = settings_backup_path(file);
        QCOMPARE(backup, QStringLiteral("shortcuts_config.json.bak"));
        write_bytes(file, content);
        // The detailed read reports state, a problem text and data, while load_config() gives the
        // data alone. Both must arrive at the defaults, so a caller of load_config() gets usable
        // settings without a sign that the file was rejected.
        const SettingsFileRead read = read_settings_file(file);
        QCOMPARE(read.state, SettingsFileState::Unreadable);
        QVERIFY(!read.problem.empty());
        QVERIFY(read.data == default_settings());
        QVERIFY(load_config() == default_settings());

        SettingsData config = load_config();
        config["geometry"] = "AA==";
        save_config(config);
        QVERIFY(read_bytes(backup) == content);
        QCOMPARE(read_settings_file(file).state, SettingsFileState::Read);
        QVERIFY(load_config() == config);
        // A readable file is replaced without a backup: the old backup stays as it was.
        save_config(default_settings());
        QVERIFY(read_bytes(backup) == content);
    }

    // The limit itself still reads, and writes back unchanged.
    void deepest_allowed_file_round_trips()
    {
        // One array fewer than the limit on each side, because the object around them is the
        // remaining level.
        const QByteArray deep
            = QByteArray(MAX_SETTINGS_DEPTH - 1, '[') + QByteArray(MAX_SETTINGS_DEPTH - 1, ']');
        const QByteArray content = R"({"shortcuts": {}, "deep": )" + deep + "}";
        write_bytes(QString::fromLatin1(CONFIG_FILE), content);
        const SettingsFileRead read = read_settings_file(QString::fromLatin1(CONFIG_FILE));
        QCOMPARE(read.state, SettingsFileState::Read);
        // Looks for the nested part only, since the load has filled "shortcuts" with defaults. The
        // brackets match as they stand because the writer puts no spaces into nested arrays.
        QVERIFY(serialize_settings(read.data).find(deep.toStdString()) != std::string::npos);
    }

    // Data built in code has no depth limit: the writer holds its place without recursion.
    void writer_takes_any_depth()
    {
        SettingsData data = SettingsData::array();
        // Points at the innermost array. The pointer stays valid on the way down because each
        // container receives a single element and is not touched again afterwards.
        SettingsData *inner = &data;
        for (int i = 0; i < 200000; ++i) {
            inner->push_back(SettingsData::object());
            inner = &(*inner)[0];
            (*inner)["k"] = SettingsData::array();
            inner = &(*inner)["k"];
        }
        const std::string text = serialize_settings(data);
        // Each round adds nine characters, the seven of {"k": [ and the two of ]}, and the
        // outermost array adds two: 1,800,002 in all.
        QCOMPARE(text.size(), size_t(1 + 200000 * 9 + 1)); // [ {"k": [ ... ]} ]
        QCOMPARE(text.substr(0, 9), std::string(R"([{"k": [{)"));
    }

    // 200,000 members read in time linear in their number, in their order; a reader that
    // searches the members read so far for each new one takes most of a minute here.
    void many_members_read_in_order()
    {
        QByteArray content = R"({"shortcuts": {})";
        for (int i = 0; i < 200000; ++i)
            content += ", \"m" + QByteArray::number(i) + "\": " + QByteArray::number(i);
        content += '}';
        write_bytes(QString::fromLatin1(CONFIG_FILE), content);
        QElapsedTimer timer;
        timer.start();
        const SettingsData data = load_config();
        const qint64 elapsed = timer.elapsed();
        // Ten seconds is far more than a linear read needs, so a slow machine passes, yet well
        // below the time of a quadratic one.
        QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
        // The 200,000 numbered members plus "shortcuts"; the load adds no geometry.
        QCOMPARE(data.size(), size_t(200001));
        size_t index = 0;
        for (const auto &[key, value] : data.items()) {
            // Index 0 is "shortcuts", so the member at index n must be m(n-1) with the value n-1,
            // for example m0 with 0 at index 1.
            if (index > 0) {
                QCOMPARE(key, "m" + std::to_string(index - 1));
                QCOMPARE(value.get<qint64>(), qint64(index - 1));
            }
            ++index;
        }
        timer.restart();
        save_config(data);
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }

    // Each save that replaces an unreadable file keeps that one; the older backup goes.
    void backup_is_replaced_next_time()
    {
        const QString file = QString::fromLatin1(CONFIG_FILE);
        write_bytes(file, "first");
        // No load comes before this save, so the save itself has to find out that the file in its
        // way is unreadable. It leaves "first" in the backup, which the second round then
        // replaces.
        save_config(default_settings());
        write_bytes(file, "second");
        save_config(default_settings());
        QCOMPARE(read_bytes(settings_backup_path(file)), QByteArray("second"));
        QCOMPARE(read_bytes(file), QByteArray(DEFAULT_FILE));
    }

#ifdef Q_OS_UNIX
    // Not files: a link to an endless device and a FIFO nobody writes to. Neither is read (the
    // FIFO would block the start-up, the device fill the memory); the save keeps the entry as
    // the backup and writes a regular file.
    void special_files_are_not_read_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
    }
    void special_files_are_not_read()
    {
        QFETCH(QString, kind);
        const QString file = QString::fromLatin1(CONFIG_FILE);
        if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        else
            QCOMPARE(::mkfifo(CONFIG_FILE, 0600), 0);
        QCOMPARE(read_settings_file(file).state, SettingsFileState::Unreadable);
        QVERIFY(load_config() == default_settings());
        // The entry itself has to move aside. Writing through the link would send the settings to
        // the device, and opening the FIFO for writing would wait for a reader.
        save_config(default_settings());
        QCOMPARE(read_bytes(file), QByteArray(DEFAULT_FILE));
        const QFileInfo backup(settings_backup_path(file));
        // The backup must still be the original entry: a link with the same target, or something
        // that exists but is neither a regular file nor a link, as a FIFO is.
        if (kind == QLatin1String("zero"))
            QCOMPARE(backup.symLinkTarget(), QStringLiteral("/dev/zero"));
        else
            QVERIFY(backup.exists() && !backup.isFile() && !backup.isSymLink());
    }

    // A folder that takes no new file (here made so for whoever runs the test: read-only, or
    // immutable for root) with a writable settings file in it: the file is written in place.
    void read_only_folder_with_writable_file_saves()
    {
        const QString folder = QDir::current().filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        const QString file = QDir(folder).filePath(QString::fromLatin1(CONFIG_FILE));
        write_bytes(file, R"({"shortcuts": {"play_pause": "K"}})");
        // Permission bits do not stop root, so for root the folder is locked with the immutable
        // attribute instead.
        const bool root = ::geteuid() == 0;
        if (root) {
            int code = -1;
            QProcess chattr;
            chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), folder});
            // The code stays -1 when chattr cannot be started or does not finish in time, so these
            // cases lead to the skip just as a refusal does.
            if (chattr.waitForFinished(30000))
                code = chattr.exitStatus() == QProcess::NormalExit ? chattr.exitCode() : -1;
            if (code != 0)
                QSKIP("root writes into any folder, and chattr +i is not available here");
        } else {
            // The execute bit has to stay, or the file inside the folder could not be reached at
            // all.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        // A failed check leaves the function early, so the unlocking hangs on a guard. A folder
        // left locked could not be emptied when the temporary directory is removed.
        const auto unlock = qScopeGuard([&] {
            if (root)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
            else
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        // Proves the setup: if a new file could be created here, the save below would not be
        // tested against a locked folder.
        QVERIFY(!QFile(QDir(folder).filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly));

        SettingsData config = load_config_from(file);
        config["geometry"] = "AA==";
        save_config_to(file, config);
        QVERIFY(load_config_from(file) == config);
        // Hidden files are listed too, so a leftover temporary file or a needless backup would
        // show up.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QString::fromLatin1(CONFIG_FILE)});
    }
#endif

    void failing_write_throws_data()
    {
        QTest::addColumn<QString>("target");
        // A folder below a regular file cannot exist, whoever runs the test.
        QTest::newRow("parent is a file") << QStringLiteral("plain_file/shortcuts_config.json");
        QTest::newRow("target is a folder") << QStringLiteral("folder");
    }
    // Both obstacles are set up for each row, though a row uses just one as its target; the checks
    // at the end make sure that the regular file and the folder survive the failed save.
    void failing_write_throws()
    {
        QFETCH(QString, target);
        write_bytes(QStringLiteral("plain_file"), "kept");
        QVERIFY(QDir().mkdir(QStringLiteral("folder")));
        QVERIFY(QFile::exists(QStringLiteral("folder")));
        try {
            save_config_to(target, default_settings());
            QFAIL("no error for an unwritable target");
        } catch (const SettingsWriteError &e) {
            const QString what = QString::fromUtf8(e.what());
            // The message must name the file that could not be written: shortcuts_config.json in
            // the first row, folder in the second.
            QVERIFY2(what.contains(QFileInfo(target).fileName()), e.what());
        }
        QCOMPARE(read_bytes(QStringLiteral("plain_file")), QByteArray("kept"));
        QVERIFY(QFileInfo(QStringLiteral("folder")).isDir());
        // No temporary file is left behind.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("plain_file")});
    }

#ifdef Q_OS_UNIX
    // A write that runs out of room (here: the process's file size limit) leaves the old file
    // whole.
    void interrupted_write_keeps_the_old_file()
    {
        const QByteArray old_content(DEFAULT_FILE);
        write_bytes(QString::fromLatin1(CONFIG_FILE), old_content);
        SettingsData big = default_settings();
        // 64 KiB in one member, far above the 4096 bytes allowed below, so the write is sure to
        // hit the limit.
        big["notes"] = std::string(64 * 1024, 'n');

        // By default this signal ends the process when a write exceeds the limit. Ignored, it lets
        // the write fail with an ordinary error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Lowers the soft limit only. The hard limit stays as it was, so the process may raise the
        // soft one again afterwards.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool threw = false;
        try {
            save_config(big);
        } catch (const SettingsWriteError &) {
            // Just noted here and checked later: a failing check returns at once and would leave
            // the limit and the signal setting in place for the cases that follow.
            threw = true;
        }
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, SIG_DFL);
        QVERIFY(threw);
        QCOMPARE(read_bytes(QString::fromLatin1(CONFIG_FILE)), old_content);
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden),
                 QStringList{QString::fromLatin1(CONFIG_FILE)});
    }
#endif
};

// Runs the tests without creating an application object. The moc output is included after it
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_APPLESS_MAIN(SettingsFileTest)
#include "tst_settings_file.moc"
