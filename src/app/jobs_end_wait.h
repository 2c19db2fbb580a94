#pragma once
// The end of a run's background work: when the run ends, every background job still running is
// told to stop and waited for, but not past the limit for a source that does not answer; the log
// says how long the wait took and names the jobs left.
#include <QtGlobal>

class JobsEndWait final
{
    Q_DISABLE_COPY_MOVE(JobsEndWait)

public:
    JobsEndWait() = default;
    // Declared before the window, so it runs once the window and every owner of a job has gone.
    ~JobsEndWait();
};
