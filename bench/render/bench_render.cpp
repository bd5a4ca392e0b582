// The program frame of the reference show (reference.lmvx: 1920 x 1080, the seven zones of layout preset 2 in
// per-zone fill, no borders, a 1280 x 720 still stretched over the frame; its stills are drawn at start-up) and two
// baselines of the same sizes: copying a frame's bytes and one smooth full-frame drawImage. Absolute times vary
// between machines, so every result is also printed as a ratio to the memcpy of its frame size (buffers that stay in
// the CPU caches), and for reference to the same copy through buffers that do not.
//
// Run pinned to one core, as the targets are set: taskset -c 0 bench_render
#include "media/mediapool.h"
#include "model/projectfile.h"
#include "render/engine.h"
#include "render/caches.h"

#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const QSize kFullHd(1920, 1080);
const QSize kUhd(3840, 2160);

struct Reference
{
    QTemporaryDir dir;
    Project project;
    MediaPool pool;
    QImage still;
};
Reference *reference = nullptr;

// A still with detail everywhere: gradients, discs, fine lines and text, so scaling really filters.
QImage makeStill(int variant)
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 1280, 720);
    sky.setColorAt(0, variant ? QColor(20, 30, 120) : QColor(150, 20, 40));
    sky.setColorAt(1, variant ? QColor(0, 180, 160) : QColor(250, 180, 30));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 40; ++i) {
        QRadialGradient glow(QPointF(i * 37 % 1280, i * 91 % 720), 30 + i % 7 * 12);
        glow.setColorAt(0, QColor::fromHsv((i * 29 + variant * 90) % 360, 200, 255, 200));
        glow.setColorAt(1, Qt::transparent);
        p.setBrush(glow);
        p.setPen(Qt::NoPen);
        p.drawEllipse(glow.center(), glow.radius(), glow.radius());
    }
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    for (int x = 0; x < 1280; x += 16)
        p.drawLine(x, 0, x, 720);
    for (int y = 0; y < 720; y += 16)
        p.drawLine(0, y, 1280, y);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(160);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, variant ? QStringLiteral("B") : QStringLiteral("A"));
    return image;
}

bool setUp(QString *error)
{
    reference = new Reference;
    const QString show = reference->dir.filePath(QStringLiteral("reference.lmvx"));
    if (!QFile::copy(QStringLiteral(LUMIVANE_REFERENCE_SHOW), show)) {
        *error = QStringLiteral("cannot copy the reference show");
        return false;
    }
    reference->still = makeStill(0);
    if (!reference->still.save(reference->dir.filePath(QStringLiteral("still-a.png"))) ||
        !makeStill(1).save(reference->dir.filePath(QStringLiteral("still-b.png")))) {
        *error = QStringLiteral("cannot write the stills");
        return false;
    }
    return loadProjectFile(show, &reference->project, error);
}

double scaleFor(const QSize &size)
{
    return double(size.width()) / reference->project.width;
}

void memcpyFrame(benchmark::State &state, QSize size)
{
    QImage from(size, QImage::Format_RGB32), to(size, QImage::Format_RGB32);
    from.fill(Qt::darkCyan);
    to.fill(Qt::black);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

// The same copy through buffers that together far exceed the CPU caches: the memory-bandwidth floor that a frame
// passing through a tick actually meets.
void memcpyFrameOutOfCache(benchmark::State &state, QSize size)
{
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    const int count = int(std::max<qint64>(3, (256LL << 20) / bytes));
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(size, QImage::Format_RGB32);
        frames.back().fill(Qt::darkCyan);
    }
    int i = 0;
    for (auto _ : state) {
        const int next = (i + 1) % count;
        std::memcpy(frames[size_t(next)].bits(), frames[size_t(i)].constBits(), size_t(bytes));
        benchmark::ClobberMemory();
        i = next;
    }
}

void smoothDraw(benchmark::State &state, QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), reference->still);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// The tick's work: Engine::advance at the given size with scene 1 live, or mid-way through a 1 s transition
// from scene 2 into scene 1.
void programFrame(benchmark::State &state, QSize size, QString kind, bool keep)
{
    const caches::Fresh fresh;
    const caches::Off off(!keep);
    Engine engine(&reference->project, &reference->pool);
    double clock = 0;
    engine.setTimeSource([&clock] { return clock; });
    const QList<Scene> &scenes = reference->project.scenes;
    if (kind.isEmpty()) {
        engine.take(scenes.at(0).id, QStringLiteral("cut"), 0);
    } else {
        engine.take(scenes.at(1).id, QStringLiteral("cut"), 0);
        engine.take(scenes.at(0).id, kind, 1000);
        clock = 0.5;
    }
    engine.advance(scaleFor(size)); // the first frame after a take also scales the stills once
    for (auto _ : state) {
        engine.advance(scaleFor(size));
        benchmark::DoNotOptimize(engine.lastFrame.constBits());
    }
    if (engine.lastFrame.size() != size)
        state.SkipWithError("wrong frame size");
}

std::string sizeName(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Tracked results and their ceilings as multiples of the memcpy of the same size.
const std::map<std::string, double> kTargets = {
    {"still/1920x1080", 4}, {"still/3840x2160", 4}, {"transition:blocks/1920x1080", 6},
    {"transition:circle/1920x1080", 6}};

benchmark::internal::Benchmark *tune(benchmark::internal::Benchmark *b)
{
    // Wall time: Qt's raster engine hands parts of a smooth draw to its own threads.
    return b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void registerAll()
{
    for (QSize size : {kFullHd, kUhd}) {
        const std::string s = sizeName(size);
        tune(benchmark::RegisterBenchmark(("memcpy/" + s).c_str(), memcpyFrame, size));
        tune(benchmark::RegisterBenchmark(("memcpy, out of cache/" + s).c_str(), memcpyFrameOutOfCache, size));
        tune(benchmark::RegisterBenchmark(("smooth drawImage 1280x720/" + s).c_str(), smoothDraw, size));
        tune(benchmark::RegisterBenchmark(("still/" + s).c_str(), programFrame, size, QString(), true));
        tune(benchmark::RegisterBenchmark(("still, caches off/" + s).c_str(), programFrame, size, QString(), false));
    }
    for (const char *kind : {"blocks", "circle"}) {
        const std::string k = kind;
        const std::string s = sizeName(kFullHd);
        tune(benchmark::RegisterBenchmark(("transition:" + k + "/" + s).c_str(), programFrame, kFullHd,
                                     QString::fromLatin1(kind), true));
        tune(benchmark::RegisterBenchmark(("transition:" + k + ", caches off/" + s).c_str(), programFrame, kFullHd,
                                     QString::fromLatin1(kind), false));
    }
}

// The console output plus, at the end, every median (or single run) as a ratio to memcpy of its size.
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
        std::printf("\nRatio to memcpy of the same frame size (median real time), and to the same copy out of cache:\n");
        for (const auto &[name, single] : singles)
            medians.emplace(name, single); // a name without repetitions keeps its one run
        for (const auto &[name, ms] : medians) {
            const std::string size = name.substr(name.rfind('/') + 1);
            const auto base = medians.find("memcpy/" + size);
            if (base == medians.end() || base->second <= 0)
                continue;
            const double ratio = ms / base->second;
            const auto cold = medians.find("memcpy, out of cache/" + size);
            std::printf("  %-44s %8.2f ms %7.2fx", name.c_str(), ms, ratio);
            if (cold != medians.end() && cold->second > 0)
                std::printf(" %7.2fx", ms / cold->second);
            const auto target = kTargets.find(name);
            if (target != kTargets.end())
                std::printf("   target <= %.0fx: %s", target->second, ratio <= target->second ? "met" : "MISSED");
            std::printf("\n");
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
    QGuiApplication app(argc, argv);

    // Medians of several repetitions unless told otherwise.
    std::vector<char *> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char repetitions[] = "--benchmark_repetitions=7";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    if (!repetitionsGiven) {
        args.insert(args.begin() + 1, {repetitions, aggregatesOnly, minTime});
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    QString error;
    if (!setUp(&error)) {
        std::fprintf(stderr, "bench_render: %s\n", qPrintable(error));
        return 1;
    }
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete reference;
    return 0;
}
