// The program frame of the reference show (reference.lmvx: 1920 x 1080, the seven zones of layout preset 2 in
// per-zone fill, no borders, a 1280 x 720 still stretched over the frame; its stills are drawn at start-up) at full
// HD and 4K, and a baseline of the same sizes: one smooth full-frame drawImage of the reference still. Beside it the
// same show dressed as on a real night (an effect over the still, an outlined two-line ticker, rainbow borders on
// every zone), every transition mid-way, a thousand small zones against one, a wall of 512 identical full-frame zones,
// and the show on 1, 2 and more render threads. A show without pictures (fireworks, a 140 px outlined ticker, rainbow
// borders on two zones) drawn at the scales the window and the pixel matrices draw at, and readied at each: a frame
// at a smaller scale should cost what its pixels cost. Absolute times vary between machines, so every result is also
// printed as a ratio to the memcpy of its frame size.
#include "bench/support/bench.h"
#include "bench/support/reference.h"
#include "render/caches.h"
#include "render/drawingmode.h"
#include "render/effects.h"
#include "render/engine.h"
#include "render/transitions.h"
#include "render/workers.h"

#include <QPainter>

#include <algorithm>
#include <string>

namespace {

const QSize kFullHd(1920, 1080);
const QSize kUhd(3840, 2160);
constexpr double kTick = 1.0 / 30;

bench::ReferenceShow *reference = nullptr;
QImage still;

double scaleFor(const QSize &size)
{
    return double(size.width()) / reference->project.width;
}

void smoothDraw(benchmark::State &state, QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), still);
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
    const drawing::UseReference referenceDrawing(!keep);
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

// ---- The show as it runs on a night

Layer effectLayer(const QString &id, const QRectF &rect)
{
    const effects::EffectInfo *info = effects::find(id);
    Layer fx;
    fx.id = newId();
    fx.type = LayerType::Effect;
    fx.name = id;
    fx.effect = id;
    fx.color = QColor(info ? info->color : "#ffffff");
    fx.color2 = QColor(info ? info->color2 : "#ffffff");
    fx.rect = rect;
    return fx;
}

Layer tickerLayer()
{
    Layer layer;
    layer.id = newId();
    layer.type = LayerType::Text;
    layer.text = QStringLiteral("Chào mừng quý khách\nĐêm nhạc hội 2026");
    layer.textFx = QStringLiteral("left");
    layer.fontSize = 120;
    layer.outlineWidth = 6;
    layer.rect = QRectF(0, 660, 1920, 400);
    return layer;
}

// The reference show with an effect over scene 1's still, the ticker above it and rainbow borders on every zone.
Project dressedShow(const QString &effectId)
{
    Project project = reference->project;
    Scene &scene = project.scenes.first();
    scene.layers.append(effectLayer(effectId, QRectF(0, 0, 1920, 1080)));
    scene.layers.append(tickerLayer());
    for (Zone &zone : project.zones) {
        zone.border.style = QStringLiteral("rainbow");
        zone.border.width = 12;
    }
    return project;
}

// count zones of w x h with rainbow borders laid row by row over the frame (one zone covering the frame when count is
// 1), scene 1 an effect over the whole frame.
Project tiledShow(int count, const QString &effectId)
{
    Project project = reference->project;
    project.scenes.first().layers = {effectLayer(effectId, QRectF(0, 0, 1920, 1080))};
    project.fill = FillMode::Span;
    project.zones.clear();
    const int columns = 1920 / 48;
    for (int i = 0; i < count; ++i) {
        Zone zone;
        zone.id = newId();
        zone.rect = count == 1 ? QRectF(0, 0, 1920, 1080) : QRectF(4 + i % columns * 48, 4 + i / columns * 36, 40, 30);
        zone.border.style = QStringLiteral("rainbow");
        zone.border.width = 3;
        project.zones.append(zone);
    }
    return project;
}

// count zones each covering the whole frame with a 30 px rainbow border, scene 1 an effect over the whole frame: a
// wall of identical zones, each laid wholly over the one before.
Project stackedShow(int count, const QString &effectId)
{
    Project project = reference->project;
    project.scenes.first().layers = {effectLayer(effectId, QRectF(0, 0, 1920, 1080))};
    project.zones.clear();
    for (int i = 0; i < count; ++i) {
        Zone zone;
        zone.id = newId();
        zone.rect = QRectF(0, 0, 1920, 1080);
        zone.border.style = QStringLiteral("rainbow");
        zone.border.width = 30;
        project.zones.append(zone);
    }
    return project;
}

// Two large zones side by side with 12 px rainbow borders, scene 1 fireworks over the frame under a two-line 140 px
// ticker with a 6 px outline: nothing in it is a picture, so all of a frame is drawn anew every tick.
Project nightShow()
{
    Project project = reference->project;
    project.zones.clear();
    for (const QRectF &rect : {QRectF(40, 40, 900, 1000), QRectF(980, 40, 900, 1000)}) {
        Zone zone;
        zone.id = newId();
        zone.rect = rect;
        zone.radius = 20;
        zone.border.style = QStringLiteral("rainbow");
        zone.border.width = 12;
        project.zones.append(zone);
    }
    Layer ticker = tickerLayer();
    ticker.fontSize = 140;
    project.scenes.first().layers = {effectLayer(QStringLiteral("fireworks"), QRectF(0, 0, 1920, 1080)), ticker};
    return project;
}

void showFramesAt(benchmark::State &state, Project project, double scale, QSize size, QString kind, int threads);

// Frames of project's scene 1 (or mid-way into it from scene 2 when kind is given), the show clock a tick further
// every frame; threads render threads (0: every core). Reports the slowest frame against the mean as well.
void showFrames(benchmark::State &state, Project project, QSize size, QString kind, int threads)
{
    showFramesAt(state, project, scaleFor(size), size, kind, threads);
}

// The same at a render scale, the frame of the size the engine gives it.
void scaledShowFrames(benchmark::State &state, Project project, double scale, int threads)
{
    const Engine sizing(&project, nullptr);
    showFramesAt(state, project, scale, sizing.frameSize(scale), QString(), threads);
}

// Engine::ready of project's scene 1 at scale from empty caches, as when an operator selects the scene: its ticker
// at every place within a pixel, its borders' masks, the frames' memory.
void readyShow(benchmark::State &state, Project project, double scale)
{
    const Scene &scene = project.scenes.first();
    reference->pool.sync(&scene, nullptr, nullptr);
    double clock = 0;
    for (auto _ : state) {
        const caches::Fresh fresh;
        Engine engine(&project, &reference->pool);
        engine.setTimeSource([&clock] { return clock; });
        engine.ready(scene.id, scale, QStringLiteral("fade"));
        clock += kTick;
    }
}

void showFramesAt(benchmark::State &state, Project project, double scale, QSize size, QString kind, int threads)
{
    const caches::Fresh fresh;
    workers::setThreadCount(threads);
    const Scene &scene = project.scenes.first();
    Engine engine(&project, &reference->pool);
    double clock = 0;
    engine.setTimeSource([&clock] { return clock; });
    reference->pool.sync(&scene, nullptr, kind.isEmpty() ? nullptr : &project.scenes.at(1));
    if (!kind.isEmpty()) {
        engine.take(project.scenes.at(1).id, QStringLiteral("cut"), 0);
        engine.take(scene.id, kind, 1000000);
        clock = 500; // mid-way through a 1000 s transition for every frame measured
    } else {
        engine.take(scene.id, QStringLiteral("cut"), 0);
    }
    // A running show: stills scaled, masks made and the allocator settled on frame-sized blocks.
    for (int i = 0; i < 10; ++i) {
        clock += kTick;
        engine.advance(scale);
    }
    double slowest = 0;
    double total = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        clock += kTick;
        const auto start = std::chrono::steady_clock::now();
        engine.advance(scale);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, ms);
        total += ms;
        ++frames;
        benchmark::DoNotOptimize(engine.lastFrame.constBits());
    }
    if (frames > 0)
        state.counters["slowest/mean"] = slowest / (total / frames);
    workers::setThreadCount(0);
    if (engine.lastFrame.size() != size)
        state.SkipWithError("wrong frame size");
}

void registerShow(const std::string &name, const Project &project, QSize size, const QString &kind = QString(),
                  int threads = 0)
{
    bench::tune(benchmark::RegisterBenchmark((name + "/" + bench::sizeName(size)).c_str(), showFrames, project, size,
                                             kind, threads));
}

bool setUp(QString *error)
{
    reference = bench::referenceShow(error);
    if (!reference)
        return false;
    still = bench::referenceStill(0);
    bench::registerMemcpy(kUhd);
    for (QSize size : {kFullHd, kUhd}) {
        const std::string s = bench::sizeName(size);
        bench::tune(benchmark::RegisterBenchmark(("smooth drawImage 1280x720/" + s).c_str(), smoothDraw, size));
        bench::tune(benchmark::RegisterBenchmark(("still/" + s).c_str(), programFrame, size, QString(), true));
        bench::tune(
            benchmark::RegisterBenchmark(("still, caches off/" + s).c_str(), programFrame, size, QString(), false));
    }
    for (const char *kind : {"blocks", "circle"}) {
        const std::string k = kind;
        const std::string s = bench::sizeName(kFullHd);
        bench::tune(benchmark::RegisterBenchmark(("transition:" + k + "/" + s).c_str(), programFrame, kFullHd,
                                                 QString::fromLatin1(kind), true));
        bench::tune(benchmark::RegisterBenchmark(("transition:" + k + ", caches off/" + s).c_str(), programFrame,
                                                 kFullHd, QString::fromLatin1(kind), false));
    }
    // Ceilings as multiples of the memcpy of the same size.
    bench::setTarget("still/1920x1080", 4);
    bench::setTarget("still/3840x2160", 4);
    bench::setTarget("transition:blocks/1920x1080", 6);
    bench::setTarget("transition:circle/1920x1080", 6);

    // The dressed show on every core, at both sizes; on one, two and eight render threads; every transition mid-way
    // between the two stills on the seven zones; a thousand small bordered zones against one covering the frame.
    // Ceilings as multiples of the out-of-cache copy of the same size.
    for (const char *fx : {"confetti", "fireworks"}) {
        const Project show = dressedShow(QString::fromLatin1(fx));
        const std::string name = std::string("show:") + fx;
        for (QSize size : {kFullHd, kUhd}) {
            registerShow(name, show, size);
            bench::setColdTarget(name + "/" + bench::sizeName(size), 8);
        }
        for (int threads : {1, 2, 8})
            registerShow(name + ", " + std::to_string(threads) + " thread" + (threads > 1 ? "s" : ""), show, kFullHd,
                         QString(), threads);
    }
    const Project plain = reference->project;
    for (const auto &row : transitions::table()) {
        const std::string name = std::string("mid-way:") + row.id;
        registerShow(name, plain, kFullHd, QString::fromLatin1(row.id));
        bench::setColdTarget(name + "/" + bench::sizeName(kFullHd), 6);
    }
    registerShow("zones:1 over plasma", tiledShow(1, QStringLiteral("plasma")), kFullHd);
    registerShow("zones:1000 over plasma", tiledShow(1000, QStringLiteral("plasma")), kFullHd);
    registerShow("zones:512 stacked full-frame over plasma", stackedShow(512, QStringLiteral("plasma")), kFullHd);

    // The show without pictures at full size, at the preview's half, at the pixel matrix's 640 wide and at a
    // monitor's 0.37, on one render thread as on a loaded machine; and readied at each. Named by scale, not size, so
    // that every one is set against the same full-HD copy.
    const Project night = nightShow();
    const std::pair<const char *, double> scales[] = {
        {"1", 1.0}, {"0.5", 0.5}, {"0.333 (640 wide)", 1.0 / 3}, {"0.37", 0.37}};
    // Ceilings as multiples of the out-of-cache full-HD copy: the full-size frame's, and below it the share of its
    // pixels plus one copy.
    for (const auto &[label, scale] : scales) {
        const std::string name = std::string("night show, 1 thread, scale ") + label;
        bench::tune(benchmark::RegisterBenchmark(name.c_str(), scaledShowFrames, night, scale, 1));
        bench::setColdTarget(name, scale < 1 ? 8 * scale * scale + 1 : 8);
    }
    for (const auto &[label, scale] : scales) {
        bench::tune(benchmark::RegisterBenchmark((std::string("night show readied, scale ") + label).c_str(), readyShow,
                                                 night, scale));
    }
    // The dressed show, its still under the fireworks, at the same scales.
    const Project dressed = dressedShow(QStringLiteral("fireworks"));
    for (const auto &[label, scale] : scales) {
        bench::tune(benchmark::RegisterBenchmark((std::string("show:fireworks, 1 thread, scale ") + label).c_str(),
                                                 scaledShowFrames, dressed, scale, 1));
    }
    return true;
}

const bench::Setup setup(setUp);

} // namespace
