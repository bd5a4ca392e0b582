// One paint of the editing canvas at 700 x 420 on the reference show (1920 x 1080, the seven zones of layout
// preset 2, a stretched still), in zone mode with every zone wearing the rainbow border and in layer mode, and one
// press-drag-release on a crowded project (200 zones, polygons of 1,000 points among them, and 200 layers). The
// canvas repaints on every 33 ms frame tick beside the program monitor: each result is reported as a ratio to
// copying one 1920 x 1080 frame's bytes, and its share of the tick as a counter.
//
// Run pinned to one core: taskset -c 0 bench_canvas
#include "bench/support/bench.h"
#include "bench/support/editorapp.h"
#include "bench/support/reference.h"
#include "media/mediapool.h"
#include "model/projectfile.h"
#include "ui/canvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const QSize kCanvas(700, 420);
constexpr double kTickMs = 33.0;

Project *crowded = nullptr;

Project crowdedProject()
{
    Project p = Project::createNew();
    for (int i = 0; i < 200; ++i) {
        const QRectF rect(i % 20 * 95, i / 20 * 105, 90, 100);
        Zone &zone = makeNewZone(p.zones, p.height, i % 4 == 0 ? ZoneShape::Polygon : ZoneShape::Rectangle, rect);
        if (zone.shape == ZoneShape::Polygon) {
            for (int k = 0; k < 1000; ++k) {
                const double a = k * 2 * M_PI / 1000;
                zone.points.append(QPointF(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)));
            }
        }
        Layer layer;
        layer.id = newId();
        layer.type = LayerType::Effect;
        layer.rect = rect;
        p.scenes[0].layers.append(layer);
    }
    return p;
}

void canvasPaint(benchmark::State &state, bool zoneMode)
{
    bench::ReferenceShow *show = bench::referenceShow(nullptr);
    Project project = show->project;
    for (Zone &zone : project.zones) {
        zone.border.style = QStringLiteral("rainbow");
        zone.border.width = 12;
    }
    Canvas canvas(&show->pool);
    canvas.resize(kCanvas);
    canvas.setProject(&project, 0);
    canvas.setZoneMode(zoneMode);
    // A selection, so the outline and handles are part of the paint.
    canvas.setSelectedZone(project.zones.first().id);
    canvas.setSelectedLayer(project.scenes.first().layers.first().id);
    QImage target(kCanvas, QImage::Format_RGB32);
    canvas.render(&target); // the stills are decoded once
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        canvas.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["% of 33 ms tick"] = 100 * clock.nsecsElapsed() / 1e6 / double(state.iterations()) / kTickMs;
}

void mouse(Canvas &canvas, QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, canvas.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &event);
}

// Hit test, a drag step and the release on the crowded project, without the repaint they schedule.
void pressDragRelease(benchmark::State &state, bool zoneMode)
{
    Project project = *crowded;
    Canvas canvas(&bench::referenceShow(nullptr)->pool);
    canvas.resize(kCanvas);
    canvas.setProject(&project, 0);
    canvas.setZoneMode(zoneMode);
    // Hit tests walk from the top of the list: the first zone and layer, under onItem, are found last, and a
    // point on empty frame walks everything.
    const QPointF empty = canvas.toWidget(QPointF(1910, 1075));
    const QPointF onItem = canvas.toWidget(QPointF(45, 50));
    for (auto _ : state) {
        mouse(canvas, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
        mouse(canvas, QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
        mouse(canvas, QEvent::MouseButtonPress, onItem, Qt::LeftButton, Qt::LeftButton);
        mouse(canvas, QEvent::MouseMove, onItem + QPointF(3, 2), Qt::NoButton, Qt::LeftButton);
        mouse(canvas, QEvent::MouseButtonRelease, onItem + QPointF(3, 2), Qt::LeftButton, Qt::NoButton);
        state.PauseTiming();
        project.zones.first().rect.moveTo(0, 0);
        project.scenes.first().layers.first().rect.moveTo(0, 0);
        state.ResumeTiming();
    }
}

bool setUp(QString *error)
{
    if (!bench::referenceShow(error))
        return false;
    crowded = new Project(crowdedProject());
    for (bool zoneMode : {true, false}) {
        bench::tune(benchmark::RegisterBenchmark(
            zoneMode ? "canvas paint/zone mode, borders" : "canvas paint/layer mode", canvasPaint, zoneMode));
        bench::tune(benchmark::RegisterBenchmark(zoneMode ? "canvas drag/200 zones" : "canvas drag/200 layers",
                                                 pressDragRelease, zoneMode));
    }
    return true;
}

void tearDown()
{
    delete crowded;
    crowded = nullptr;
}

const bench::Setup setup(setUp, tearDown, bench::makeEditorApplication);

} // namespace
