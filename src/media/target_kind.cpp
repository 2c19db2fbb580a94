/*
 * Sorts a save target by what is on disk at its path and turns each refused kind into a message.
 * An empty result means the export may go on. Nothing is opened or created, so the answer holds
 * only for the moment of the call.
 */
#include "media/target_kind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

QString refused(const QString &target, const QString &what)
{
    // Both values go into one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    return QStringLiteral("%1은(는) %2여서 영상을 저장할 수 없습니다. 아무것도 쓰지 않았습니다. "
                          "일반 파일 이름을 골라 주세요.")
        .arg(QDir::toNativeSeparators(target), what);
}

} // namespace

QString target_kind_problem(const QString &target)
{
    if (target.isEmpty())
        return QStringLiteral("저장할 파일 이름이 없습니다.");
#ifdef Q_OS_WIN
    const QFileInfo info(target);
    if (!info.exists() || info.isFile())
        return {};
    return refused(target, info.isDir() ? QStringLiteral("폴더") : QStringLiteral("특수 파일"));
#else
    struct stat status = {};
    // stat follows symbolic links: a link to a regular file is replaced like the file, a
    // dangling one names a new file.
    if (::stat(QFile::encodeName(target).constData(), &status) != 0)
        return {};
    // The mode also holds permission bits; the mask drops them, so octal 100644 becomes 100000,
    // which is S_IFREG.
    const mode_t type = status.st_mode & S_IFMT;
    switch (type) {
    case S_IFREG:
        return {};
    case S_IFDIR:
        return refused(target, QStringLiteral("폴더"));
    case S_IFIFO:
        return refused(target, QStringLiteral("파이프(FIFO)"));
    case S_IFCHR:
    case S_IFBLK:
        return refused(target, QStringLiteral("장치 파일"));
    case S_IFSOCK:
        return refused(target, QStringLiteral("소켓"));
    default:
        return refused(target, QStringLiteral("일반 파일이 아닌 것"));
    }
#endif
}
