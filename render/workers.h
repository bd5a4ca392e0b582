#pragma once

// The render threads that draw parts of one frame inside the tick. The tick hands out numbered jobs and waits for
// all of them. Jobs must only touch the render path (their own pictures,
// the render caches); how the jobs are cut never depends on how many threads run them, so neither does the picture.

#include <functional>

namespace workers {

// Threads that run the jobs of one call at most: 1 draws everything on one thread, 0 (the default) one per core. Takes
// effect on the next call of run.
void setThreadCount(int count);
// The count run uses now (never 0).
int threadCount();

// Runs job(0) .. job(count - 1), each exactly once, spread over the render threads, and returns when all have run.
// A run called from inside a job runs its jobs one after the other on that thread.
void run(int count, const std::function<void(int)> &job);

} // namespace workers
