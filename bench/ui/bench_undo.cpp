// Undo and redo on a big show: 200 zones and 50 scenes of 20 layers each (effects and texts), the edited scene live.
// One undo or redo step restores the project and refreshes every view (scenes strip with its thumbnails, zones
// list and editor, canvas, media players); recording a step is the edit's own detach of the lists it touches plus
// the history's record, both in the main window and for the history alone. Each result is reported as a ratio to
// copying one 1920 x 1080 frame's bytes, and its share of the 33 ms frame tick as a counter.
//
// Run pinned to one core: taskset -c 0 bench_undo
#include "bench/support/bench.h"
#include "bench/support/editorapp.h"
#include "model/history.h"
#include "render/engine.h"
#include "ui/canvas.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double kTickMs = 33.0;

Project *bigShow = nullptr;
MainWindow *window = nullptr;

Project makeBigShow()
{
    Project p = Project::createNew();
    for (int i = 0; i < 200; ++i) {
        const QRectF rect(i % 20 * 95, i / 20 * 105, 90, 100);
        Zone &zone = makeNewZone(p.zones, p.height, i % 4 == 0 ? ZoneShape::Polygon : ZoneShape::Rectangle, rect);
        if (zone.shape == ZoneShape::Polygon) {
            for (int k = 0; k < 100; ++k) {
                const double a = k * 2 * M_PI / 100;
                zone.points.append(QPointF(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)));
            }
        }
    }
    const char *const effects[] = {"plasma", "fire", "snow", "rain", "bokeh", "waves", "rings", "gradient"};
    p.scenes.clear();
    for (int s = 0; s < 50; ++s) {
        Scene scene;
        scene.id = newId();
        scene.name = QStringLiteral("Scene %1").arg(s + 1);
        for (int l = 0; l < 20; ++l) {
            Layer layer;
            layer.id = newId();
            layer.rect = QRectF(l * 40, l * 20, 960, 540);
            if (l % 5 == 4) {
                layer.type = LayerType::Text;
                layer.text = layer.name = QStringLiteral("Line %1 of scene %2").arg(l).arg(s + 1);
                layer.fontSize = 60;
            } else {
                layer.type = LayerType::Effect;
                layer.effect = QString::fromLatin1(effects[(s + l) % 8]);
                layer.name = layer.effect;
            }
            scene.layers.append(layer);
        }
        p.scenes.append(scene);
    }
    return p;
}

// Loads the big show with scene 0 live and edited, and makes one step of the given kind.
void prepare(bool zoneEdit)
{
    window->loadProject(*bigShow, QString());
    window->takeLive(0, QStringLiteral("cut"));
    Canvas *canvas = window->editCanvas();
    window->sideTabs()->setCurrentIndex(zoneEdit ? 2 : 0);
    if (zoneEdit)
        canvas->setSelectedZone(window->currentProject().zones.at(57).id);
    else
        canvas->setSelectedLayer(window->currentProject().scenes.at(0).layers.at(7).id);
    canvas->selectedRect()->translate(10, 0);
    window->markDirty(zoneEdit ? QStringLiteral("Di chuyển vùng") : QStringLiteral("Di chuyển lớp"));
}

void undoStep(benchmark::State &state, bool zoneEdit)
{
    prepare(zoneEdit);
    QElapsedTimer clock;
    clock.start();
    bool back = true;
    for (auto _ : state) {
        back ? window->undo() : window->redo();
        back = !back;
    }
    state.counters["% of 33 ms tick"] = 100 * clock.nsecsElapsed() / 1e6 / double(state.iterations()) / kTickMs;
    if (window->editHistory().stepCount() != 1)
        state.SkipWithError("the step was not kept");
}

// The window's path of an edit: the first write after a record detaches the edited list, then markDirty records.
void recordStep(benchmark::State &state, bool zoneEdit)
{
    prepare(zoneEdit);
    Canvas *canvas = window->editCanvas();
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        canvas->selectedRect()->translate(1, 0);
        window->markDirty(QStringLiteral("Di chuyển"));
    }
    state.counters["% of 33 ms tick"] = 100 * clock.nsecsElapsed() / 1e6 / double(state.iterations()) / kTickMs;
}

// The history alone, with the same detach: a zone or a layer of one scene changed, then recorded.
void historyRecord(benchmark::State &state, bool zoneEdit)
{
    Project p = *bigShow;
    History history;
    history.reset(p);
    for (auto _ : state) {
        if (zoneEdit)
            p.zones[57].rect.translate(1, 0);
        else
            p.scenes[3].layers[7].rect.translate(1, 0);
        history.record(p, QStringLiteral("Di chuyển"), nullptr, EditView(), EditView());
    }
    state.counters["steps kept"] = history.stepCount();
    state.counters["MB held"] = history.bytesHeld() / 1048576.0;
}

bool setUp(QString *)
{
    bigShow = new Project(makeBigShow());
    window = new MainWindow;
    window->frameClock()->stop(); // the benchmark does not tick
    window->show();
    for (bool zoneEdit : {true, false}) {
        const std::string what = zoneEdit ? "zone moved" : "layer of the live scene moved";
        const std::string show = "/200 zones, 50 scenes x 20 layers, " + what;
        bench::tune(benchmark::RegisterBenchmark(("undo step" + show).c_str(), undoStep, zoneEdit));
        bench::tune(benchmark::RegisterBenchmark(("record step, main window" + show).c_str(), recordStep, zoneEdit));
        bench::tune(
            benchmark::RegisterBenchmark(("record step, history alone" + show).c_str(), historyRecord, zoneEdit));
    }
    return true;
}

void tearDown()
{
    delete window;
    window = nullptr;
    delete bigShow;
    bigShow = nullptr;
}

const bench::Setup setup(setUp, tearDown, bench::makeEditorApplication);

} // namespace
