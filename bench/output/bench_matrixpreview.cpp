// The LED matrix preview, repainted on every frame tick while the dialog is open: one paint of the preview at the
// dialog's 420 × 660 from the grid the tick already sampled for the sender, beside that sampling itself, the
// one-off gap mask, and the LEDs drawn one by one for comparison. Compare with the 33 ms tick and with copying
// one 1920 × 1080 frame. Run pinned to one core for the figures that matter.
#include "bench/support/bench.h"
#include "bench/support/reference.h"
#include "output/matrixmapping.h"
#include "output/matrixpreview.h"
#include "render/engine.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QSize kPreview(420, 660);

Project matrixProject(int w, int h)
{
    Project p;
    p.controllers[0].width = w;
    p.controllers[0].height = h;
    return p;
}

// What the widget's backing store is painted as.
QImage surface()
{
    return QImage(kPreview, QImage::Format_ARGB32_Premultiplied);
}

// Arguments: LEDs across, LEDs down. 256 × 256 draws squares; 64 × 32 and 80 × 128 (the most round LEDs that
// fit above 5 pixels a cell) draw dots.
void BM_PreviewPaint(benchmark::State &state)
{
    const Project project = matrixProject(int(state.range(0)), int(state.range(1)));
    const QImage grid = matrix::sample(bench::busyFrame(640, 360), project, project.controllers[0]);
    const QImage mask = matrixGapMask(kPreview, 1.0, grid.width(), grid.height());
    QImage target = surface();
    for (auto _ : state) {
        QPainter painter(&target);
        drawMatrixPreview(painter, kPreview, grid, mask);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["round"] = matrixCells(QSizeF(kPreview), grid.width(), grid.height()).round ? 1 : 0;
}
BENCHMARK(BM_PreviewPaint)
    ->ArgNames({"ledsW", "ledsH"})
    ->Args({256, 256})
    ->Args({64, 32})
    ->Args({80, 128})
    ->Unit(benchmark::kMillisecond);

// The whole widget paint through Qt's render path, grid shared by the tick.
void BM_PreviewWidget(benchmark::State &state)
{
    const Project project = matrixProject(int(state.range(0)), int(state.range(1)));
    Engine engine(&project, nullptr);
    engine.lastFrame = bench::busyFrame(640, 360);
    MatrixPreview preview(&engine, &project);
    preview.resize(kPreview);
    preview.showGrid(matrix::sample(engine.lastFrame, project, project.controllers[0]));
    QImage target = surface();
    preview.render(&target); // builds the gap mask once, as the first paint after a resize does
    for (auto _ : state) {
        preview.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PreviewWidget)
    ->ArgNames({"ledsW", "ledsH"})
    ->Args({256, 256})
    ->Args({80, 128})
    ->Unit(benchmark::kMillisecond);

// Paid once per resize or grid change, not per tick.
void BM_GapMask(benchmark::State &state)
{
    for (auto _ : state) {
        const QImage mask = matrixGapMask(kPreview, 1.0, int(state.range(0)), int(state.range(1)));
        benchmark::DoNotOptimize(mask.constBits());
    }
}
BENCHMARK(BM_GapMask)->ArgNames({"ledsW", "ledsH"})->Args({64, 32})->Args({80, 128})->Unit(benchmark::kMillisecond);

// Each LED painted on its own (a square, or an antialiased dot above 5 pixels a cell): what one stretched blit
// and the mask replace.
void BM_PreviewOneByOne(benchmark::State &state)
{
    const Project project = matrixProject(int(state.range(0)), int(state.range(1)));
    const QImage grid = matrix::sample(bench::busyFrame(640, 360), project, project.controllers[0]);
    const MatrixCells cells = matrixCells(QSizeF(kPreview), grid.width(), grid.height());
    QImage target = surface();
    for (auto _ : state) {
        QPainter painter(&target);
        painter.fillRect(target.rect(), Qt::black);
        painter.setPen(Qt::NoPen);
        painter.setRenderHint(QPainter::Antialiasing, cells.round);
        const double s = cells.size;
        for (int i = 0; i < grid.height(); ++i) {
            for (int j = 0; j < grid.width(); ++j) {
                const QColor c(grid.pixel(j, i));
                if (cells.round) {
                    painter.setBrush(c);
                    painter.drawEllipse(QRectF(j * s + cells.left + 1, i * s + cells.top + 1, s - 2, s - 2));
                } else {
                    painter.fillRect(QRectF(j * s + cells.left, i * s + cells.top, s, s), c);
                }
            }
        }
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PreviewOneByOne)
    ->ArgNames({"ledsW", "ledsH"})
    ->Args({256, 256})
    ->Args({80, 128})
    ->Unit(benchmark::kMillisecond);

// The matrix sampling of the tick (shared by the sender and the preview), from the 640-wide frame rendered
// while the matrix is fed and from a full-size frame.
void BM_Sample(benchmark::State &state)
{
    const Project project = matrixProject(256, 256);
    const int w = int(state.range(0));
    const QImage frame = bench::busyFrame(w, w * 9 / 16);
    for (auto _ : state) {
        const QImage s = matrix::sample(frame, project, project.controllers[0]);
        benchmark::DoNotOptimize(s.constBits());
    }
}
BENCHMARK(BM_Sample)->ArgName("frameW")->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

// A widget is painted: the shared main makes a QApplication for this program. Its memcpy baselines and ratio table
// give the comparison with copying one frame.
bool setUp(QString *)
{
    return true;
}

std::unique_ptr<QGuiApplication> makeApplication(int &argc, char **argv)
{
    return std::make_unique<QApplication>(argc, argv);
}

const bench::Setup setup(setUp, nullptr, makeApplication);

} // namespace
