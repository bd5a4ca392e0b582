// One whole frame tick of the main window on the reference show (1920 x 1080, seven zones, a stretched still):
// engine advance, the LED matrix sent to a loopback receiver, and the repaint of the views. The tick must fit
// the 33 ms budget of 30 frames a second.
#include "app/startup.h"
#include "output/matrixsender.h"
#include "output/outputwindow.h"
#include "render/engine.h"
#include "render/frameclock.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    QUdpSocket receiver; // bound, never read: what a controller on loopback costs the sender
    MainWindow *window = nullptr;
};
Fixture *fixture = nullptr;

QImage makeStill(QColor a, QColor b)
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1280, 720);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    for (int x = 0; x < 1280; x += 16)
        p.drawLine(x, 0, x, 720);
    return image;
}

bool setUp(QString *error)
{
    fixture = new Fixture;
    const QString show = fixture->dir.filePath(QStringLiteral("reference.lmvx"));
    if (!QFile::copy(QStringLiteral(LUMIVANE_REFERENCE_SHOW), show) ||
        !makeStill(QColor(150, 20, 40), QColor(250, 180, 30)).save(fixture->dir.filePath("still-a.png")) ||
        !makeStill(QColor(20, 30, 120), QColor(0, 180, 160)).save(fixture->dir.filePath("still-b.png"))) {
        *error = QStringLiteral("cannot prepare the reference show");
        return false;
    }
    if (!fixture->receiver.bind(QHostAddress::LocalHost, 0)) {
        *error = fixture->receiver.errorString();
        return false;
    }
    fixture->window = new MainWindow;
    if (!fixture->window->openProject(show)) {
        *error = QStringLiteral("cannot open the reference show");
        return false;
    }
    fixture->window->frameClock()->stop(); // the benchmark drives the ticks itself
    fixture->window->show();
    fixture->window->ledToggle()->setChecked(true); // output window shown: full-size frames
    MatrixSender *sender = fixture->window->matrix();
    MatrixConfig config = fixture->window->currentProject().matrix;
    config.host = QStringLiteral("127.0.0.1");
    config.width = 64;
    config.height = 64;
    sender->setPortOverride(fixture->receiver.localPort());
    return sender->start(config, error);
}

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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    configureApplication(app);
    benchmark::Initialize(&argc, argv);
    QString error;
    if (!setUp(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    for (bool shown : {true, false}) {
        benchmark::RegisterBenchmark(shown ? "frameTick/output window shown" : "frameTick/monitor only", frameTick,
                                     shown)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete fixture->window;
    return 0;
}
