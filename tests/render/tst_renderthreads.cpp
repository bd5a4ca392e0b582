#include "media/mediapool.h"
#include "model/zonegeometry.h"
#include "render/caches.h"
#include "render/compositor.h"
#include "render/drawingmode.h"
#include "render/engine.h"
#include "render/reference.h"
#include "render/simd.h"
#include "render/transitions.h"
#include "render/workers.h"
#include "renderfixtures.h"
#include "tests/support/files.h"

#include <QAtomicInt>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdlib>
#include <vector>

using namespace fixtures;

namespace {

// How far apart two pictures of the same size are: the largest difference of any channel, the mean difference per
// channel, and the share of pixels that differ at all.
struct Difference
{
    int largest = 0;
    double mean = 0;
    double differing = 0;
};

Difference difference(const QImage &a, const QImage &b)
{
    Difference d;
    if (a.size() != b.size())
        return {255, 255, 1};
    qint64 sum = 0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int r = std::abs(qRed(p[x]) - qRed(q[x]));
            const int g = std::abs(qGreen(p[x]) - qGreen(q[x]));
            const int b = std::abs(qBlue(p[x]) - qBlue(q[x]));
            d.largest = std::max({d.largest, r, g, b});
            sum += r + g + b;
            differing += r + g + b > 0;
        }
    }
    const double pixels = double(a.width()) * a.height();
    d.mean = sum / (3 * pixels);
    d.differing = differing / pixels;
    return d;
}

QString describe(const Difference &d)
{
    return QStringLiteral("largest difference %1, mean %2, %3 % of pixels differ")
        .arg(d.largest)
        .arg(d.mean, 0, 'f', 3)
        .arg(d.differing * 100, 0, 'f', 3);
}

Layer textLayer(const QString &text, const QString &fx, const QRectF &rect)
{
    Layer layer;
    layer.id = newId();
    layer.type = LayerType::Text;
    layer.text = text;
    layer.textFx = fx;
    layer.fontSize = 48;
    layer.outlineWidth = 3;
    layer.outline = QColor(20, 20, 120);
    layer.rect = rect;
    return layer;
}

} // namespace

class TestRenderThreads : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    MediaPool pool;
    QString stillA, stillB;
    double clock = 0;

    // 640 x 360 with the zones of layout preset 2: scene "show" a still under an effect and an outlined ticker,
    // scenes "a" and "b" two stills.
    Project show(const QString &effect, const QString &border, FillMode fill)
    {
        Project project;
        project.width = 640;
        project.height = 360;
        project.fill = fill;
        project.zones = layoutPresetZones(2, 640, 360);
        for (Zone &zone : project.zones) {
            zone.border.style = border;
            zone.border.width = 6;
            zone.radius = 9;
        }
        Scene live;
        live.id = "show";
        live.layers = {imageLayer(stillA, QRectF(0, 0, 640, 360)), effectLayer(effect, QRectF(0, 0, 640, 360)),
                       textLayer("Chào mừng quý khách — 2026", "left", QRectF(0, 250, 640, 100))};
        Scene a;
        a.id = "a";
        a.layers = {imageLayer(stillA, QRectF(0, 0, 640, 360))};
        Scene b;
        b.id = "b";
        b.layers = {imageLayer(stillB, QRectF(0, 0, 640, 360))};
        project.scenes = {live, a, b};
        return project;
    }

    // A row of sameFrameOnAnyThreadCount_data: the dressed show and what its frames show.
    struct Dressed
    {
        Project project;
        QString live, kind;
        bool overlay;
        double scale;
    };
    Dressed dressed()
    {
        QFETCH(QString, effect);
        QFETCH(QString, border);
        QFETCH(int, fill);
        QFETCH(QString, live);
        QFETCH(QString, kind);
        QFETCH(bool, overlay);
        QFETCH(double, scale);
        return {show(effect, border, FillMode(fill)), live, kind, overlay, scale};
    }

    // Frames of the engine at 0.1 s steps: scene live, or kind from scene "a" into live (mid-way and around).
    QList<QImage> frames(const Project &project, const QString &live, const QString &kind, bool withOverlay,
                         double scale)
    {
        Engine engine(&project, &pool);
        engine.setTimeSource([this] { return clock; });
        clock = 50;
        if (!kind.isEmpty())
            engine.take("a", "cut", 0);
        engine.take(live, kind.isEmpty() ? "cut" : kind, 1000);
        if (withOverlay) {
            engine.overlay = textLayer("TIN NHANH", "none", QRectF(0, 0, 640, 80));
            engine.overlay->id = newId();
        }
        QList<QImage> out;
        for (int i = 0; i < 6; ++i) {
            clock = 50.2 + 0.1 * i;
            engine.advance(scale);
            out.append(engine.lastFrame.copy());
        }
        return out;
    }

    // The reference frame: scene, blend, overlay and zone mapping drawn in turn with nothing kept.
    QImage plainFrame(const Project &project, const QString &live, const QString &kind, bool withOverlay, double t)
    {
        reference::Program program;
        program.live = live;
        program.liveStart = 50;
        if (!kind.isEmpty()) {
            program.outgoing = "a";
            program.outgoingStart = 50;
            program.kind = kind;
            program.transitionStart = 50;
            program.transitionSeconds = 1;
        }
        const Layer overlay = textLayer("TIN NHANH", "none", QRectF(0, 0, 640, 80));
        if (withOverlay)
            program.overlay = &overlay;
        return reference::programFrame(project, &pool, program, t);
    }

private slots:
    void initTestCase()
    {
        stillA = support::saveImage(dir.filePath("a.png"), detailed(320, 180, 1));
        stillB = support::saveImage(dir.filePath("b.png"), detailed(320, 180, 7));
    }

    void cleanup() { workers::setThreadCount(0); }

    // Every job runs once, whatever the number of threads; a run inside a job runs on that thread.
    void everyJobOnce_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("jobs");
        QTest::newRow("one thread") << 1 << 9;
        QTest::newRow("two") << 2 << 9;
        QTest::newRow("more threads than jobs") << 8 << 3;
        QTest::newRow("many jobs") << 3 << 500;
    }
    void everyJobOnce()
    {
        QFETCH(int, threads);
        QFETCH(int, jobs);
        workers::setThreadCount(threads);
        QCOMPARE(workers::threadCount(), threads);
        for (int round = 0; round < 3; ++round) {
            std::vector<QAtomicInt> runs(size_t(jobs) * 3);
            workers::run(jobs, [&](int i) {
                runs[size_t(i)].ref();
                workers::run(2, [&](int k) { runs[size_t(jobs + 2 * i + k)].ref(); });
            });
            for (const QAtomicInt &r : runs)
                QCOMPARE(r.loadRelaxed(), 1);
        }
        workers::setThreadCount(0);
        QVERIFY(workers::threadCount() >= 1);
    }

    // The frame is the same on 1, 2, 3 and 8 render threads, with or without what the caches keep: the bands it is
    // cut into depend on its height alone.
    void sameFrameOnAnyThreadCount_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("border");
        QTest::addColumn<int>("fill");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<double>("scale");
        auto row = [](const char *name, const char *effect, const char *border, FillMode fill, const char *live,
                      const char *kind, bool overlay, double scale) {
            QTest::newRow(name) << QString(effect) << QString(border) << int(fill) << QString(live) << QString(kind)
                                << overlay << scale;
        };
        row("show, running borders", "confetti", "rainbow", FillMode::PerZone, "show", "", false, 1.0);
        row("show at twice the size, bulbs, overlay", "fireworks", "bulbs", FillMode::PerZone, "show", "", true, 2.0);
        row("show drawn small, span, neon", "plasma", "neon", FillMode::Span, "show", "", false, 0.75);
        row("show at half size, running borders, overlay", "fireworks", "rainbow", FillMode::PerZone, "show", "", true,
            0.5);
        row("show at a third, dash", "confetti", "dash", FillMode::PerZone, "show", "", false, 1.0 / 3);
        row("show at a monitor's 0.37, span, bulbs", "fireworks", "bulbs", FillMode::Span, "show", "", false, 0.37);
        row("fade between stills", "confetti", "comet", FillMode::PerZone, "b", "fade", false, 1.0);
        row("circle into the show", "confetti", "chase", FillMode::PerZone, "show", "circle", false, 1.0);
        row("push with overlay", "confetti", "solid", FillMode::Span, "b", "push", true, 1.0);
        row("circle between stills", "confetti", "rainbow", FillMode::PerZone, "b", "circle", false, 1.0);
        row("zoom between stills drawn small, span", "confetti", "dash", FillMode::Span, "b", "zoom", false, 0.75);
        row("blocks between stills at twice the size", "confetti", "none", FillMode::PerZone, "b", "blocks", false,
            2.0);
    }
    void sameFrameOnAnyThreadCount()
    {
        const Dressed d = dressed();
        const Project &project = d.project;
        for (bool keep : {false, true}) {
            const caches::Fresh fresh;
            const caches::Off off(!keep);
            const drawing::UseReference reference(!keep);
            workers::setThreadCount(1);
            const QList<QImage> one = frames(project, d.live, d.kind, d.overlay, d.scale);
            QCOMPARE(one.first().size(), QSize(qRound(640 * d.scale), qRound(360 * d.scale)));
            for (int threads : {2, 3, 8}) {
                workers::setThreadCount(threads);
                const QList<QImage> more = frames(project, d.live, d.kind, d.overlay, d.scale);
                for (int i = 0; i < one.size(); ++i) {
                    const Difference diff = difference(more.at(i), one.at(i));
                    QVERIFY2(diff.largest == 0, qPrintable(QStringLiteral("caches %1, %2 threads, frame %3: %4")
                                                               .arg(keep ? "on" : "off")
                                                               .arg(threads)
                                                               .arg(i)
                                                               .arg(describe(diff))));
                }
            }
        }
    }

    // The two settings do what they say: whether the caches keep anything changes no pixel of either drawing, and
    // while they keep nothing nothing is held. (The fast and the reference drawing of a transition between stills
    // differ within what tst_transitions states.)
    void cachesChangeNoPixel_data() { sameFrameOnAnyThreadCount_data(); }
    void cachesChangeNoPixel()
    {
        const Dressed d = dressed();
        workers::setThreadCount(2);
        for (const bool fast : {false, true}) {
            const drawing::UseReference reference(!fast);
            QCOMPARE(drawing::mode(), fast ? drawing::Mode::Fast : drawing::Mode::Reference);
            const QList<QImage> kept = [&] {
                const caches::Fresh fresh;
                frames(d.project, d.live, d.kind, d.overlay, d.scale); // seen once: kept from here on
                return frames(d.project, d.live, d.kind, d.overlay, d.scale);
            }();
            const caches::Fresh fresh;
            const caches::Off off;
            const QList<QImage> drawn = frames(d.project, d.live, d.kind, d.overlay, d.scale);
            for (int i = 0; i < kept.size(); ++i) {
                const Difference diff = difference(drawn.at(i), kept.at(i));
                QVERIFY2(diff.largest == 0, qPrintable(QStringLiteral("%1 drawing, frame %2: %3")
                                                           .arg(fast ? "fast" : "reference")
                                                           .arg(i)
                                                           .arg(describe(diff))));
            }
            QCOMPARE(caches::borderMasks().bytesHeld() + caches::zoneMasks().bytesHeld() +
                         caches::textMasks().bytesHeld() + caches::scaledStills().bytesHeld(),
                     qint64(0));
        }
    }

    // The frames are the same, byte for byte, whichever instruction set the pixel kernels use: the zones' scaler,
    // the effects' rasteriser, borders, texts and transitions of every set this processor runs give the pixels of the
    // plain loops.
    void sameFrameOnEverySet_data() { sameFrameOnAnyThreadCount_data(); }
    void sameFrameOnEverySet()
    {
        const Dressed d = dressed();
        const Project &project = d.project;
        const simd::Set was = simd::active();
        workers::setThreadCount(2);
        auto framesWith = [&](simd::Set set) {
            const caches::Fresh fresh;
            simd::setCap(set);
            const QList<QImage> out = frames(project, d.live, d.kind, d.overlay, d.scale);
            simd::setCap(was);
            return out;
        };
        const QList<QImage> plain = framesWith(simd::Set::Plain);
        for (simd::Set set : {simd::Set::Sse2, simd::Set::Ssse3, simd::Set::Avx2}) {
            if (set > simd::supported())
                break;
            const QList<QImage> wide = framesWith(set);
            for (int i = 0; i < plain.size(); ++i) {
                const Difference diff = difference(wide.at(i), plain.at(i));
                QVERIFY2(
                    diff.largest == 0,
                    qPrintable(QStringLiteral("%1, frame %2: %3").arg(simd::name(set)).arg(i).arg(describe(diff))));
            }
        }
    }

    // The banded frame against one painter drawing everything in turn with nothing kept. Shapes at fractions of a
    // pixel are placed through each band's own shift, which rounds a few edge pixels differently by a level or two.
    // A transition between two stills is drawn on their kept zone contents instead of placing the blend. The
    // pointwise mixes then round differently nearly everywhere, by at most two levels. What the others open or move
    // is cut on whole pixels of each zone instead of being resampled with the picture, so pixels differ along those
    // edges alone (seen: at most 2.2 % of pixels, mean 0.25). The zoom also resamples the incoming picture once
    // instead of twice, which moves many pixels by a level or two (seen: mean up to 0.51, 44 % of pixels).
    void matchesThePlainDrawing_data()
    {
        QTest::addColumn<QString>("border");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<int>("largest");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("differing");
        auto row = [](const QString &name, const char *border, const char *live, const char *kind, bool overlay,
                      int largest, double mean, double differing) {
            QTest::newRow(qPrintable(name))
                << QString(border) << QString(live) << QString(kind) << overlay << largest << mean << differing;
        };
        row("show", "rainbow", "show", "", false, 2, 0.001, 0.001);
        row("show with overlay", "dash", "show", "", true, 2, 0.001, 0.001);
        row("blocks into the show", "bulbs", "show", "blocks", false, 2, 0.001, 0.001);
        row("fade between stills", "duo", "b", "fade", false, 3, 1.0, 1.0);
        row("through black between stills", "none", "b", "black", false, 3, 1.0, 1.0);
        row("unknown kind between stills", "none", "b", "Fade", false, 3, 1.0, 1.0);
        row("white flash between stills", "solid", "b", "flash", false, 3, 1.0, 1.0);
        const char *borders[] = {"none", "rainbow", "dash"};
        int n = 0;
        for (const char *kind : {"wipeL", "wipeR", "wipeU", "wipeD", "push", "circle", "blinds", "blocks"})
            row(QString(kind) + " between stills", borders[n++ % 3], "b", kind, false, 255, 0.5, 0.03);
        row("zoom between stills", "chase", "b", "zoom", false, 255, 1.0, 1.0);
    }
    void matchesThePlainDrawing()
    {
        QFETCH(QString, border);
        QFETCH(QString, live);
        QFETCH(QString, kind);
        QFETCH(bool, overlay);
        QFETCH(int, largest);
        QFETCH(double, mean);
        QFETCH(double, differing);
        const Project project = show("confetti", border, FillMode::PerZone);
        workers::setThreadCount(3);
        const caches::Fresh fresh;
        const QList<QImage> kept = frames(project, live, kind, overlay, 1.0);
        for (int i = 0; i < kept.size(); ++i) {
            const QImage plain = plainFrame(project, live, kind, overlay, 50.2 + 0.1 * i);
            const Difference d = difference(kept.at(i), plain);
            QVERIFY2(d.largest <= largest && d.mean <= mean && d.differing <= differing,
                     qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(describe(d))));
        }
    }

    // The stores of kept masks and pictures stay whole while several threads find and add at once.
    void storesSharedByThreads()
    {
        caches::LruStore<QImage> store(64 * 1024, 16);
        std::vector<std::unique_ptr<QThread>> threads;
        QAtomicInt wrong;
        for (int n = 0; n < 4; ++n) {
            threads.emplace_back(QThread::create([&store, &wrong, n] {
                for (int i = 0; i < 2000; ++i) {
                    const QByteArray key = QByteArray::number((i * 7 + n) % 40);
                    if (const std::optional<QImage> found = store.find(key)) {
                        if (found->width() != key.toInt() + 1)
                            wrong.ref();
                    } else {
                        QImage image(key.toInt() + 1, 8, QImage::Format_RGB32);
                        image.fill(Qt::red);
                        store.insert(key, image, image.sizeInBytes());
                    }
                }
            }));
            threads.back()->start();
        }
        for (auto &t : threads)
            QVERIFY(t->wait(60000));
        QCOMPARE(wrong.loadRelaxed(), 0);
        QVERIFY(store.size() <= 16);
        QVERIFY(store.bytesHeld() <= store.budget());
    }
};

QTEST_MAIN(TestRenderThreads)
#include "tst_renderthreads.moc"
