// One matrix frame of the largest grid (256 × 256 LEDs): sampling, packing and building every datagram,
// from the frame the tick renders while only the matrix is fed (640 × 360) and with the output window shown
// (1920 × 1080). Sending is not included. Run pinned to one core for the figures that matter. The shared main
// sets every result against the memcpy of a 1920 × 1080 frame.
#include "bench/support/reference.h"
#include "output/matrixmapping.h"
#include "output/matrixpackets.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

Project largestMatrix(MatrixProtocol protocol)
{
    Project p;
    p.controllers[0].protocol = protocol;
    p.controllers[0].width = 256;
    p.controllers[0].height = 256;
    p.controllers[0].order = QStringLiteral("GRB");
    return p;
}

// Arguments: protocol, frame width (height follows 16:9).
void BM_MatrixFrame(benchmark::State &state)
{
    const Project project = largestMatrix(MatrixProtocol(state.range(0)));
    const int w = int(state.range(1));
    const QImage frame = bench::busyFrame(w, w * 9 / 16);
    const QByteArray cid(16, '\x5a');
    for (auto _ : state) {
        const QList<QByteArray> datagrams = matrix::framePackets(
            project.controllers[0],
            matrix::pack(matrix::sample(frame, project, project.controllers[0]), project.controllers[0]), 1, cid);
        benchmark::DoNotOptimize(datagrams.constData());
    }
}
BENCHMARK(BM_MatrixFrame)
    ->ArgNames({"protocol", "frameW"})
    ->ArgsProduct({{0, 1, 2}, {640, 1920}})
    ->Unit(benchmark::kMillisecond);

void BM_Sample(benchmark::State &state)
{
    const Project project = largestMatrix(MatrixProtocol::ArtNet);
    const int w = int(state.range(0));
    const QImage frame = bench::busyFrame(w, w * 9 / 16);
    for (auto _ : state) {
        const QImage s = matrix::sample(frame, project, project.controllers[0]);
        benchmark::DoNotOptimize(s.constBits());
    }
}
BENCHMARK(BM_Sample)->ArgName("frameW")->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

void BM_Pack(benchmark::State &state)
{
    const Project project = largestMatrix(MatrixProtocol::ArtNet);
    const QImage sampled = matrix::sample(bench::busyFrame(640, 360), project, project.controllers[0]);
    for (auto _ : state) {
        const QByteArray buffer = matrix::pack(sampled, project.controllers[0]);
        benchmark::DoNotOptimize(buffer.constData());
    }
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

void BM_Packets(benchmark::State &state)
{
    const Project project = largestMatrix(MatrixProtocol(state.range(0)));
    const QByteArray buffer(256 * 256 * 3, '\x33');
    const QByteArray cid(16, '\x5a');
    for (auto _ : state) {
        const QList<QByteArray> datagrams = matrix::framePackets(project.controllers[0], buffer, 1, cid);
        benchmark::DoNotOptimize(datagrams.constData());
    }
}
BENCHMARK(BM_Packets)->ArgName("protocol")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A show of 16 controllers of 8 universes each (40 × 34 = 1360 LEDs, 21,760 in all), each taking one tile of a
// 4 × 4 split of the 1920 × 1080 output, all synced.
Project sixteenControllers(MatrixProtocol protocol)
{
    Project p;
    p.controllers.clear();
    for (int i = 0; i < 16; ++i) {
        MatrixConfig c;
        c.protocol = protocol;
        c.host = QStringLiteral("127.0.0.%1").arg(2 + i);
        c.width = 40;
        c.height = 34;
        c.order = QStringLiteral("GRB");
        c.sync = true;
        c.rect = QRect(i % 4 * 480, i / 4 * 270, 480, 270);
        p.controllers.append(c);
    }
    p.syncUniverse = 1000;
    return p;
}

// Sampling, mapping and packet building of one frame for the whole show, as the sender does it each tick (the
// sockets left out). Arguments: protocol, frame width (height follows 16:9). Each figure is set against the memcpy of
// a 1920 × 1080 frame; the sampling alone is meant to stay within twice that copy out of cache.
void BM_ShowFrame(benchmark::State &state)
{
    const Project project = sixteenControllers(MatrixProtocol(state.range(0)));
    const int w = int(state.range(1));
    const QImage frame = bench::busyFrame(w, w * 9 / 16);
    const QByteArray cid(16, '\x5a');
    for (auto _ : state) {
        qsizetype datagrams = 0;
        for (const MatrixConfig &c : project.controllers) {
            const QImage grid =
                matrix::sampleArea(frame, matrix::sourceArea(frame.size(), project, c), c.width, c.height);
            const QList<QByteArray> packets =
                matrix::framePackets(c, matrix::pack(grid, c), 1, cid, project.syncUniverse);
            datagrams += packets.size();
        }
        benchmark::DoNotOptimize(datagrams);
    }
}
BENCHMARK(BM_ShowFrame)
    ->ArgNames({"protocol", "frameW"})
    ->ArgsProduct({{0, 1}, {640, 1920}})
    ->Unit(benchmark::kMillisecond);

// The picture sampling alone: each controller's tile read once and scaled to its grid.
void BM_ShowSampling(benchmark::State &state)
{
    const Project project = sixteenControllers(MatrixProtocol::ArtNet);
    const int w = int(state.range(0));
    const QImage frame = bench::busyFrame(w, w * 9 / 16);
    for (auto _ : state) {
        for (const MatrixConfig &c : project.controllers) {
            const QImage grid =
                matrix::sampleArea(frame, matrix::sourceArea(frame.size(), project, c), c.width, c.height);
            benchmark::DoNotOptimize(grid.constBits());
        }
    }
}
BENCHMARK(BM_ShowSampling)->ArgName("frameW")->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

} // namespace
