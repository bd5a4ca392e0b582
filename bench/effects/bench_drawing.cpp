// Costs of the generated effects, zone borders and text layers at 1920 x 1080, and of the reference show's
// program frame with an effect layer, a ticker and rainbow borders added, each as a ratio to copying the bytes of a
// 1920 x 1080 frame in the same run. Time advances by one frame (1/30 s) per iteration, as on the show clock, so
// nothing is measured on a picture that stands still.
//
// Run pinned to one core, as the targets are set: taskset -c 0 bench_drawing
#include "media/mediapool.h"
#include "model/projectfile.h"
#include "model/zonegeometry.h"
#include "render/borders.h"
#include "render/effects.h"
#include "render/engine.h"
#include "render/caches.h"
#include "render/texteffects.h"
#include "render/textlayer.h"

#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const QSize kFrame(1920, 1080);
constexpr double kTick = 1.0 / 30;

void memcpyFrame(benchmark::State &state)
{
    QImage from(kFrame, QImage::Format_RGB32), to(kFrame, QImage::Format_RGB32);
    from.fill(Qt::darkCyan);
    to.fill(Qt::black);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

// A painter set up as the compositor sets it up.
void prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

void effect(benchmark::State &state, QString id)
{
    const effects::EffectInfo *info = effects::find(id);
    QImage frame(kFrame, QImage::Format_RGB32);
    frame.fill(QColor(40, 40, 60));
    double t = 10;
    for (auto _ : state) {
        QPainter p(&frame);
        prepare(p);
        effects::draw(p, id, QRectF(0, 0, 1920, 1080), t, QColor(info->color), QColor(info->color2), 50);
        p.end();
        t += kTick;
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void border(benchmark::State &state, QString style)
{
    const QList<Zone> zones = layoutPresetZones(2, 1920, 1080);
    QImage frame(kFrame, QImage::Format_RGB32);
    frame.fill(QColor(40, 40, 60));
    double t = 10;
    for (auto _ : state) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (Zone zone : zones) {
            zone.border.style = style;
            borders::draw(p, zonePath(zone), zone.border, t);
        }
        p.end();
        t += kTick;
        benchmark::DoNotOptimize(frame.constBits());
    }
}

Layer tickerLayer(const QString &fx, int outlineWidth)
{
    Layer layer;
    layer.type = LayerType::Text;
    layer.text = QStringLiteral("Chào mừng quý khách\nĐêm nhạc hội 2026");
    layer.textFx = fx;
    layer.fontSize = 120;
    layer.outlineWidth = outlineWidth;
    layer.rect = QRectF(0, 660, 1920, 400);
    return layer;
}

void text(benchmark::State &state, QString fx, int outlineWidth)
{
    const Layer layer = tickerLayer(fx, outlineWidth);
    QImage frame(kFrame, QImage::Format_RGB32);
    frame.fill(QColor(40, 40, 60));
    double t = 10;
    for (auto _ : state) {
        QPainter p(&frame);
        prepare(p);
        drawTextLayer(p, layer, t);
        p.end();
        t += kTick;
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// ---- the reference show

struct Show
{
    QTemporaryDir dir;
    Project project;
    MediaPool pool;
};
Show *show = nullptr;

QImage makeStill(int variant)
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 1280, 720);
    sky.setColorAt(0, variant ? QColor(20, 30, 120) : QColor(150, 20, 40));
    sky.setColorAt(1, variant ? QColor(0, 180, 160) : QColor(250, 180, 30));
    p.fillRect(image.rect(), sky);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    for (int x = 0; x < 1280; x += 16)
        p.drawLine(x, 0, x, 720);
    for (int y = 0; y < 720; y += 16)
        p.drawLine(0, y, 1280, y);
    return image;
}

// The show of bench/render (1920 x 1080, the seven zones of preset 2 in per-zone fill, a 1280 x 720 still over the
// frame) when that file is at hand, else the same show built here.
bool loadShow(QString *error)
{
    show = new Show;
    for (int v : {0, 1}) {
        if (!makeStill(v).save(show->dir.filePath(v ? QStringLiteral("still-b.png") : QStringLiteral("still-a.png")))) {
            *error = QStringLiteral("cannot write the stills");
            return false;
        }
    }
#ifdef LUMIVANE_REFERENCE_SHOW
    const QString file = show->dir.filePath(QStringLiteral("reference.lmvx"));
    if (QFile::copy(QStringLiteral(LUMIVANE_REFERENCE_SHOW), file))
        return loadProjectFile(file, &show->project, error);
#endif
    Project &project = show->project;
    project = Project::createNew();
    project.zones = layoutPresetZones(2, 1920, 1080);
    project.fill = FillMode::PerZone;
    Layer still;
    still.id = newId();
    still.type = LayerType::Image;
    still.path = show->dir.filePath(QStringLiteral("still-a.png"));
    still.rect = QRectF(0, 0, 1920, 1080);
    project.scenes.first().layers.append(still);
    return true;
}

// The reference show with an effect layer over the still, a two-line ticker and rainbow borders on every zone. With
// an empty effect id the same frame without anything of ours: an effect layer that draws nothing still makes the
// compositor render the scene every frame, so the difference is what effect, ticker and borders cost.
void showFrame(benchmark::State &state, QString effectId, bool keep)
{
    Project project = show->project;
    Scene &scene = project.scenes.first();
    const effects::EffectInfo *info = effects::find(effectId);
    Layer fx;
    fx.id = newId();
    fx.type = LayerType::Effect;
    fx.effect = effectId;
    fx.color = QColor(info ? info->color : "#ffffff");
    fx.color2 = QColor(info ? info->color2 : "#ffffff");
    fx.rect = QRectF(0, 0, 1920, 1080);
    scene.layers.append(fx);
    if (info) {
        Layer ticker = tickerLayer(QStringLiteral("left"), 6);
        ticker.id = newId();
        scene.layers.append(ticker);
        for (Zone &zone : project.zones) {
            zone.border.style = QStringLiteral("rainbow");
            zone.border.width = 12;
        }
    }

    const caches::Fresh fresh;
    const caches::Off off(!keep);
    Engine engine(&project, &show->pool);
    double clock = 0;
    engine.setTimeSource([&clock] { return clock; });
    show->pool.sync(&scene, nullptr, nullptr);
    engine.take(scene.id, QStringLiteral("cut"), 0);
    // A running show: stills scaled, masks made and the allocator settled on frame-sized blocks.
    for (int i = 0; i < 10; ++i) {
        clock += kTick;
        engine.advance(1.0);
    }
    for (auto _ : state) {
        clock += kTick;
        engine.advance(1.0);
        benchmark::DoNotOptimize(engine.lastFrame.constBits());
    }
    if (engine.lastFrame.size() != kFrame)
        state.SkipWithError("wrong frame size");
}

// ---- registration and report

std::map<std::string, double> targets;

benchmark::internal::Benchmark *tune(benchmark::internal::Benchmark *b)
{
    // Wall time: Qt's raster engine hands parts of a smooth draw to its own threads.
    return b->UseRealTime()->Unit(benchmark::kMillisecond);
}

template <typename... Args> void add(const std::string &name, double target, Args &&...args)
{
    tune(benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...));
    if (target > 0)
        targets[name] = target;
}

void registerAll()
{
    add("memcpy 1920x1080", 0, memcpyFrame);
    for (const effects::EffectInfo &info : effects::table())
        add(std::string("effect/") + info.id, 4, effect, QString::fromUtf8(info.id));
    for (const auto &style : borders::choices()) {
        if (style.first != QLatin1String("none"))
            add("border/" + style.first.toStdString(), 4, border, style.first);
    }
    for (const auto &fx : textfx::choices()) {
        add("text/" + fx.first.toStdString(), 1.5, text, fx.first, 0);
        add("text outlined/" + fx.first.toStdString(), 1.5, text, fx.first, 6);
    }
    add("show frame without effect, ticker or borders", 0, showFrame, QString(), true);
    for (const char *id : {"waves", "plasma", "tunnel3", "snow"}) {
        add(std::string("show frame/") + id, 8, showFrame, QString::fromLatin1(id), true);
        add(std::string("show frame, caches off/") + id, 0, showFrame, QString::fromLatin1(id), false);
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
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration)
                singles[name] = ms;
            else if (run.aggregate_name == "median")
                medians[name] = ms;
            if (std::find(order.begin(), order.end(), name) == order.end())
                order.push_back(name);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[name, single] : singles)
            medians.emplace(name, single);
        const auto base = medians.find("memcpy 1920x1080");
        if (base == medians.end() || base->second <= 0)
            return;
        std::printf("\nRatio to memcpy of a 1920x1080 frame (%.3f ms, median real time):\n", base->second);
        int met = 0;
        int missed = 0;
        for (const std::string &name : order) {
            const double ms = medians[name];
            const double ratio = ms / base->second;
            std::printf("  %-36s %8.2f ms %8.2fx", name.c_str(), ms, ratio);
            const auto target = targets.find(name);
            if (target != targets.end()) {
                const bool ok = ratio <= target->second;
                (ok ? met : missed)++;
                std::printf("   target <= %.1fx: %s", target->second, ok ? "met" : "MISSED");
            }
            std::printf("\n");
        }
        std::printf("Targets met: %d, missed: %d\n", met, missed);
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
    std::vector<std::string> order;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // Medians of several repetitions unless told otherwise.
    std::vector<char *> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.1";
    if (!repetitionsGiven)
        args.insert(args.begin() + 1, {repetitions, aggregatesOnly, minTime});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    QString error;
    if (!loadShow(&error)) {
        std::fprintf(stderr, "bench_drawing: %s\n", qPrintable(error));
        return 1;
    }
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete show;
    return 0;
}
