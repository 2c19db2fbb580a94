/*
 * Creates short-named temporary files, keeps them marked as in use, and clears away the ones
 * nobody holds. On Unix-like systems create() and remove_stale() follow one protocol: each locks
 * the open file without waiting and then checks that the name still leads to it, so two programs
 * working in the same folder never both take a file as theirs. On Windows the open handle alone
 * does this work. The last two functions judge a target's name before anything is written and word
 * the message for the user.
 */
#include "media/export_temp_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char NAME_PREFIX[] = ".tt";
constexpr char NAME_SUFFIX[] = ".part";
// Must agree with the {6} in is_temporary_name; otherwise remove_stale would pass over the files
// made here.
constexpr int RANDOM_LENGTH = 6;
constexpr int MAX_ATTEMPTS = 20;

QString random_name()
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QString::fromLatin1(NAME_PREFIX);
    for (int i = 0; i < RANDOM_LENGTH; ++i)
        name += QLatin1Char(LETTERS[QRandomGenerator::global()->bounded(int(sizeof LETTERS - 1))]);
    return name + QLatin1String(NAME_SUFFIX);
}

#ifndef Q_OS_WIN
QString system_reason(int error_number)
{
    return QString::fromLocal8Bit(std::strerror(error_number));
}

// Whether path still names the file open on fd.
bool names_open_file(const QByteArray &path, int fd)
{
    // Device and inode together identify a file. lstat does not follow a link, so a symbolic link
    // put in the file's place does not count as the file.
    struct stat by_path = {}, by_fd = {};
    return ::lstat(path.constData(), &by_path) == 0 && ::fstat(fd, &by_fd) == 0
           && by_path.st_dev == by_fd.st_dev && by_path.st_ino == by_fd.st_ino;
}
#endif

} // namespace

#ifdef Q_OS_WIN
struct ExportTempFile::Hold
{
    QFile file;
};
#else
// Owns the descriptor that carries the lock; closing it drops the lock but leaves the file on
// disk.
struct ExportTempFile::Hold
{
    int fd = -1;
    ~Hold()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
#endif

ExportTempFile::ExportTempFile() = default;

// Defined here, where Hold is a complete type, because the unique_ptr must be able to delete it.
ExportTempFile::~ExportTempFile() = default;

bool ExportTempFile::is_temporary_name(const QString &name)
{
    static const QRegularExpression PATTERN(QStringLiteral("^\\.tt[a-z0-9]{6}\\.part$"));
    return PATTERN.match(name).hasMatch();
}

bool ExportTempFile::create(const QString &folder, QString *reason)
{
    // A second call lets go of the earlier file without removing it, so its path must have been
    // dealt with before.
    release();
    file_path.clear();
    const QDir dir(folder);
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        const QString candidate = dir.filePath(random_name());
#ifdef Q_OS_WIN
        auto held = std::make_unique<Hold>();
        held->file.setFileName(candidate);
        // NewOnly refuses an existing file. The check below then tells a name clash, which is
        // worth another try, from a real error such as a missing folder.
        if (!held->file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(candidate))
                continue; // a name clash
            if (reason)
                *reason = held->file.errorString();
            return false;
        }
        hold = std::move(held);
        file_path = candidate;
        return true;
#else
        const QByteArray native = QFile::encodeName(candidate);
        // O_EXCL makes creation fail if the name exists, so no other file is overwritten.
        // O_CLOEXEC keeps the descriptor, and with it the lock, out of a started encoder.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (reason)
                *reason = system_reason(errno);
            return false;
        }
        auto held = std::make_unique<Hold>();
        held->fd = fd;
        // Another export's clean-up may have taken the fresh, not yet locked file for a stale
        // one: then the lock fails or the name no longer leads to it, and another name is tried.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !names_open_file(native, fd))
            continue;
        hold = std::move(held);
        file_path = candidate;
        return true;
#endif
    }
    if (reason)
        *reason = QStringLiteral("no free temporary name");
    return false;
}

// Outside Windows this does nothing: the lock stays, so a clean-up running during the rename still
// finds the file in use.
void ExportTempFile::release_for_rename()
{
#ifdef Q_OS_WIN
    release();
#endif
}

void ExportTempFile::release()
{
    hold.reset();
}

int ExportTempFile::remove_stale(const QString &folder)
{
    int removed = 0;
    const QDir dir(folder);
    // The wildcard is only a coarse filter, and the exact pattern decides below. Hidden is needed
    // because the names begin with a dot.
    const QStringList names
        = dir.entryList({QStringLiteral(".tt*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!is_temporary_name(name))
            continue;
        const QString path = dir.filePath(name);
#ifdef Q_OS_WIN
        // A running export's file is open without leave to delete it.
        if (QFile::remove(path))
            ++removed;
#else
        const QByteArray native = QFile::encodeName(path);
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a pipe
        // of this name.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info = {};
        // The order matters: the lock shows that no export holds the file, and only then does the
        // name check show that unlink will hit this very file. The lock is kept until close, after
        // the unlink.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && names_open_file(native, fd) && ::unlink(native.constData()) == 0)
            ++removed;
        ::close(fd);
#endif
    }
    return removed;
}

bool file_name_too_long(const QString &target)
{
    const QFileInfo info(target);
#ifdef Q_OS_WIN
    return info.fileName().size() > 255;
#else
    // The limit counts bytes, not characters: 100 Korean syllables take 300 bytes in UTF-8 and
    // exceed a limit of 255. pathconf gives -1 on an error or when there is no fixed limit, and
    // 255 is then used.
    long limit = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = 255;
    return QFile::encodeName(info.fileName()).size() > limit;
#endif
}

QString file_name_too_long_message(const QString &target)
{
    return QStringLiteral("파일 이름이 너무 깁니다: %1\n더 짧은 이름으로 다시 저장해 주세요.")
        .arg(QDir::toNativeSeparators(target));
}
