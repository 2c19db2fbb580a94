#pragma once
// The program's one way to work in the background: every job (a file read, the check of a written
// clip, a paused frame's decode, the player's shut-down) runs on one thread pool that the program
// owns, can be told to stop through its cancel flag, and is waited for before the program ends.
//
// A thread that lives as long as its owner and waits in a loop for work that comes many times a
// second (the player's renderer, the readers of the standard streams) is not a job: it keeps a
// thread of its own, which its owner joins.
#include <QFuture>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace background_jobs {

// Set to ask a job to stop; the job's reads see it through their interrupt callbacks.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// How long the end of the program waits for its jobs after the window has gone. A job still
// running then waits on a source that does not answer (a FIFO nobody writes to, a hung network
// file), which no flag reaches; it is left to the end of the process.
constexpr int EXIT_WAIT_MS = 1000;

// Starts `work` on the program's pool at once: the pool never makes a job wait for a free thread
// (a job may wait on a stuck source, or for a job of its own). `cancel`, when given, is set by
// stop_all. The future is finished once the work has returned; whoever owns what the work writes
// to waits for it (QFuture::waitForFinished) before that goes.
QFuture<void> run(std::function<void()> work, CancelFlag cancel = {});

// As run; then `then` runs on `receiver`'s thread, from its event loop, once the work has ended.
// Nothing is called once the receiver is gone.
QFuture<void> run_then(QObject *receiver,
                       std::function<void()> work,
                       std::function<void()> then,
                       CancelFlag cancel = {});

// Jobs started and not yet ended.
int running();

struct StopResult
{
    int running = 0; // jobs that were running when asked to stop
    int left = 0;    // jobs still running when the wait ended
    qint64 waited_ms = 0;
};

// Sets the cancel flag of every running job and waits up to limit_ms for every job to end (and
// for the pool's threads to be joined). Called once the window has gone, as the program ends.
StopResult stop_all(int limit_ms);

} // namespace background_jobs
