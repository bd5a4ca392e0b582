// Costs of the generated effects, zone borders and text layers at 1920 x 1080, and of the reference show's
// program frame with an effect layer, a ticker and rainbow borders added, each as a ratio to copying the bytes of a
// 1920 x 1080 frame in the same run; a zone's border on a rectangle against the same border on a 1,000-point outline,
// a self-crossing outline of 200,000 scattered points (its first frame too), and borders 500 px wide round an
// 8192 x 8192 frame (against copying that frame). Time advances by one frame
// (1/30 s) per iteration, as on the show clock, so nothing is measured on a picture that stands still.
#include "bench/support/bench.h"
#include "bench/support/reference.h"
#include "model/zonegeometry.h"
#include "render/borders.h"
#include "render/caches.h"
#include "render/drawingmode.h"
#include "render/effects.h"
#include "render/engine.h"
#include "render/texteffects.h"
#include "render/textlayer.h"

#include <QPainter>

#include <cmath>
#include <string>

namespace {

const QSize kFrame(1920, 1080);
constexpr double kTick = 1.0 / 30;

// A painter set up as the compositor sets it up.
void prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// One full-HD frame drawn per iteration, the show clock a tick further each time.
template <typename Draw> void eachFrame(benchmark::State &state, Draw draw)
{
    QImage frame(kFrame, QImage::Format_RGB32);
    frame.fill(QColor(40, 40, 60));
    double t = 10;
    for (auto _ : state) {
        QPainter p(&frame);
        draw(p, t);
        p.end();
        t += kTick;
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void effect(benchmark::State &state, QString id)
{
    const effects::EffectInfo *info = effects::find(id);
    eachFrame(state, [&](QPainter &p, double t) {
        prepare(p);
        effects::draw(p, id, QRectF(0, 0, 1920, 1080), t, QColor(info->color), QColor(info->color2), 50);
    });
}

// The same frame drawn as four bands, each on its own picture with its own painter, one after the other: what a
// worker thread per band would do in all. Costs about the whole frame when each band draws only its share.
void effectInBands(benchmark::State &state, QString id)
{
    const effects::EffectInfo *info = effects::find(id);
    constexpr int kBands = 4;
    QList<QImage> bands;
    for (int i = 0; i < kBands; ++i) {
        bands.append(QImage(kFrame.width(), kFrame.height() / kBands, QImage::Format_RGB32));
        bands.back().fill(QColor(40, 40, 60));
    }
    double t = 10;
    for (auto _ : state) {
        for (int i = 0; i < kBands; ++i) {
            QPainter p(&bands[i]);
            prepare(p);
            p.translate(0, -i * kFrame.height() / kBands);
            effects::draw(p, id, QRectF(0, 0, 1920, 1080), t, QColor(info->color), QColor(info->color2), 50);
        }
        t += kTick;
        benchmark::DoNotOptimize(bands.first().constBits());
    }
}

void border(benchmark::State &state, QString style)
{
    const QList<Zone> zones = layoutPresetZones(2, 1920, 1080);
    eachFrame(state, [&](QPainter &p, double t) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (Zone zone : zones) {
            zone.border.style = style;
            borders::draw(p, zonePath(zone), zone.border, t);
        }
    });
}

// One zone's border alone, the zone's outline given, on a frame of size; the masks are made before timing starts.
void zoneBorder(benchmark::State &state, QPainterPath outline, QSize size, QString style, int width)
{
    QImage frame(size, QImage::Format_RGB32);
    if (frame.isNull()) {
        state.SkipWithError("no memory for the frame");
        return;
    }
    frame.fill(QColor(40, 40, 60));
    Border border;
    border.style = style;
    border.width = width;
    const caches::Fresh fresh;
    double t = 10;
    auto draw = [&] {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        borders::draw(p, outline, border, t);
        p.end();
        t += kTick;
    };
    for (int i = 0; i < 3; ++i)
        draw();
    for (auto _ : state) {
        draw();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// The first frame of a zone's border: its masks made and the border drawn, from empty caches every time.
void firstBorderFrame(benchmark::State &state, QPainterPath outline, QString style, int width)
{
    QImage frame(kFrame, QImage::Format_RGB32);
    frame.fill(QColor(40, 40, 60));
    Border border;
    border.style = style;
    border.width = width;
    double t = 10;
    for (auto _ : state) {
        const caches::Fresh fresh;
        // Seen once, as the readying step sees it, then drawn through the masks that makes.
        for (int i = 0; i < 2; ++i) {
            QPainter p(&frame);
            p.setRenderHint(QPainter::Antialiasing);
            borders::draw(p, outline, border, t);
        }
        t += kTick;
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// A polygon zone over the frame of 200,000 points scattered at random: drawn thinned to its bound of crossings.
QPainterPath scatteredOutline()
{
    Zone zone;
    zone.shape = ZoneShape::Polygon;
    zone.rect = QRectF(0, 0, 1920, 1080);
    quint32 seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1 << 24);
    };
    for (int i = 0; i < 200000; ++i) {
        const double x = next();
        zone.points.append(QPointF(x, next()));
    }
    return zonePath(zone);
}

QPainterPath rectangleOutline(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// A gear of 1,000 points round the same box: an outline about as long as the rectangle's, of many vertices.
QPainterPath gearOutline(const QRectF &rect)
{
    Zone zone;
    zone.shape = ZoneShape::Polygon;
    zone.rect = rect;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * M_PI * i / 1000, r = i % 2 ? 0.496 : 0.5;
        zone.points.append(QPointF(0.5 + r * std::cos(a), 0.5 + r * std::sin(a)));
    }
    return zonePath(zone);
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
    eachFrame(state, [&](QPainter &p, double t) {
        prepare(p);
        drawTextLayer(p, layer, t);
    });
}

// ---- the reference show

bench::ReferenceShow *show = nullptr;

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
    const drawing::UseReference reference(!keep);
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

template <typename... Args> void add(const std::string &name, double target, Args &&...args)
{
    bench::tune(benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...));
    if (target > 0)
        bench::setTarget(name, target);
}

// A whole frame's drawing is judged against copying the frame through main memory, as the frame is in a show.
template <typename... Args> void addFrame(const std::string &name, double target, Args &&...args)
{
    bench::tune(benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...));
    bench::setColdTarget(name, target);
}

bool setUp(QString *error)
{
    show = bench::referenceShow(error);
    if (!show)
        return false;
    for (const effects::EffectInfo &info : effects::table())
        addFrame(std::string("effect/") + info.id, 8, effect, QString::fromUtf8(info.id));
    for (const char *id : {"tunnel3", "rings", "plasma", "bokeh"})
        addFrame(std::string("effect in 4 bands/") + id, 8, effectInBands, QString::fromLatin1(id));
    for (const auto &style : borders::choices()) {
        if (style.first != QLatin1String("none"))
            add("border/" + style.first.toStdString(), 4, border, style.first);
    }
    // A zone's border on a rectangle and on a 1,000-point outline of the same box: the outline's vertices should
    // cost little beside its length.
    const QRectF box(100, 100, 1700, 900);
    for (const auto &style : borders::choices()) {
        if (style.first == QLatin1String("none"))
            continue;
        add("border on a rectangle/" + style.first.toStdString(), 0, zoneBorder, rectangleOutline(box), kFrame,
            style.first, 12);
        add("border on 1000 points/" + style.first.toStdString(), 0, zoneBorder, gearOutline(box), kFrame,
            style.first, 12);
    }
    // A self-crossing outline of scattered points: the first frame (masks made) and the frames after.
    const QPainterPath scattered = scatteredOutline();
    for (const char *style : {"rainbow", "electric", "bulbs"}) {
        add(std::string("border on 200000 scattered points, first frame/") + style, 0, firstBorderFrame, scattered,
            QString::fromLatin1(style), 12);
        add(std::string("border on 200000 scattered points/") + style, 0, zoneBorder, scattered, kFrame,
            QString::fromLatin1(style), 12);
    }
    // Borders 500 px wide round the largest frame: masks this large are kept as solid runs and laid as fills.
    const QSize largest(8192, 8192);
    bench::registerMemcpy(largest);
    for (const char *style : {"solid", "rainbow", "comet", "duo", "neon", "dash"}) {
        add(std::string("border 500 px/") + style + "/" + bench::sizeName(largest), 0, zoneBorder,
            rectangleOutline(QRectF(QPointF(0, 0), QSizeF(largest))), largest, QString::fromLatin1(style), 500);
    }
    for (const auto &fx : textfx::choices()) {
        add("text/" + fx.first.toStdString(), 1.5, text, fx.first, 0);
        add("text outlined/" + fx.first.toStdString(), 1.5, text, fx.first, 6);
    }
    add("show frame without effect, ticker or borders", 0, showFrame, QString(), true);
    for (const char *id : {"waves", "plasma", "tunnel3", "snow"}) {
        addFrame(std::string("show frame/") + id, 8, showFrame, QString::fromLatin1(id), true);
        add(std::string("show frame, caches off/") + id, 0, showFrame, QString::fromLatin1(id), false);
    }
    return true;
}

const bench::Setup setup(setUp);

} // namespace
