#include "render/workers.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace workers {

namespace {

thread_local bool insideJob = false;

std::atomic<int> wanted{0};

// One call's jobs: each is taken by whichever thread comes first.
struct Batch
{
    explicit Batch(int count, const std::function<void(int)> &job) : count(count), job(job) {}

    void work()
    {
        insideJob = true;
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= count)
                break;
            job(i);
        }
        insideJob = false;
    }

    const int count;
    const std::function<void(int)> &job;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
    std::atomic<bool> handedOut{false};
};

} // namespace

void setThreadCount(int count)
{
    wanted = std::max(0, count);
}

int threadCount()
{
    const int n = wanted;
    return n > 0 ? n : std::max(1, QThread::idealThreadCount());
}

void run(int count, const std::function<void(int)> &job)
{
    if (count <= 0)
        return;
    if (insideJob) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    // The jobs run on the toolkit's own pool. Its raster engine hands the rows of every large fill to that pool
    // unless it is already on one of its threads: drawn from elsewhere, each band's fills would wait for the pool
    // (on one core a thread switch per fill, on several the pool's threads doing the work while ours wait). So even
    // a single render thread is a pool thread, and the caller only waits. (Asking only for a free thread would
    // fail now and then on a thread that has just finished the previous frame's jobs and is not yet counted free.)
    Batch batch(count, job);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = std::min(threadCount(), count);
    {
        const std::lock_guard<std::mutex> lock(batch.mutex);
        batch.running = threads;
    }
    // Released here and acquired by each job: everything the caller wrote before handing out the jobs (the batch's
    // own lock included) comes before the jobs' work in terms the race checkers see; the pool's own hand-over is
    // invisible to them.
    batch.handedOut.store(true, std::memory_order_release);
    for (int t = 0; t < threads; ++t) {
        pool->start([&batch] {
            (void)batch.handedOut.load(std::memory_order_acquire);
            batch.work();
            const std::lock_guard<std::mutex> lock(batch.mutex);
            if (--batch.running == 0)
                batch.done.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(batch.mutex);
    batch.done.wait(lock, [&batch] { return batch.running == 0; });
}

} // namespace workers
