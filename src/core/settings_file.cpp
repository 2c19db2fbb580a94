/*
 * Loads the settings JSON from disk and saves it back, with a reader and a writer of its own
 * around the library's data type. Loading goes from read_settings_file() through the size-limited
 * file read and SettingsParser to the filling in of missing shortcuts; a failure on the way yields
 * the default settings together with a reason. Saving turns the data into text first, then sets an
 * unreadable old file aside, and only then replaces the file. Reader and writer both walk nested
 * containers with an explicit stack instead of recursion, so deep nesting does not use up the call
 * stack.
 */
#include "core/settings_file.h"

#include "core/action_table.h"
#include "core/key_sequence_text.h"
#include "core/korean_particle.h"
#include "core/log.h"
#include "core/shortcut_clash.h"
#include "core/user_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using ObjectData = SettingsData::object_t;
using ArrayData = SettingsData::array_t;

// --- reading ---

// Lone surrogates from "\ud800"-style escapes are held in the text as their three-byte
// generalised UTF-8 form (ED A0 80 ... ED BF BF). Real UTF-8 never holds these bytes (the reader
// refuses them in the file), so the writer can tell them apart and writes the escape back.
void append_code_point(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // U+00E9 gives 0xc0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        out += char(0xc0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        // Lone surrogates take this branch as well, since nothing here refuses them; that is how
        // their three-byte form gets into the text.
        out += char(0xe0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3f));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

// Decodes one UTF-8 sequence at p (p < end). With allow_surrogates the generalised form of a
// surrogate is accepted too. Returns the length, or 0 for a byte sequence that is not UTF-8.
int decode_utf8(const unsigned char *p,
                const unsigned char *end,
                bool allow_surrogates,
                uint32_t *cp)
{
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    }
    int length;
    uint32_t value;
    uint32_t minimum;
    // The lead byte fixes the length, the payload bits it contributes and the smallest value that
    // needs that length. A stray continuation byte (0x80 to 0xbf) matches none of the patterns and
    // is refused.
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        value = lead & 0x1f;
        minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        value = lead & 0x0f;
        minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads the continuation bytes without looking at end again.
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3f);
    }
    // The minimum refuses overlong forms: C0 AF decodes to 0x2f, which is below 0x80 and belongs
    // in one byte.
    if (value < minimum || value > 0x10ffff)
        return 0;
    if (value >= 0xd800 && value <= 0xdfff && !allow_surrogates)
        return 0;
    *cp = value;
    return length;
}

// Works directly on the caller's bytes through raw pointers, so these must stay alive until
// parse() returns. An instance serves for one parse, as pos is never set back to the start. Errors
// leave as exceptions, and the partly built value is dropped with them.
class SettingsParser
{
public:
    SettingsParser(const char *begin, const char *end)
        : pos(reinterpret_cast<const unsigned char *>(begin))
        , stop(reinterpret_cast<const unsigned char *>(end))
    {}

    // Each round fills one slot and then looks for the next. For {"a": [1, 2]} the object is
    // opened and the slot moves to member a, the array is opened there, 1 fills its first item,
    // the comma supplies a second slot for 2, and the two closing brackets empty the stack, which
    // ends the loop.
    SettingsData parse()
    {
        // A byte order mark before the text is allowed, as the usual JSON readers do.
        if (stop - pos >= 3 && pos[0] == 0xef && pos[1] == 0xbb && pos[2] == 0xbf)
            pos += 3;
        SettingsData root;
        SettingsData *slot = &root; // where the next value goes
        for (;;) {
            skip_space();
            const int c = peek();
            if (c == '{' || c == '[') {
                // Tested before the push, so at most MAX_SETTINGS_DEPTH containers are ever open
                // at once.
                if (int(stack.size()) >= MAX_SETTINGS_DEPTH)
                    fail("nested deeper than the limit");
                ++pos;
                *slot = c == '{' ? SettingsData::object() : SettingsData::array();
                // The stored pointer stays valid while the container is open: a parent only grows
                // in next_slot(), when it is the innermost container again and the frames of its
                // children are gone.
                stack.push_back({slot, {}});
                skip_space();
                // A closing bracket without a value before it is accepted only here, right after
                // the opening one. After a comma a value or name must follow, so [1,] fails.
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++pos;
                    stack.pop_back();
                } else {
                    // For an object this also consumes the member name and the colon, leaving pos
                    // before the value, apart from spaces.
                    slot = next_slot();
                    continue;
                }
            } else {
                *slot = scalar();
            }
            // After a complete value: close containers until one takes another value.
            bool more = false;
            while (!stack.empty()) {
                skip_space();
                Frame &top = stack.back();
                // At the end of the text take() gives -1, which matches neither a comma nor a
                // bracket, so an unclosed container fails below.
                const int next = take();
                if (next == ',') {
                    skip_space();
                    slot = next_slot();
                    more = true;
                    break;
                }
                // The bracket has to fit the kind of container, so [1} is refused.
                if (next != (top.value->is_object() ? '}' : ']'))
                    fail("expected ',' or the end of the container");
                stack.pop_back();
            }
            if (more)
                continue;
            skip_space();
            // Exactly one root value is allowed, with nothing but white space after it.
            if (pos != stop)
                fail("text after the value");
            return root;
        }
    }

private:
    struct Frame
    {
        SettingsData *value;
        // Maps a name to its position in the object, so finding a repeated name needs no search
        // through all members. Positions stay right when the object's storage moves as it grows;
        // pointers would not.
        std::unordered_map<std::string, size_t> member_index; // objects only
    };

    // The text given here ends up as the problem in SettingsFileRead, by way of the catch in
    // read_settings_file().
    [[noreturn]] void fail(const char *what) const { throw std::runtime_error(what); }

    // Bytes are unsigned, 0 to 255, so -1 for the end cannot be confused with a byte of the text.
    int peek() const { return pos < stop ? *pos : -1; }
    int take() { return pos < stop ? *pos++ : -1; }

    void skip_space()
    {
        while (pos < stop && (*pos == ' ' || *pos == '\t' || *pos == '\n' || *pos == '\r'))
            ++pos;
    }

    // The place for the next item of the innermost container (for an object, after its name).
    SettingsData *next_slot()
    {
        Frame &top = stack.back();
        if (top.value->is_array()) {
            ArrayData &array = *top.value->get_ptr<ArrayData *>();
            array.emplace_back();
            return &array.back();
        }
        if (peek() != '"')
            fail("expected a member name");
        std::string name = string_text();
        skip_space();
        if (take() != ':')
            fail("expected ':'");
        ObjectData &object = *top.value->get_ptr<ObjectData *>();
        const auto found = top.member_index.find(name);
        // {"a": 1, "b": 2, "a": 3} thus becomes a = 3 followed by b = 2.
        if (found != top.member_index.end()) {
            // A repeated name keeps its first place and takes the later value.
            SettingsData &member = (object.begin() + std::ptrdiff_t(found->second))->second;
            member = nullptr;
            return &member;
        }
        // Has to run before the append: size() is then the position the new member will get, and
        // name has not been moved from yet.
        top.member_index.emplace(name, object.size());
        // Appended directly: the map's own insert searches every member first.
        object.ObjectData::Container::emplace_back(std::move(name), nullptr);
        return &object.back().second;
    }

    SettingsData scalar()
    {
        const int c = peek();
        if (c == '"')
            return string_text();
        if (c == '-' || (c >= '0' && c <= '9'))
            return number();
        if (literal("true"))
            return true;
        if (literal("false"))
            return false;
        if (literal("null"))
            return nullptr;
        fail(c < 0 ? "unexpected end" : "unexpected character");
    }

    // Compares only the word's own length and moves pos only on a match. In "truex" the x is left
    // over, and parse() refuses it as text that does not belong there.
    bool literal(const char *word)
    {
        const size_t length = std::strlen(word);
        if (size_t(stop - pos) < length || std::memcmp(pos, word, length) != 0)
            return false;
        pos += length;
        return true;
    }

    static bool digit(int c) { return c >= '0' && c <= '9'; }

    // Checks the JSON number grammar by hand and only then passes the exact span to the library.
    SettingsData number()
    {
        const unsigned char *start = pos;
        if (peek() == '-')
            ++pos;
        // A leading zero stands alone: in 01 the number ends after the 0, and the 1 is refused by
        // parse().
        if (peek() == '0') {
            ++pos;
        } else if (digit(peek())) {
            while (digit(peek()))
                ++pos;
        } else {
            fail("bad number");
        }
        if (peek() == '.') {
            ++pos;
            // At least one digit must follow the point, so "1." is refused; the exponent below has
            // the same rule.
            if (!digit(peek()))
                fail("bad number");
            while (digit(peek()))
                ++pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos;
            if (peek() == '+' || peek() == '-')
                ++pos;
            if (!digit(peek()))
                fail("bad number");
            while (digit(peek()))
                ++pos;
        }
        // The library reads the checked number text as it always has: integers that fit as
        // integers, the rest as floating point.
        return SettingsData::parse(reinterpret_cast<const char *>(start),
                                   reinterpret_cast<const char *>(pos));
    }

    // Expects pos just after the u and consumes four hex digits of either case: 00e9 gives 0xe9.
    uint32_t hex4()
    {
        if (stop - pos < 4)
            fail("short \\u escape");
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = *pos++;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= uint32_t(c - 'A' + 10);
            else
                fail("bad \\u escape");
        }
        return value;
    }

    // Callers must have seen the opening quote at pos, as it is skipped unchecked. The result
    // holds the decoded text as UTF-8, apart from lone surrogates.
    std::string string_text()
    {
        ++pos; // the opening quote
        std::string out;
        for (;;) {
            if (pos >= stop)
                fail("unterminated string");
            const unsigned char c = *pos;
            if (c == '"') {
                ++pos;
                return out;
            }
            // JSON wants control characters written as escapes, so a raw line break or tab inside
            // a string is an error.
            if (c < 0x20)
                fail("control character in a string");
            if (c == '\\') {
                ++pos;
                // If the text ends after the backslash this is -1, which lands in the default
                // case.
                const int e = take();
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += char(e);
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t unit = hex4();
                    if (unit >= 0xd800 && unit <= 0xdbff && stop - pos >= 6 && pos[0] == '\\'
                        && pos[1] == 'u') {
                        const unsigned char *saved = pos;
                        pos += 2;
                        const uint32_t low = hex4();
                        if (low >= 0xdc00 && low <= 0xdfff)
                            unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                        else
                            pos = saved; // a lone high surrogate; the next escape stands alone
                    }
                    append_code_point(out, unit);
                    break;
                }
                default:
                    fail("bad escape");
                }
                continue;
            }
            // Plain characters, ASCII included, are checked one sequence at a time and copied byte
            // for byte.
            uint32_t cp = 0;
            const int length = decode_utf8(pos, stop, false, &cp);
            if (length == 0)
                fail("not UTF-8");
            out.append(reinterpret_cast<const char *>(pos), size_t(length));
            pos += length;
        }
    }

    // Next byte to read; it never passes stop, because each step forward is preceded by a check of
    // what remains.
    const unsigned char *pos;
    const unsigned char *stop;
    // The open containers, outermost first; empty once the root value is complete.
    std::vector<Frame> stack;
};

// --- writing ---

void append_unit(std::string &out, uint32_t unit)
{
    static const char HEX[] = "0123456789abcdef";
    out += "\\u";
    out += HEX[(unit >> 12) & 0xf];
    out += HEX[(unit >> 8) & 0xf];
    out += HEX[(unit >> 4) & 0xf];
    out += HEX[unit & 0xf];
}

// Produces pure ASCII: anything outside the printable range goes out as an escape, so the file's
// text does not depend on an encoding.
void append_escaped_string(std::string &out, const std::string &text)
{
    out += '"';
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        uint32_t cp = 0;
        int length = decode_utf8(p, end, true, &cp);
        if (length == 0) {
            // Bytes that are not UTF-8 (only possible for data built in code) become U+FFFD.
            cp = 0xfffd;
            // Steps over a single byte, so decoding resumes at the very next one. A three-byte
            // sequence cut off after two bytes therefore gives two replacement characters.
            length = 1;
        }
        p += length;
        // The continue statements go to the next character of the while loop, past the general
        // output below the switch.
        switch (cp) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\f':
            out += "\\f";
            continue;
        default:
            break;
        }
        // 0x7f is a control character too and is left to the escape branch.
        if (cp >= 0x20 && cp < 0x7f) {
            out += char(cp);
        } else if (cp >= 0x10000) {
            // The reverse of the joining in string_text(): 0x1f600 less 0x10000 is 0xf600, whose
            // upper bits 0x3d give d83d and whose lower ten bits 0x200 give de00.
            append_unit(out, 0xd800 + ((cp - 0x10000) >> 10));
            append_unit(out, 0xdc00 + ((cp - 0x10000) & 0x3ff));
        } else {
            // Lone surrogates come out here as the same escape they were read from.
            append_unit(out, cp);
        }
    }
    out += '"';
}

// Strings do not go through the library's dump(), which by default throws on text that is not
// valid UTF-8, and the held form of a lone surrogate is not.
void append_scalar(std::string &out, const SettingsData &value)
{
    switch (value.type()) {
    case SettingsData::value_t::string:
        append_escaped_string(out, value.get_ref<const std::string &>());
        return;
    case SettingsData::value_t::boolean:
    case SettingsData::value_t::number_integer:
    case SettingsData::value_t::number_unsigned:
    case SettingsData::value_t::number_float:
        // The library's own number form: shortest round-trip text; NaN and infinities as null.
        out += value.dump();
        return;
    default:
        out += "null";
        return;
    }
}

// Writes value with an explicit stack of the containers being written.
void append_value(std::string &out, const SettingsData &value)
{
    struct Open
    {
        const SettingsData *container;
        size_t next; // index of the next item or member
    };
    std::vector<Open> open;
    const SettingsData *current = &value;
    // Each round writes one scalar or opens one container, then finds what comes next. The result
    // is a single line such as {"a": [1, 2]}, with no line break at the end.
    for (;;) {
        if (current->is_object() || current->is_array()) {
            out += current->is_object() ? '{' : '[';
            open.push_back({current, 0});
        } else {
            append_scalar(out, *current);
        }
        // Null means that the next value is still to be found. The inner loop closes finished
        // containers until one has another item or none is left open.
        current = nullptr;
        while (!open.empty() && !current) {
            Open &top = open.back();
            if (top.container->is_object()) {
                const ObjectData &object = *top.container->get_ptr<const ObjectData *>();
                if (top.next < object.size()) {
                    if (top.next > 0)
                        out += ", ";
                    // The index moves on before the member is written, so the container continues
                    // at the right place later. The reference top must not be used after the next
                    // push_back, which can move the stack's storage.
                    const auto &member = *(object.begin() + std::ptrdiff_t(top.next++));
                    append_escaped_string(out, member.first);
                    out += ": ";
                    current = &member.second;
                } else {
                    out += '}';
                    open.pop_back();
                }
            } else {
                const ArrayData &array = *top.container->get_ptr<const ArrayData *>();
                if (top.next < array.size()) {
                    if (top.next > 0)
                        out += ", ";
                    current = &array[top.next++];
                } else {
                    out += ']';
                    open.pop_back();
                }
            }
        }
        // Nothing is open and nothing is pending, so the root value is complete; a scalar root
        // ends here in the first round.
        if (!current)
            return;
    }
}

// Reads at most limit + 1 bytes of a regular file; false (with the reason) for anything else.
bool read_regular_file(const QString &path, qint64 limit, QByteArray *bytes, std::string *problem)
{
#ifdef Q_OS_UNIX
    // Opened without waiting (a FIFO would block the start-up) and checked on the open file.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *problem = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // Testing the descriptor and not the path makes sure that the file tested is the file read.
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *problem = "not a regular file";
        return false;
    }
    QFile file;
    // AutoCloseHandle hands the descriptor over to the QFile, which closes it when it goes out of
    // scope, so the successful path has no close() of its own.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *problem = "cannot open: " + file.errorString().toStdString();
        return false;
    }
#else
    if (!QFileInfo(path).isFile()) {
        *problem = "not a regular file";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = "cannot open: " + file.errorString().toStdString();
        return false;
    }
#endif
    *bytes = file.read(limit + 1);
    // An empty result from read() can mean an empty file or a failure; only error() tells them
    // apart.
    if (file.error() != QFileDevice::NoError) {
        *problem = "cannot read: " + file.errorString().toStdString();
        return false;
    }
    return true;
}

// Gives the absolute path with the platform's separators, for the messages carried by
// SettingsWriteError.
QString shown_path(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

void write_in_place(const QString &path, const std::string &text)
{
    // Truncate empties the existing file at once, unlike the QSaveFile route, so save_config_to()
    // comes here only when the folder is not writable.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw SettingsWriteError(shown_path(path), file.errorString());
    // QFile buffers its output, so an error such as a full disk may show only at the flush; both
    // results are needed.
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush())
        throw SettingsWriteError(shown_path(path), file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw SettingsWriteError(shown_path(path), file.errorString());
}

// Before a save replaces a file that could not be read, the file is renamed to the backup name
// (an older backup goes), so whatever it held stays on disk. Throws SettingsWriteError when the
// file cannot be kept: then it is not replaced either.
void keep_unreadable_file(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    if (info.isDir())
        return; // the save fails on it anyway and moves nothing
    // Uses the same reader as loading, so both agree on what unreadable means. That covers more
    // than broken JSON: a file above the size limit or one whose shortcuts are not an object
    // counts as well.
    const SettingsFileRead found = read_settings_file(path);
    if (found.state != SettingsFileState::Unreadable)
        return;
    const QString backup = settings_backup_path(path);
    // The order matters: a folder under the backup name is left alone, an older backup is removed
    // because QFile::rename() does not overwrite, and only then is the file moved. The first step
    // that fails stops the chain.
    if (QFileInfo(backup).isDir() || (QFileInfo::exists(backup) && !QFile::remove(backup))
        || !QFile::rename(path, backup)) {
        applog::error(QStringLiteral("Could not keep the unreadable settings file %1 as %2; "
                                     "it is not replaced")
                          .arg(path, backup));
        throw SettingsWriteError(
            shown_path(path),
            QStringLiteral("읽을 수 없는 기존 설정 파일을 %1%2 보관하지 "
                           "못했습니다")
                .arg(shown_path(backup), particle_for(shown_path(backup), Particle::EuroRo)));
    }
    applog::warning(QStringLiteral("The settings file %1 could not be read (%2); kept it as %3")
                        .arg(path, QString::fromStdString(found.problem), backup));
}

// Actions the file does not name yet (it was written by an older version) get their default
// keys, unless the file already gives those keys, or keys that start them or that they start,
// to another action: that action would go silent beside the new one, so the newcomer is left
// unbound and the user's own binding keeps working.
void add_missing_actions(SettingsData &shortcuts)
{
    QList<ActionBinding> bound;
    for (const auto &[key, value] : shortcuts.items()) {
        // A value that is not a string claims no keys here, yet its action still counts as named
        // below and gets no default.
        if (value.is_string())
            bound.append(
                {QString::fromStdString(key),
                 key_sequence_from_text(QString::fromStdString(value.get<std::string>()))});
    }
    // Each default that is accepted joins bound, so later actions of the table are also checked
    // against the newcomers before them.
    for (const ShortcutAction &action : ACTION_TABLE) {
        if (shortcuts.contains(action.key))
            continue;
        const QString key = QString::fromLatin1(action.key);
        QList<ActionBinding> with_default = bound;
        with_default.append(
            {key, key_sequence_from_text(QString::fromLatin1(action.default_keys))});
        // Only a clash that involves the new action counts. Clashes among the user's own bindings
        // may be reported too, but they do not keep the newcomer from its keys.
        if (clashing_actions(shortcut_clashes(with_default)).contains(key)) {
            // The member is stored although the action has no keys. Once the settings are saved
            // the file names the action, so the next load leaves it as it is.
            shortcuts[action.key] = "";
            applog::info(QStringLiteral("The new action %1 is left unbound: the settings file "
                                        "already uses its default keys %2")
                             .arg(key, QString::fromLatin1(action.default_keys)));
            continue;
        }
        shortcuts[action.key] = action.default_keys;
        bound = with_default;
    }
}

} // namespace

SettingsData default_shortcuts()
{
    SettingsData shortcuts = SettingsData::object();
    for (const ShortcutAction &action : ACTION_TABLE)
        shortcuts[action.key] = action.default_keys;
    return shortcuts;
}

// Built during static initialisation, whose order across source files is not fixed, so
// initialisers of globals elsewhere must not rely on it. The functions here call
// default_shortcuts() instead.
const SettingsData DEFAULT_SHORTCUTS = default_shortcuts();

SettingsData default_settings()
{
    SettingsData defaults = SettingsData::object();
    defaults["shortcuts"] = default_shortcuts();
    defaults["geometry"] = nullptr;
    return defaults;
}

SettingsData load_config()
{
    return load_config_from(config_load_path());
}

// The text is the range from begin up to but not including end and needs no terminating null.
// Throws at the first error and never returns part of a value.
SettingsData parse_settings_text(const char *begin, const char *end)
{
    return SettingsParser(begin, end).parse();
}

// Puts the defaults into the result first and replaces them only at the very end, so every early
// return hands back usable settings. A path where nothing exists keeps the initial state and no
// problem text.
SettingsFileRead read_settings_file(const QString &path)
{
    SettingsFileRead result;
    result.data = default_settings();
    if (!QFileInfo::exists(path))
        return result;
    // Set before any check, so each failure below only has to fill in its reason.
    result.state = SettingsFileState::Unreadable;
    QByteArray bytes;
    if (!read_regular_file(path, MAX_SETTINGS_FILE_BYTES, &bytes, &result.problem))
        return result;
    // The reader was asked for one byte more than the limit, so a longer file shows itself without
    // being read whole. A file of exactly the limit is accepted.
    if (bytes.size() > MAX_SETTINGS_FILE_BYTES) {
        result.problem = "larger than the limit";
        return result;
    }
    SettingsData data;
    try {
        // The library can throw too, for example on a number like 1e999 that fits no double, so
        // the catch takes every std::exception and not just those from fail().
        data = parse_settings_text(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const std::exception &e) {
        result.problem = e.what();
        return result;
    }
    // A text such as [1] is valid JSON but has no members to look up.
    if (!data.is_object()) {
        result.problem = "not a JSON object";
        return result;
    }
    const auto found = data.find("shortcuts");
    // A file without shortcuts is still a good file and gets the whole default set, whereas
    // shortcuts of the wrong kind make it unreadable. Other members are kept as read, so they are
    // still there at the next save.
    if (found == data.end()) {
        data["shortcuts"] = default_shortcuts();
    } else {
        SettingsData &shortcuts = *found;
        if (!shortcuts.is_object()) {
            result.problem = "\"shortcuts\" is not an object";
            return result;
        }
        add_missing_actions(shortcuts);
    }
    result.state = SettingsFileState::Read;
    result.data = std::move(data);
    return result;
}

// Drops the state and the reason: a caller that must tell a missing file from an unreadable one
// needs read_settings_file().
SettingsData load_config_from(const QString &path)
{
    return read_settings_file(path).data;
}

QString settings_backup_path(const QString &path)
{
    return path + QStringLiteral(".bak");
}

std::string serialize_settings(const SettingsData &config_data)
{
    std::string out;
    append_value(out, config_data);
    return out;
}

void save_config(const SettingsData &config_data)
{
    save_config_to(config_file_path(), config_data);
}

void save_config_to(const QString &path, const SettingsData &config_data)
{
    // Done before the disk is touched, so an exception while building the text leaves the old file
    // where it was.
    const std::string text = serialize_settings(config_data);
    keep_unreadable_file(path);
    // The atomic save puts a new file beside the old one; a folder that takes no new file but
    // holds a writable settings file gets it written in place. (QSaveFile's own fallback covers
    // only a folder without write permission, not one that refuses for other reasons, such as
    // an immutable folder.)
    const QFileInfo info(path);
    // Looked up after keep_unreadable_file(), so a file that was just renamed away no longer
    // counts as existing and the save takes the atomic route.
    if (info.isFile() && info.isWritable() && !QFileInfo(info.absolutePath()).isWritable()) {
        write_in_place(path, text);
        return;
    }
    // Writes to a temporary file that replaces the old one only in commit(). On any throw before
    // that the old settings stay as they were.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SettingsWriteError(shown_path(path), file.errorString());
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        // Fetched before the cancel, so the message is the one that belongs to the failed write.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw SettingsWriteError(shown_path(path), reason);
    }
    if (!file.commit())
        throw SettingsWriteError(shown_path(path), file.errorString());
}

// Never fails: settings without a usable shortcuts object give an empty map, for which
// store_shortcuts() would then write the defaults.
ShortcutMap shortcuts_from_settings(const SettingsData &config_data)
{
    ShortcutMap map;
    if (!config_data.is_object())
        return map;
    const auto it = config_data.find("shortcuts");
    if (it == config_data.end() || !it->is_object())
        return map;
    for (const auto &[key, value] : it->items()) {
        // A value that is not a string keeps its key with a null QString. The action thus stays
        // unbound, and store_shortcuts() does not give it the default keys as it does for a
        // missing key.
        map.insert(QString::fromStdString(key),
                   value.is_string() ? QString::fromStdString(value.get<std::string>())
                                     : QString());
    }
    return map;
}

// Rebuilds the member from ACTION_TABLE, so names that the table does not have are dropped and
// actions absent from the map get their default keys. config_data must be an object or null, since
// the library's operator[] throws on other kinds.
void store_shortcuts(SettingsData &config_data, const ShortcutMap &shortcut_map)
{
    SettingsData shortcuts = SettingsData::object();
    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString key = QString::fromLatin1(action.key);
        const auto found = shortcut_map.constFind(key);
        shortcuts[action.key]
            = (found != shortcut_map.constEnd() ? *found : QString::fromLatin1(action.default_keys))
                  .toStdString();
    }
    config_data["shortcuts"] = shortcuts;
}

bool fast_export_enabled(const SettingsData &config_data)
{
    if (!config_data.is_object())
        return true;
    const auto it = config_data.find(FAST_EXPORT_MEMBER);
    // Only a stored boolean false turns it off; a missing member, or one such as 0 or "false",
    // leaves it on.
    return it == config_data.end() || !it->is_boolean() || it->get<bool>();
}

void store_fast_export(SettingsData &config_data, bool enabled)
{
    // Adds the member or overwrites it, whatever kind of value it held, with the same condition on
    // config_data as store_shortcuts().
    config_data[FAST_EXPORT_MEMBER] = enabled;
}
