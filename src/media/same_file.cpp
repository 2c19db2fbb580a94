/*
 * Decides whether two paths lead to one file in two stages. Both paths are first resolved to
 * canonical form and compared as text, which settles the plain cases without asking for a file
 * identity. Paths that still differ go to same_identity, which has one body for Windows and one
 * for the other platforms. A failed lookup at either stage counts as "not the same".
 */
#include "media/same_file.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_WIN

// A file index is unique only within its volume, so all three numbers must match before two files
// count as one.
struct FileIdentity
{
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
};

// Fills identity only on success; on false it is left as it was.
bool identity_of(const QString &path, FileIdentity *identity)
{
    const std::wstring native = QFileInfo(path).absoluteFilePath().toStdWString();
    // FILE_FLAG_BACKUP_SEMANTICS opens folders too; no access right is needed for the query.
    HANDLE handle = CreateFileW(native.c_str(),
                                0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    // Closed before the result is checked, so a failed query does not leak the handle.
    CloseHandle(handle);
    if (!ok)
        return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index_high = info.nFileIndexHigh;
    identity->index_low = info.nFileIndexLow;
    return true;
}

bool same_identity(const QString &first, const QString &second)
{
    FileIdentity a, b;
    // The && order matters: the numbers are compared only once both lookups have filled them.
    return identity_of(first, &a) && identity_of(second, &b) && a.volume == b.volume
           && a.index_high == b.index_high && a.index_low == b.index_low;
}

#else

bool same_identity(const QString &first, const QString &second)
{
    struct stat a = {}, b = {};
    // stat follows symbolic links: a link to the source has the source's identity.
    return ::stat(QFile::encodeName(first).constData(), &a) == 0
           && ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

#endif

} // namespace

bool is_same_file(const QString &first, const QString &second)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
    const QString first_resolved = QFileInfo(first).canonicalFilePath();
    const QString second_resolved = QFileInfo(second).canonicalFilePath();
    // canonicalFilePath is empty for a missing file, which cannot be the source.
    if (first_resolved.isEmpty() || second_resolved.isEmpty())
        return false;
    if (first_resolved == second_resolved)
        return true;
    // Two hard links to one file have different canonical paths, so only the identity can match
    // them.
    return same_identity(first_resolved, second_resolved);
}

QString same_file_message()
{
    return QStringLiteral("불러온 원본 영상과 같은 파일에는 저장할 수 없습니다. "
                          "다른 이름이나 다른 폴더를 선택해 주세요.");
}
