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
        const QList<QByteArray> datagrams =
            matrix::framePackets(project.controllers[0], matrix::pack(matrix::sample(frame, project, project.controllers[0]), project.controllers[0]), 1, cid);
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
