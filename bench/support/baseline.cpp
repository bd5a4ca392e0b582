/*
 * Registers two frame-copy benchmarks for a given size, one reusing a single pair of buffers and
 * one walking a ring of them.
 */
#include "bench/support/bench.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <vector>

namespace bench {
namespace {

void memcpyFrame(benchmark::State &state, QSize size)
{
    QImage from(size, QImage::Format_RGB32), to(size, QImage::Format_RGB32);
    from.fill(Qt::darkCyan);
    // Filling both images touches their memory before timing starts, so first-use page faults stay
    // out of the loop.
    to.fill(Qt::black);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
        // Keeps the compiler from dropping a copy whose result is not read.
        benchmark::ClobberMemory();
    }
}

// The memory-bandwidth floor that a frame passing through a tick actually meets: 256 MB of frames, far more
// than any last-level cache, copied round robin.
void memcpyFrameOutOfCache(benchmark::State &state, QSize size)
{
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    // For 1920 × 1080, 268,435,456 / 8,294,400 gives 32 frames; very large sizes still get 3.
    const int count = int(std::max<qint64>(3, (256LL << 20) / bytes));
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(size, QImage::Format_RGB32);
        frames.back().fill(Qt::darkCyan);
    }
    int i = 0;
    for (auto _ : state) {
        // The frame just written is the next source, and the one written longest ago is
        // overwritten; the last index wraps to 0.
        const int next = (i + 1) % count;
        std::memcpy(frames[size_t(next)].bits(), frames[size_t(i)].constBits(), size_t(bytes));
        benchmark::ClobberMemory();
        i = next;
    }
}

} // namespace

std::string sizeName(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

benchmark::internal::Benchmark *tune(benchmark::internal::Benchmark *b)
{
    return b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void registerMemcpy(QSize size)
{
    const std::string s = sizeName(size);
    tune(benchmark::RegisterBenchmark(("memcpy/" + s).c_str(), memcpyFrame, size));
    tune(benchmark::RegisterBenchmark(("memcpy, out of cache/" + s).c_str(), memcpyFrameOutOfCache, size));
}

} // namespace bench
