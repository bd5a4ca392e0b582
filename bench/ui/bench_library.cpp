// The library tab with 500 pictures, a few of them 6000 x 4000 JPEGs: how long the GUI thread (and so the frame
// clock) is held while the library is rebuilt and its thumbnails arrive, cold and with the thumbnails kept. Also
// the one-off cost of the effects tab's pictures at start-up.
#include "bench/support/bench.h"
#include "bench/support/editorapp.h"
#include "media/thumbnails.h"
#include "render/effects.h"
#include "ui/effectthumbnail.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPictures = 500;
constexpr int kLarge = 5;

struct Fixture
{
    QTemporaryDir dir;
    MainWindow *window = nullptr;
};
Fixture *fixture = nullptr;

// Rebuilds the library and runs the event loop until every thumbnail is in, recording the longest time the GUI
// thread went without serving a 1 ms timer: what a frame tick due in that time would have waited.
void libraryRefresh(benchmark::State &state, bool cold)
{
    MainWindow *w = fixture->window;
    double longestMs = 0, blockingMs = 0, completeMs = 0;
    for (auto _ : state) {
        if (cold)
            w->thumbnails()->forget();
        QElapsedTimer clock;
        clock.start();
        w->refreshLibrary();
        const qint64 rebuilt = clock.nsecsElapsed();
        qint64 last = rebuilt, longest = rebuilt;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        probe.start(1);
        while (w->thumbnails()->pending() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        longestMs = std::max(longestMs, longest / 1e6);
        blockingMs = std::max(blockingMs, rebuilt / 1e6);
        completeMs = std::max(completeMs, clock.nsecsElapsed() / 1e6);
    }
    state.counters["longest stall ms"] = longestMs;
    state.counters["rebuild ms"] = blockingMs;
    state.counters["all thumbnails ms"] = completeMs;
    state.counters["target stall ms"] = 50;
}

void effectThumbnails(benchmark::State &state)
{
    for (auto _ : state) {
        for (const effects::EffectInfo &entry : effects::table())
            benchmark::DoNotOptimize(effectThumbnail(entry));
    }
}

bool setUp(QString *error)
{
    fixture = new Fixture;
    if (!fixture->dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    QStringList paths;
    for (int i = 0; i < kPictures; ++i) {
        // Photographs of a camera among screen-sized stills: noise keeps the JPEGs realistically heavy.
        const QSize size = i % (kPictures / kLarge) == 0 ? QSize(6000, 4000) : QSize(1280, 720);
        QImage picture(size, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor::fromHsv((i * 37) % 360, 200, 220));
        for (int y = 0; y < size.height(); y += 97)
            painter.fillRect(0, y, size.width(), 40, QColor::fromHsv((i * 53 + y) % 360, 160, 120));
        painter.end();
        const QString path = fixture->dir.filePath(QStringLiteral("picture-%1.jpg").arg(i));
        if (!picture.save(path, "JPG", 85)) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        paths << path;
    }
    fixture->window = new MainWindow;
    fixture->window->frameClock()->stop(); // only the library's own work is measured
    fixture->window->show();
    fixture->window->addToLibrary(paths);
    fixture->window->thumbnails()->finish();
    for (bool cold : {true, false}) {
        benchmark::RegisterBenchmark(cold ? "libraryRefresh/500 pictures, cold" : "libraryRefresh/500 pictures, kept",
                                     libraryRefresh, cold)
            ->UseRealTime()
            ->Iterations(cold ? 2 : 5)
            ->Unit(benchmark::kMillisecond);
    }
    bench::tune(benchmark::RegisterBenchmark("effectThumbnails/19 at start-up", effectThumbnails));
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
