#pragma once
// The temporary file an export writes beside its target before the rename into place.
//
// Its name is short (".tt" + six random letters or digits + ".part", 14 bytes), so a target
// whose name the file system takes never fails for the temporary's sake. While an export runs,
// the program holds the file: on Unix-like systems an exclusive lock (flock) on a descriptor that
// the encoder does not inherit, on Windows an open handle that forbids deleting it. The system
// drops the hold when the program ends, even when it is killed, so a file of this naming that
// nobody holds is left over from an export whose program is gone; the next export into the
// folder removes it. The lock belongs to the open file, not to a process id, so a reused id
// never makes a live export's file look stale.
#include <QString>
#include <memory>

class ExportTempFile
{
public:
    ExportTempFile();
    // Releases the hold; the file itself stays (the job removes or renames it).
    ~ExportTempFile();
    ExportTempFile(const ExportTempFile &) = delete;
    ExportTempFile &operator=(const ExportTempFile &) = delete;

    // Creates a new empty file in folder and holds it. On failure returns false and sets
    // *reason to the system's reason.
    bool create(const QString &folder, QString *reason);
    QString path() const { return file_path; }
    // Gives up the hold before the file is renamed, where the system would refuse to rename a
    // held file (Windows); elsewhere the hold lasts until the rename is done.
    void release_for_rename();
    void release();

    // Whether name is of the temporary files' naming.
    static bool is_temporary_name(const QString &name);
    // Removes the files of this naming in folder that no running export holds; returns how many.
    static int remove_stale(const QString &folder);

private:
    struct Hold;
    std::unique_ptr<Hold> hold;
    QString file_path;
};

// Whether the target's own name is longer than its folder's file system takes (bytes on Unix-like
// systems, UTF-16 units on Windows); such a target can never be written.
bool file_name_too_long(const QString &target);
// The user's message for such a target.
QString file_name_too_long_message(const QString &target);
