// The program frame of the reference show (reference.lmvx: 1920 x 1080, the seven zones of layout preset 2 in
// per-zone fill, no borders, a 1280 x 720 still stretched over the frame; its stills are drawn at start-up) at full
// HD and 4K, and a baseline of the same sizes: one smooth full-frame drawImage of the reference still. Absolute times
// vary between machines, so every result is also printed as a ratio to the memcpy of its frame size.
#include "bench/support/bench.h"
#include "bench/support/reference.h"
#include "render/engine.h"
#include "render/caches.h"

#include <QPainter>

#include <string>

namespace {

const QSize kFullHd(1920, 1080);
const QSize kUhd(3840, 2160);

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
    return true;
}

const bench::Setup setup(setUp);

} // namespace
