#include "core/background_jobs.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <limits>
#include <map>
#include <mutex>

namespace background_jobs {

namespace {

// The running jobs, each with its cancel flag (or none).
struct Registry
{
    std::mutex mutex;
    quint64 next_id = 0;
    std::map<quint64, CancelFlag> jobs;
};

// Neither the pool nor the list is ever destroyed: the pool's destructor would wait without limit
// for a job stuck on a source that does not answer, and such a job, should it end during the
// process's end, still finds both in place.
Registry &registry()
{
    static Registry *const jobs = new Registry;
    return *jobs;
}

QThreadPool *pool()
{
    static QThreadPool *const threads = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("background job"));
        // No job waits for a free thread: a job may wait on a stuck source or for a job of its
        // own, and the jobs that run at once are few (a load, an export's reads, a frame's
        // decode). Idle threads are kept a while for the next job, then end.
        made->setMaxThreadCount(std::numeric_limits<int>::max());
        return made;
    }();
    return threads;
}

} // namespace

QFuture<void> run(std::function<void()> work, CancelFlag cancel)
{
    auto promise = std::make_shared<QPromise<void>>();
    // Started here, so a wait right after run waits even before a thread has taken the job up.
    promise->start();
    QFuture<void> future = promise->future();
    Registry &jobs = registry();
    quint64 id = 0;
    {
        const std::lock_guard<std::mutex> lock(jobs.mutex);
        id = jobs.next_id++;
        jobs.jobs.emplace(id, std::move(cancel));
    }
    pool()->start([promise, work = std::move(work), id] {
        work();
        {
            Registry &ended = registry();
            const std::lock_guard<std::mutex> lock(ended.mutex);
            ended.jobs.erase(id);
        }
        promise->finish();
    });
    return future;
}

QFuture<void> run_then(QObject *receiver,
                       std::function<void()> work,
                       std::function<void()> then,
                       CancelFlag cancel)
{
    QFuture<void> future = run(std::move(work), std::move(cancel));
    auto *watcher = new QFutureWatcher<void>(receiver);
    // Queued: `then` may end the receiver, and with it the watcher, which must not happen while
    // the watcher is still telling of the end.
    QObject::connect(
        watcher,
        &QFutureWatcherBase::finished,
        receiver,
        [watcher, then = std::move(then)] {
            watcher->deleteLater();
            then();
        },
        Qt::QueuedConnection);
    watcher->setFuture(future);
    return future;
}

int running()
{
    Registry &jobs = registry();
    const std::lock_guard<std::mutex> lock(jobs.mutex);
    return int(jobs.jobs.size());
}

StopResult stop_all(int limit_ms)
{
    QElapsedTimer clock;
    clock.start();
    StopResult result;
    {
        Registry &jobs = registry();
        const std::lock_guard<std::mutex> lock(jobs.mutex);
        result.running = int(jobs.jobs.size());
        for (const auto &job : jobs.jobs)
            if (job.second)
                job.second->store(true);
    }
    pool()->waitForDone(limit_ms);
    result.left = running();
    result.waited_ms = clock.elapsed();
    return result;
}

} // namespace background_jobs
