#include "media/encoder_process_guard.h"

#include <QProcess>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

#ifdef Q_OS_WIN
namespace {

// One job for every encoder of the run, made on first use and never closed by the program.
HANDLE program_job()
{
    static const HANDLE job = [] {
        HANDLE handle = CreateJobObjectW(nullptr, nullptr);
        if (!handle)
            return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(
                handle, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(handle);
            return HANDLE(nullptr);
        }
        return handle;
    }();
    return job;
}

} // namespace
#endif

void tie_to_program_before_start(QProcess *process)
{
#if defined(Q_OS_LINUX)
    const pid_t program = ::getpid();
    process->setChildProcessModifier([program] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have died before the request took hold; then nobody would send it.
        if (::getppid() != program)
            ::_exit(127);
    });
#else
    Q_UNUSED(process)
#endif
}

void tie_to_program_after_start(QProcess *process)
{
#ifdef Q_OS_WIN
    const HANDLE job = program_job();
    if (!job || process->processId() == 0)
        return;
    const HANDLE child
        = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process->processId()));
    if (!child)
        return;
    AssignProcessToJobObject(job, child);
    CloseHandle(child);
#else
    Q_UNUSED(process)
#endif
}
