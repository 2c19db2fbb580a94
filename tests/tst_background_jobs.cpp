// The program's background jobs: each starts at once, is told to stop through its flag when the
// program ends, and the end waits for all of them, up to its limit for a job stuck on a source.
#include "core/background_jobs.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using background_jobs::CancelFlag;

CancelFlag new_flag()
{
    return std::make_shared<std::atomic<bool>>(false);
}

// Waits (in a job) until `flag` is set or half a minute has passed; true when it was set.
bool wait_for(const std::atomic<bool> &flag)
{
    const QDeadlineTimer deadline(30000);
    while (!flag.load() && !deadline.hasExpired())
        QThread::msleep(1);
    return flag.load();
}

} // namespace

class BackgroundJobsTest : public QObject
{
    Q_OBJECT

private slots:
    // Jobs that stop only when told to, and take a while after that (as a read does until its
    // interrupt callback is next asked): the end sets their flags and returns once they have
    // ended, and not before.
    void stopping_cancels_every_job_and_waits_for_it()
    {
        constexpr int JOBS = 4;
        std::atomic<int> told{0};
        std::atomic<int> ended{0};
        std::vector<QFuture<void>> futures;
        for (int i = 0; i < JOBS; ++i) {
            const CancelFlag flag = new_flag();
            futures.push_back(background_jobs::run(
                [flag, &told, &ended] {
                    if (wait_for(*flag))
                        ++told;
                    QThread::msleep(100);
                    ++ended;
                },
                flag));
        }
        QCOMPARE(background_jobs::running(), JOBS);

        const background_jobs::StopResult result = background_jobs::stop_all(60000);
        QCOMPARE(result.running, JOBS);
        QCOMPARE(result.left, 0);
        QCOMPARE(ended.load(), JOBS);
        QCOMPARE(told.load(), JOBS);
        QCOMPARE(background_jobs::running(), 0);
        for (const QFuture<void> &future : futures)
            QVERIFY(future.isFinished());
    }

    // A job that no flag reaches (an open stuck in the system) holds the end up only to the
    // limit; it is reported as left, and the pool works on once it ends.
    void a_job_that_does_not_stop_is_left_after_the_limit()
    {
        auto stuck = std::make_shared<QSemaphore>();
        const QFuture<void> future
            = background_jobs::run([stuck] { stuck->acquire(); }, new_flag());
        const background_jobs::StopResult result = background_jobs::stop_all(200);
        QCOMPARE(result.running, 1);
        QCOMPARE(result.left, 1);
        QVERIFY(!future.isFinished());

        stuck->release();
        QCOMPARE(background_jobs::stop_all(60000).left, 0);
        QVERIFY(future.isFinished());

        std::atomic<bool> ran{false};
        background_jobs::run([&ran] { ran = true; }).waitForFinished();
        QVERIFY(ran.load());
    }

    // More jobs than the machine has processors run at once, each waiting for a job of its own
    // (the clip's check decodes its first picture while it reads the end): none waits for a free
    // thread, or they would wait for each other for good.
    void jobs_never_wait_for_a_thread()
    {
        const int outer = 2 * std::max(2, QThread::idealThreadCount()) + 2;
        std::atomic<int> started{0};
        std::atomic<int> inner_done{0};
        std::atomic<int> all_started_seen{0};
        std::vector<QFuture<void>> futures;
        for (int i = 0; i < outer; ++i)
            futures.push_back(background_jobs::run([&, outer] {
                ++started;
                const QDeadlineTimer deadline(30000);
                while (started.load() < outer && !deadline.hasExpired())
                    QThread::msleep(1);
                if (started.load() == outer)
                    ++all_started_seen;
                // Waited for with a deadline: jobs that waited for a thread would wait for good.
                auto inner_ran = std::make_shared<std::atomic<bool>>(false);
                background_jobs::run([inner_ran, &inner_done] {
                    ++inner_done;
                    *inner_ran = true;
                });
                wait_for(*inner_ran);
            }));
        for (QFuture<void> &future : futures)
            future.waitForFinished();
        QCOMPARE(all_started_seen.load(), outer);
        QCOMPARE(inner_done.load(), outer);
    }

    // `then` runs on the receiver's thread after the work; a receiver that went first hears
    // nothing.
    void then_runs_on_the_receivers_thread_unless_it_is_gone()
    {
        QObject receiver;
        QThread *work_thread = nullptr;
        QThread *then_thread = nullptr;
        background_jobs::run_then(
            &receiver,
            [&work_thread] { work_thread = QThread::currentThread(); },
            [&then_thread] { then_thread = QThread::currentThread(); });
        QTRY_VERIFY_WITH_TIMEOUT(then_thread != nullptr, 30000);
        QCOMPARE(then_thread, QThread::currentThread());
        QVERIFY(work_thread != nullptr && work_thread != QThread::currentThread());

        auto gone = std::make_unique<QObject>();
        auto hold = std::make_shared<QSemaphore>();
        bool heard = false;
        QFuture<void> future = background_jobs::run_then(
            gone.get(), [hold] { hold->acquire(); }, [&heard] { heard = true; });
        gone.reset();
        hold->release();
        future.waitForFinished();
        // Whatever the ended job posted comes before what a later one posts.
        bool later = false;
        background_jobs::run_then(
            &receiver, [] {}, [&later] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, 30000);
        QVERIFY(!heard);
    }
};

QTEST_GUILESS_MAIN(BackgroundJobsTest)
#include "tst_background_jobs.moc"
