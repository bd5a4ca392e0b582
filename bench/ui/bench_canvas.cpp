// One paint of the editing canvas at 700 x 420 on the reference show (1920 x 1080, the seven zones of layout
// preset 2, a stretched still), in zone mode with every zone wearing the rainbow border and in layer mode, and one
// press-drag-release on a crowded project (200 zones, polygons of 1,000 points among them, and 200 layers). The
// canvas repaints on every 33 ms frame tick beside the program monitor, so each result is printed as a share of
// that tick and as a ratio to copying one 1920 x 1080 frame's bytes.
//
// Run pinned to one core: taskset -c 0 bench_canvas
#include "app/startup.h"
#include "media/mediapool.h"
#include "model/projectfile.h"
#include "ui/canvas.h"

#include <QApplication>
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

struct Reference
{
    QTemporaryDir dir;
    Project project;
    Project crowded;
    MediaPool pool;
};
Reference *reference = nullptr;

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

bool setUp(QString *error)
{
    reference = new Reference;
    const QString show = reference->dir.filePath(QStringLiteral("reference.lmvx"));
    if (!QFile::copy(QStringLiteral(LUMIVANE_REFERENCE_SHOW), show) ||
        !makeStill(QColor(150, 20, 40), QColor(250, 180, 30)).save(reference->dir.filePath("still-a.png")) ||
        !makeStill(QColor(20, 30, 120), QColor(0, 180, 160)).save(reference->dir.filePath("still-b.png"))) {
        *error = QStringLiteral("cannot prepare the reference show");
        return false;
    }
    if (!loadProjectFile(show, &reference->project, error))
        return false;
    for (Zone &zone : reference->project.zones) {
        zone.border.style = QStringLiteral("rainbow");
        zone.border.width = 12;
    }
    reference->crowded = crowdedProject();
    return true;
}

void memcpyFrame(benchmark::State &state)
{
    QImage from(1920, 1080, QImage::Format_RGB32), to(1920, 1080, QImage::Format_RGB32);
    from.fill(Qt::darkCyan);
    to.fill(Qt::black);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

void canvasPaint(benchmark::State &state, bool zoneMode)
{
    Canvas canvas(&reference->pool);
    canvas.resize(kCanvas);
    canvas.setProject(&reference->project, 0);
    canvas.setZoneMode(zoneMode);
    // A selection, so the outline and handles are part of the paint.
    canvas.setSelectedZone(reference->project.zones.first().id);
    canvas.setSelectedLayer(reference->project.scenes.first().layers.first().id);
    QImage target(kCanvas, QImage::Format_RGB32);
    canvas.render(&target); // the stills are decoded once
    for (auto _ : state) {
        canvas.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void mouse(Canvas &canvas, QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, canvas.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &event);
}

// Hit test, a drag step and the release on the crowded project, without the repaint they schedule.
void pressDragRelease(benchmark::State &state, bool zoneMode)
{
    Project project = reference->crowded;
    Canvas canvas(&reference->pool);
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

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const double ms = run.GetAdjustedRealTime() * unitToMs(run.time_unit);
            if (run.run_type == Run::RT_Iteration)
                singles[run.run_name.function_name] = ms;
            else if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = ms;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[name, single] : singles)
            medians.emplace(name, single);
        const auto base = medians.find("memcpy/1920x1080");
        if (base == medians.end() || base->second <= 0)
            return;
        std::printf(
            "\nMedian real time, as a share of the 33 ms tick and as a ratio to memcpy of a 1920x1080 frame:\n");
        for (const auto &[name, ms] : medians) {
            std::printf("  %-36s %8.3f ms %6.1f%% of tick %8.2fx memcpy\n", name.c_str(), ms, 100 * ms / kTickMs,
                        ms / base->second);
        }
        std::fflush(stdout);
    }

private:
    static double unitToMs(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        case benchmark::kMillisecond:
            return 1;
        default:
            return 1e3;
        }
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> singles;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    configureApplication(app);

    std::vector<char *> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    if (!repetitionsGiven)
        args.insert(args.begin() + 1, {repetitions, aggregatesOnly, minTime});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    QString error;
    if (!setUp(&error)) {
        std::fprintf(stderr, "bench_canvas: %s\n", qPrintable(error));
        return 1;
    }
    benchmark::RegisterBenchmark("memcpy/1920x1080", memcpyFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("canvas paint/zone mode, borders", canvasPaint, true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("canvas paint/layer mode", canvasPaint, false)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("press and drag/200 zones", pressDragRelease, true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("press and drag/200 layers", pressDragRelease, false)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete reference;
    return 0;
}
