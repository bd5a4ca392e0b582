// One whole frame tick of the main window on the reference show (1920 x 1080, seven zones, a stretched still):
// engine advance, the LED matrix sent to a loopback receiver, and the repaint of the views. The tick must fit
// the 33 ms budget of 30 frames a second.
#include "bench/support/bench.h"
#include "bench/support/editorapp.h"
#include "bench/support/reference.h"
#include "output/matrixsender.h"
#include "output/outputwindow.h"
#include "render/engine.h"
#include "render/frameclock.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace {

struct Fixture
{
    QUdpSocket receiver; // bound, never read: what a controller on loopback costs the sender
    MainWindow *window = nullptr;
};
Fixture *fixture = nullptr;

void frameTick(benchmark::State &state, bool outputShown)
{
    MainWindow *w = fixture->window;
    w->ledToggle()->setChecked(outputShown);
    for (auto _ : state) {
        w->frameTick();
        // The views paint when the event loop runs, as they would between ticks.
        QCoreApplication::processEvents();
        fixture->receiver.readAll();
    }
    const QImage &frame = w->liveEngine()->lastFrame;
    if (outputShown && frame.size() != QSize(1920, 1080))
        state.SkipWithError("the tick did not render at full size");
    state.counters["budget 33 ms"] = kFrameTickMs;
}

bool setUp(QString *error)
{
    const bench::ReferenceShow *show = bench::referenceShow(error);
    if (!show)
        return false;
    fixture = new Fixture;
    if (!fixture->receiver.bind(QHostAddress::LocalHost, 0)) {
        *error = fixture->receiver.errorString();
        return false;
    }
    fixture->window = new MainWindow;
    if (!fixture->window->openProject(show->path)) {
        *error = QStringLiteral("cannot open the reference show");
        return false;
    }
    fixture->window->frameClock()->stop(); // the benchmark drives the ticks itself
    fixture->window->show();
    fixture->window->ledToggle()->setChecked(true); // output window shown: full-size frames
    MatrixSender *sender = fixture->window->matrix();
    Project sent = fixture->window->currentProject();
    MatrixConfig &config = sent.controllers[0];
    config.host = QStringLiteral("127.0.0.1");
    config.width = 64;
    config.height = 64;
    sender->setPortOverride(fixture->receiver.localPort());
    if (!sender->start(sent, error))
        return false;
    for (bool shown : {true, false}) {
        benchmark::RegisterBenchmark(shown ? "frameTick/output window shown" : "frameTick/monitor only", frameTick,
                                     shown)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}

void tearDown()
{
    if (fixture)
        delete fixture->window;
    delete fixture;
    fixture = nullptr;
}

const bench::Setup setup(setUp, tearDown, bench::makeEditorApplication);

} // namespace
