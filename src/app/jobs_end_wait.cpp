/*
 * Does all its work in the destructor, so where the object is declared decides when the wait
 * happens.
 */
#include "app/jobs_end_wait.h"

#include "core/background_jobs.h"
#include "core/log.h"

JobsEndWait::~JobsEndWait()
{
    const background_jobs::StopResult jobs
        = background_jobs::stop_all(background_jobs::EXIT_WAIT_MS);
    // With 3 running and 1 left, this notes 2 ended and the warning says 1 of 3.
    if (jobs.running > jobs.left)
        applog::info(QStringLiteral("Waited %1 ms at exit for %2 background job(s) to end")
                         .arg(jobs.waited_ms)
                         .arg(jobs.running - jobs.left));
    if (jobs.left > 0)
        applog::warning(QStringLiteral("%1 of %2 background job(s) still wait on a source after %3 "
                                       "ms; the program ends without them")
                            .arg(jobs.left)
                            .arg(jobs.running)
                            .arg(jobs.waited_ms));
}
