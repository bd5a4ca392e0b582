#include "render/workers.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace workers {

namespace {

thread_local bool insideJob = false;

// Threads waiting for a batch of jobs; each batch is taken by whoever comes first, the caller included.
class Pool
{
public:
    ~Pool() { resize(0); }

    void resize(int helpers)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (int(threads.size()) == helpers)
            return;
        stopping = true;
        wake.notify_all();
        lock.unlock();
        for (std::thread &t : threads)
            t.join();
        lock.lock();
        threads.clear();
        stopping = false;
        for (int i = 0; i < helpers; ++i)
            threads.emplace_back([this] { serve(); });
    }

    void run(int count, const std::function<void(int)> &job)
    {
        std::unique_lock<std::mutex> lock(mutex);
        batch = &job;
        batchSize = count;
        next = 0;
        pending = count;
        ++generation;
        wake.notify_all();
        lock.unlock();
        work();
        lock.lock();
        done.wait(lock, [this] { return pending == 0; });
        batch = nullptr;
    }

private:
    // Takes jobs of the current batch until none is left.
    void work()
    {
        insideJob = true;
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= batchSize)
                break;
            (*batch)(i);
            std::lock_guard<std::mutex> lock(mutex);
            if (--pending == 0)
                done.notify_all();
        }
        insideJob = false;
    }

    void serve()
    {
        unsigned seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || (generation != seen && batch); });
            if (stopping)
                return;
            seen = generation;
            lock.unlock();
            work();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> threads;
    const std::function<void(int)> *batch = nullptr;
    int batchSize = 0;
    std::atomic<int> next{0};
    int pending = 0;
    unsigned generation = 0;
    bool stopping = false;
};

std::atomic<int> wanted{0};

Pool &pool()
{
    static Pool p;
    return p;
}

// The threads end with the application object, while the toolkit can still release what each thread kept (its
// font caches); after it they would outlive the toolkit's own clean-up.
void stopWithApplication()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance())
            qAddPostRoutine([] { pool().resize(0); });
    });
}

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
    const int threads = std::min(threadCount(), count);
    if (insideJob || threads <= 1) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    // One caller at a time: the render path runs on the GUI thread, but tools and tests may render elsewhere.
    static std::mutex callers;
    std::lock_guard<std::mutex> lock(callers);
    stopWithApplication();
    Pool &p = pool();
    p.resize(threads - 1);
    p.run(count, job);
}

} // namespace workers
