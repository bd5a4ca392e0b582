#include "media/mediapool.h"
#include "model/zonegeometry.h"
#include "render/caches.h"
#include "render/drawingmode.h"
#include "render/engine.h"
#include "render/textlayer.h"
#include "renderfixtures.h"
#include "tests/support/files.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace fixtures;

namespace {

Scene sceneWith(const QString &id, const QList<Layer> &layers)
{
    Scene scene;
    scene.id = id;
    scene.name = id;
    scene.layers = layers;
    return scene;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    MediaPool pool;
    QString red, blue, green, detail;
    double clock = 100; // seconds on the test's own time source

    QString save(const QString &name, const QImage &image) { return support::saveImage(dir.filePath(name), image); }

    // 320 x 180, no zones: the frame is the scene picture. Scenes "a" red, "b" blue, "c" detailed.
    Project show()
    {
        Project project;
        project.width = 320;
        project.height = 180;
        const QRectF all(0, 0, 320, 180);
        project.scenes = {sceneWith("a", {imageLayer(red, all)}), sceneWith("b", {imageLayer(blue, all)}),
                          sceneWith("c", {imageLayer(detail, all)})};
        return project;
    }

    void attach(Engine &engine)
    {
        engine.setTimeSource([this] { return clock; });
    }

private slots:
    void initTestCase()
    {
        red = save("red.png", solid(16, 9, Qt::red));
        blue = save("blue.png", solid(16, 9, Qt::blue));
        green = save("green.png", solid(4, 4, Qt::green));
        detail = save("detail.png", detailed(160, 90));
    }

    // When a take transitions and when it switches at once.
    void take_data()
    {
        QTest::addColumn<QString>("liveBefore");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("previous");
        QTest::newRow("fade from a live scene") << "a"
                                                << "b"
                                                << "fade" << 700 << "a";
        QTest::newRow("cut") << "a"
                             << "b"
                             << "cut" << 700 << "";
        QTest::newRow("no duration") << "a"
                                     << "b"
                                     << "fade" << 0 << "";
        QTest::newRow("negative duration") << "a"
                                           << "b"
                                           << "fade" << -5 << "";
        QTest::newRow("nothing live") << ""
                                      << "b"
                                      << "fade" << 700 << "";
        QTest::newRow("same scene restarts") << "a"
                                             << "a"
                                             << "fade" << 700 << "";
        QTest::newRow("unknown kind still transitions") << "a"
                                                        << "b"
                                                        << "Cut" << 700 << "a";
    }
    void take()
    {
        QFETCH(QString, liveBefore);
        QFETCH(QString, scene);
        QFETCH(QString, kind);
        QFETCH(int, ms);
        QFETCH(QString, previous);
        const Project project = show();
        Engine engine(&project, &pool);
        attach(engine);
        clock = 10;
        if (!liveBefore.isEmpty())
            engine.take(liveBefore, "cut", 0);
        clock = 12.5;
        engine.take(scene, kind, ms);
        QCOMPARE(engine.programId(), scene);
        QCOMPARE(engine.previousId(), previous);
        QCOMPARE(engine.programStart(), 12.5);
        QCOMPARE(engine.previousStart(), liveBefore.isEmpty() ? 0.0 : 10.0);
        QCOMPARE(engine.transitionKind(), kind);
        QCOMPARE(engine.transitionSeconds(), ms / 1000.0);
        const QImage frame = engine.renderFrame(1.0);
        COMPARE_PIXEL(frame, 5, 5, previous.isEmpty() ? (scene == "a" ? Qt::red : Qt::blue) : Qt::red, 0);
    }

    // A 1000 ms fade blends by its progress and ends on the first advance at or after its end, once.
    void transitionEndsOnce()
    {
        const Project project = show();
        Engine engine(&project, &pool);
        attach(engine);
        QSignalSpy finished(&engine, &Engine::transitionFinished);
        clock = 20;
        engine.take("a", "cut", 0);
        engine.take("b", "fade", 1000);
        clock = 20.5;
        engine.advance(1.0);
        COMPARE_PIXEL(engine.lastFrame, 9, 9, QColor(128, 0, 127), 1);
        clock = 20.999;
        engine.advance(1.0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(engine.previousId(), QString("a"));
        clock = 21.0;
        engine.advance(1.0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(engine.previousId(), QString());
        COMPARE_PIXEL(engine.lastFrame, 9, 9, Qt::blue, 0);
        clock = 25;
        engine.advance(1.0);
        engine.advance(0.5);
        QCOMPARE(finished.count(), 1);
    }

    // A take during a transition: the incoming scene becomes the outgoing one, with its own start time.
    void takeDuringTransition()
    {
        const Project project = show();
        Engine engine(&project, &pool);
        attach(engine);
        QSignalSpy finished(&engine, &Engine::transitionFinished);
        clock = 30;
        engine.take("a", "cut", 0);
        clock = 31;
        engine.take("b", "wipeR", 1000);
        clock = 31.4;
        engine.take("c", "wipeR", 1000);
        QCOMPARE(engine.previousId(), QString("b"));
        QCOMPARE(engine.previousStart(), 31.0);
        clock = 31.9;
        engine.advance(1.0);
        COMPARE_PIXEL(engine.lastFrame, 315, 90, Qt::blue, 0); // the wipe reveals c from the left
        clock = 32.4;
        engine.advance(1.0);
        QCOMPARE(finished.count(), 1);
        Engine cut(&project, &pool); // the frame of c taken alone
        attach(cut);
        cut.take("c", "cut", 0);
        QCOMPARE(engine.lastFrame, cut.renderFrame(1.0));
    }

    // Blackout over freeze over test pattern over the live scene.
    void precedence()
    {
        const Project project = show();
        Engine engine(&project, &pool);
        attach(engine);
        engine.take("a", "cut", 0);
        COMPARE_PIXEL(engine.renderFrame(1.0), 9, 9, Qt::red, 0);
        engine.testPattern = TestPattern::Green;
        COMPARE_PIXEL(engine.renderFrame(1.0), 9, 9, Qt::green, 0);
        engine.setFrozen(true);
        engine.testPattern = TestPattern::Off;
        engine.take("b", "cut", 0);
        COMPARE_PIXEL(engine.renderFrame(1.0), 9, 9, Qt::green, 0);
        engine.blackout = true;
        COMPARE_PIXEL(engine.renderFrame(1.0), 9, 9, Qt::black, 0);
        engine.blackout = false;
        COMPARE_PIXEL(engine.renderFrame(1.0), 9, 9, Qt::green, 0);
        engine.setFrozen(false);
        COMPARE_PIXEL(engine.renderFrame(1.0), 9, 9, Qt::blue, 0);

        // Freezing while blacked out captures the live picture, not black, and keeps the blackout.
        engine.blackout = true;
        engine.setFrozen(true);
        QVERIFY(engine.blackout);
        COMPARE_PIXEL(engine.renderFrame(1.0), 9, 9, Qt::black, 0);
        engine.blackout = false;
        COMPARE_PIXEL(engine.renderFrame(1.0), 9, 9, Qt::blue, 0);
    }

    // The frozen picture is captured at full size and scaled with nearest-neighbour sampling.
    void frozenAtOtherScale()
    {
        const Project project = show();
        Engine engine(&project, &pool);
        attach(engine);
        engine.take("c", "cut", 0);
        engine.setFrozen(true);
        const QImage full = engine.renderFrame(1.0);
        QCOMPARE(full.size(), QSize(320, 180));
        QCOMPARE(engine.renderFrame(0.5), full.scaled(160, 90, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }

    // A test pattern hides a running transition, which still ends on time.
    void patternDuringTransition()
    {
        const Project project = show();
        Engine engine(&project, &pool);
        attach(engine);
        QSignalSpy finished(&engine, &Engine::transitionFinished);
        clock = 40;
        engine.take("a", "cut", 0);
        engine.take("b", "fade", 500);
        engine.testPattern = TestPattern::Blue;
        clock = 40.2;
        engine.advance(1.0);
        QCOMPARE(engine.lastFrame, solid(320, 180, Qt::blue));
        engine.testPattern = TestPattern::White;
        clock = 40.6;
        engine.advance(1.0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(engine.lastFrame, solid(320, 180, Qt::white));
    }

    // The overlay is drawn over the live scene, on the engine clock, and not over test patterns.
    void overlay()
    {
        const Project project = show();
        Engine engine(&project, &pool);
        attach(engine);
        engine.take("b", "cut", 0);
        // Any layer can be the overlay; a picture shows where it lands more plainly than text.
        engine.overlay = imageLayer(green, QRectF(0, 0, 40, 40));
        const QImage frame = engine.renderFrame(0.5);
        COMPARE_PIXEL(frame, 10, 10, Qt::green, 0);
        COMPARE_PIXEL(frame, 25, 25, Qt::blue, 0); // 40 output pixels are 20 at half scale
        engine.testPattern = TestPattern::Red;
        COMPARE_PIXEL(engine.renderFrame(1.0), 10, 10, Qt::red, 0);
        engine.testPattern = TestPattern::Off;
        engine.reset();
        QVERIFY(!engine.overlay);
        QCOMPARE(engine.renderFrame(1.0), solid(320, 180, Qt::black));
    }

    // Nothing live and a scene that never was render black; an outgoing scene deleted during its transition stays
    // on air until the transition ends.
    void missingScenes()
    {
        Project project = show();
        project.zones = {rectZone(QRectF(10, 10, 100, 100))};
        Engine engine(&project, &pool);
        attach(engine);
        QCOMPARE(engine.renderFrame(1.0), solid(320, 180, Qt::black));
        engine.take("a", "cut", 0);
        engine.take("b", "wipeR", 1000);
        project.scenes.removeFirst(); // "a", now outgoing, is deleted
        clock += 0.5;
        const QImage frame = engine.renderFrame(1.0);
        COMPARE_PIXEL(frame, 12, 50, Qt::blue, 0);
        COMPARE_PIXEL(frame, 100, 50, Qt::red, 0);
        engine.take("gone", "cut", 0);
        QCOMPARE(engine.renderFrame(1.0), solid(320, 180, Qt::black));
    }

    // A hand-edited project whose red scene has the id "": whenever nothing is live the frame stays black, and
    // the empty id finds no scene.
    void emptySceneIdIsNeverLive_data()
    {
        QTest::addColumn<QString>("howNothingIsLive");
        QTest::newRow("nothing taken yet") << "fresh";
        QTest::newRow("live scene cut away, as deleting it does") << "cut";
        QTest::newRow("faded to nothing") << "fade";
        QTest::newRow("reset") << "reset";
    }
    void emptySceneIdIsNeverLive()
    {
        QFETCH(QString, howNothingIsLive);
        Project project = show();
        project.scenes[0].id = QString(); // the red scene
        Engine engine(&project, &pool);
        attach(engine);
        QCOMPARE(engine.findScene(QString()), nullptr);
        QCOMPARE(engine.findScene("b"), &project.scenes.at(1));
        if (howNothingIsLive != "fresh") {
            engine.take("b", "cut", 0);
            QVERIFY(engine.isProgram("b"));
        }
        if (howNothingIsLive == "cut")
            engine.take(QString(), "cut", 0);
        if (howNothingIsLive == "fade") {
            engine.take(QString(), "fade", 1000);
            clock += 2;
        }
        if (howNothingIsLive == "reset")
            engine.reset();
        engine.advance(1.0);
        QCOMPARE(engine.programId(), QString());
        QVERIFY(!engine.isProgram(QString()));
        QVERIFY(!engine.isProgram("b"));
        QCOMPARE(engine.lastFrame, solid(320, 180, Qt::black));
    }

    void reset()
    {
        const Project project = show();
        Engine engine(&project, &pool);
        attach(engine);
        engine.take("a", "cut", 0);
        engine.take("b", "fade", 1000);
        engine.setFrozen(true);
        engine.blackout = true;
        engine.testPattern = TestPattern::Red;
        engine.reset();
        QCOMPARE(engine.programId(), QString());
        QCOMPARE(engine.previousId(), QString());
        QVERIFY(!engine.isFrozen());
        QVERIFY(engine.blackout);
        QCOMPARE(engine.testPattern, TestPattern::Red);
    }

    void frameSize_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("full") << 1920 << 1080 << 1.0 << QSize(1920, 1080);
        QTest::newRow("monitor 500 wide") << 1920 << 1080 << 500.0 / 1920 << QSize(500, 281);
        QTest::newRow("halves round away from zero") << 3 << 5 << 0.5 << QSize(2, 3);
        QTest::newRow("zero size") << 0 << 0 << 1.0 << QSize(1, 1);
        QTest::newRow("negative size") << -40 << 10 << 1.0 << QSize(1, 10);
        QTest::newRow("zero scale") << 1920 << 1080 << 0.0 << QSize(1, 1);
        QTest::newRow("NaN scale") << 1920 << 1080 << std::numeric_limits<double>::quiet_NaN() << QSize(1, 1);
        QTest::newRow("absurd scale keeps the aspect") << 1920 << 1080 << 1e9 << QSize(10923, 6144);
        QTest::newRow("infinite scale") << 16 << 16 << std::numeric_limits<double>::infinity() << QSize(8192, 8192);
    }
    void frameSize()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, scale);
        QFETCH(QSize, expected);
        Project project;
        project.width = w;
        project.height = h;
        Engine engine(&project, &pool);
        QCOMPARE(engine.frameSize(scale), expected);
        if (expected.width() * qint64(expected.height()) <= 1920 * 1080)
            QCOMPARE(engine.renderFrame(scale).size(), expected);
    }

    // Frames kept between ticks are the frames the plain path draws, and every change of an input shows at once.
    void keptFramesMatchPlainOnes()
    {
        Project project = show();
        project.width = 640;
        project.height = 360;
        project.zones = layoutPresetZones(2, 640, 360);
        for (Zone &zone : project.zones)
            zone.border.style = "none";
        project.scenes[2].layers = {imageLayer(detail, QRectF(0, 0, 640, 360)),
                                    imageLayer(red, QRectF(100, 50, 200, 100), 0.5)};
        Engine kept(&project, &pool), plain(&project, &pool);
        attach(kept);
        attach(plain);
        auto compare = [&](const char *step) {
            for (double scale : {1.0, 0.5}) {
                const QImage a = kept.renderFrame(scale);
                const QImage again = kept.renderFrame(scale);
                const caches::Off off;
                const drawing::UseReference reference;
                const QImage b = plain.renderFrame(scale);
                QVERIFY2(a == b, step);
                QVERIFY2(again == a, step);
            }
        };
        for (Engine *e : {&kept, &plain}) {
            e->take("c", "cut", 0);
        }
        compare("still scene");
        // The same picture twice is the same frame, not a new one.
        QCOMPARE(kept.renderFrame(1.0).cacheKey(), kept.renderFrame(1.0).cacheKey());
        project.scenes[2].layers[1].rect.translate(13, 7);
        compare("moved layer");
        project.scenes[2].layers[1].opacity = 0.8;
        compare("layer opacity");
        project.scenes[2].layers[1].path = blue;
        compare("other file");
        project.zones[3].rect.adjust(-20, 0, 5, 9);
        compare("zone moved");
        project.fill = FillMode::Span;
        compare("fill mode");
        project.zones[0].shape = ZoneShape::Ellipse;
        compare("zone shape");
        for (Engine *e : {&kept, &plain}) {
            e->take("a", "blocks", 1000);
        }
        clock += 0.5;
        compare("mid transition");
        kept.testPattern = plain.testPattern = TestPattern::Grid;
        compare("test pattern");
        project.cabinetW = 64;
        compare("cabinet size");
    }

    // A moving scene drawn again into a kept frame draws only the zones (the frame is black around them from before),
    // and gives the frame a fresh engine draws: zones of every shape, borders that shrink or go between frames, and
    // zones that move. With every zone on whole pixels the zones are mapped from each band of the scene as it is
    // drawn, rows that read two bands after it (the frame's three bands end on rows 119 and 239); one zone off whole
    // pixels, which its painter's own path must draw, keeps the mapping for after the scene.
    void zonesDrawnAgainMatchFreshFrames_data()
    {
        QTest::addColumn<QRectF>("last");
        QTest::addColumn<bool>("span");
        QTest::newRow("one zone off whole pixels") << QRectF(20.5, 240.25, 280, 100) << false;
        QTest::newRow("mapped band by band") << QRectF(20, 240, 280, 100) << false;
        QTest::newRow("mapped band by band, spanned") << QRectF(20, 240, 280, 100) << true;
    }
    void zonesDrawnAgainMatchFreshFrames()
    {
        QFETCH(QRectF, last);
        QFETCH(bool, span);
        Project project = show();
        project.width = 640;
        project.height = 360;
        project.fill = span ? FillMode::Span : FillMode::PerZone;
        project.scenes[0].layers = {imageLayer(detail, QRectF(0, 0, 640, 360)),
                                    effectLayer("confetti", QRectF(0, 0, 640, 360))};
        Zone rounded = rectZone(QRectF(20, 20, 300, 200));
        rounded.radius = 24;
        Zone ellipse = rectZone(QRectF(340, 20, 260, 180));
        ellipse.shape = ZoneShape::Ellipse;
        Zone polygon = rectZone(QRectF(340, 220, 280, 130));
        polygon.shape = ZoneShape::Polygon;
        polygon.points = {{0.1, 0.0}, {1.0, 0.2}, {0.8, 1.0}, {0.0, 0.7}};
        project.zones = {rounded, ellipse, polygon, rectZone(last)};
        for (Zone &zone : project.zones) {
            zone.border.style = "rainbow";
            zone.border.width = 10;
        }
        const double start = clock;
        Engine kept(&project, &pool);
        attach(kept);
        kept.take("a", "cut", 0);
        for (int i = 0; i < 8; ++i) {
            clock = start + 0.1 * i;
            if (i == 3)
                project.zones[0].border.width = 3;
            if (i == 4)
                project.zones[1].border.style = "none";
            if (i == 6)
                project.zones[2].rect.translate(-9, 4);
            kept.advance(1.0);
            Engine fresh(&project, &pool);
            attach(fresh);
            const double now = clock;
            clock = start;
            fresh.take("a", "cut", 0);
            clock = now;
            QVERIFY2(kept.lastFrame == fresh.renderFrame(1.0), qPrintable(QString("frame %1").arg(i)));
        }
        clock = start;
    }

    // A moving scene whose bottom picture covers the frame is not cleared first; once the picture stops covering it
    // (smaller, moved, see-through, with transparent pixels) the frame it reuses shows black beneath again, as a
    // frame drawn anew does.
    void uncoveredFrameIsClearedAgain_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("smaller") << QRectF(40, 30, 200, 100) << 1.0 << false;
        QTest::newRow("moved by a fraction") << QRectF(0.5, 0, 320, 180) << 1.0 << false;
        QTest::newRow("see-through") << QRectF(0, 0, 320, 180) << 0.5 << false;
        QTest::newRow("transparent pixels") << QRectF(0, 0, 320, 180) << 1.0 << true;
    }
    void uncoveredFrameIsClearedAgain()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, opacity);
        QFETCH(bool, alpha);
        QImage see = solid(16, 9, Qt::red).convertToFormat(QImage::Format_ARGB32);
        see.setPixel(0, 0, qRgba(0, 0, 0, 0));
        const QString clear = save("clear.png", see);
        Project project = show();
        project.scenes[0].layers = {imageLayer(detail, QRectF(0, 0, 320, 180)),
                                    effectLayer("confetti", QRectF(0, 0, 80, 40))};
        Engine kept(&project, &pool);
        attach(kept);
        kept.take("a", "cut", 0);
        kept.advance(1.0);
        kept.advance(1.0);
        Layer &bottom = project.scenes[0].layers[0];
        bottom.rect = rect;
        bottom.opacity = opacity;
        if (alpha)
            bottom.path = clear;
        kept.advance(1.0);
        Engine fresh(&project, &pool);
        attach(fresh);
        fresh.take("a", "cut", 0);
        QCOMPARE(kept.lastFrame, fresh.renderFrame(1.0));
    }

    // A readied scene's first frames rasterise nothing: no mask is made and no still scaled once it is taken, for a
    // moving scene (a ticker crossing every place within a pixel, running borders) and for a flash between stills,
    // at the output size and at the smaller scales a monitor, a preview or a pixel matrix is drawn at. The frames are
    // those of the plain drawing.
    void readiedSceneDrawsNothingAnew_data()
    {
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("readied");
        QTest::addColumn<QString>("transition");
        QTest::addColumn<bool>("stepwise");
        QTest::addColumn<double>("scale");
        QTest::newRow("moving scene, cut") << QString() << "a"
                                           << "cut" << false << 1.0;
        QTest::newRow("stills, flash, a step at a time") << "c"
                                                         << "b"
                                                         << "flash" << true << 1.0;
        QTest::newRow("moving scene at half size") << QString() << "a"
                                                   << "cut" << false << 0.5;
        QTest::newRow("moving scene at a third, a step at a time") << QString() << "a"
                                                                   << "cut" << true << 1.0 / 3;
        QTest::newRow("moving scene at a monitor's 0.37") << QString() << "a"
                                                          << "cut" << false << 0.37;
        QTest::newRow("stills, flash, at a third") << "c"
                                                   << "b"
                                                   << "flash" << false << 1.0 / 3;
    }
    void readiedSceneDrawsNothingAnew()
    {
        QFETCH(QString, live);
        QFETCH(QString, readied);
        QFETCH(QString, transition);
        QFETCH(bool, stepwise);
        QFETCH(double, scale);
        Project project = show();
        project.width = 640;
        project.height = 360;
        project.zones = layoutPresetZones(2, 640, 360);
        for (Zone &zone : project.zones) {
            zone.border.style = "rainbow";
            zone.border.width = 8;
        }
        Layer ticker;
        ticker.id = newId();
        ticker.type = LayerType::Text;
        ticker.text = QStringLiteral("Chào mừng quý khách\nĐêm nhạc hội");
        ticker.textFx = "left";
        ticker.fontSize = 40;
        ticker.outlineWidth = 3;
        ticker.rect = QRectF(0, 200, 640, 140);
        project.scenes[0].layers = {imageLayer(detail, QRectF(0, 0, 640, 360)), ticker};
        project.scenes[1].layers = {imageLayer(detail, QRectF(40, 0, 560, 360))};
        const caches::Fresh fresh;
        const double start = clock;
        // The frames of a take, from an engine readied or not, with nothing kept from before.
        auto run = [&](bool ready) {
            caches::clearAll();
            Engine engine(&project, &pool);
            attach(engine);
            clock = start;
            if (!live.isEmpty()) {
                engine.take(live, "cut", 0);
                engine.advance(scale);
            }
            auto held = [] {
                return QList<int>{caches::textMasks().size(), caches::borderMasks().size(), caches::zoneMasks().size(),
                                  caches::scaledStills().size()};
            };
            if (ready && stepwise) {
                engine.cue(readied, scale, transition);
                for (int step = 0; step < 100 && engine.readyStep(); ++step) {
                    // Live frames go on between the steps.
                    engine.advance(scale);
                }
                if (engine.readying())
                    return QList<QImage>();
            } else if (ready) {
                engine.ready(readied, scale, transition);
                if (held().at(1) == 0)
                    return QList<QImage>();
            }
            const QList<int> readiedHeld = held();
            // The ticker's masks at each of its places within a device pixel were made, whatever the scale.
            if (ready && readied == project.scenes[0].id && readiedHeld.at(0) < kTextPlaces)
                return QList<QImage>();
            engine.take(readied, transition, 1000);
            // Twenty frames: a third of a second of ticker, 8 px at 24 px a second; two thirds of the flash.
            QList<QImage> frames;
            for (int i = 0; i < 20; ++i) {
                clock = start + i / 30.0;
                engine.advance(scale);
                if (ready && held() != readiedHeld)
                    return QList<QImage>();
                frames.append(engine.lastFrame.copy());
            }
            return frames;
        };
        const QList<QImage> readiedFrames = run(true);
        QCOMPARE(readiedFrames.size(), 20);
        QCOMPARE(readiedFrames, run(false));
        clock = start;
    }

    // Readying a step at a time follows the scene as it is edited between steps: a ticker and a bordered zone added
    // while the first ticker is being readied are readied as well, as if the edited scene had been readied at once.
    // A scene deleted midway ends the readying.
    void readyingFollowsEdits()
    {
        auto ticker = [](const QString &text, double y) {
            Layer layer;
            layer.id = newId();
            layer.type = LayerType::Text;
            layer.text = text;
            layer.textFx = "left";
            layer.fontSize = 30;
            layer.outlineWidth = 2;
            layer.rect = QRectF(0, y, 320, 60);
            return layer;
        };
        Project before = show();
        before.zones = layoutPresetZones(4, 320, 180);
        before.scenes[0].layers = {imageLayer(detail, QRectF(0, 0, 320, 180)), ticker("Bonsoir", 0)};
        Project after = before;
        after.scenes[0].layers.append(ticker("Khuya", 100));
        after.zones.append(layoutPresetZones(1, 320, 180).at(1));
        for (Zone &zone : after.zones) {
            zone.border.style = "rainbow";
            zone.border.width = 6;
        }
        const caches::Fresh fresh;
        auto held = [] {
            return QList<int>{caches::textMasks().size(), caches::borderMasks().size(), caches::zoneMasks().size(),
                              caches::scaledStills().size()};
        };

        caches::clearAll();
        Project edited = after;
        Engine atOnce(&edited, &pool);
        attach(atOnce);
        atOnce.ready("a", 1.0, "cut");
        const QList<int> whole = held();
        QVERIFY(whole.at(0) > 0 && whole.at(1) > 0);

        caches::clearAll();
        Project project = before;
        Engine stepwise(&project, &pool);
        attach(stepwise);
        stepwise.cue("a", 1.0, "cut");
        // The pictures, the frames' memory and three places of the first ticker.
        for (int step = 0; step < 8; ++step)
            QVERIFY(stepwise.readyStep());
        project = after;
        int steps = 0;
        while (steps < 100 && stepwise.readyStep())
            ++steps;
        QVERIFY(!stepwise.readying());
        QCOMPARE(held(), whole);

        stepwise.cue("a", 1.0, "cut");
        QVERIFY(stepwise.readyStep());
        project.scenes.removeFirst();
        QVERIFY(!stepwise.readyStep());
        QVERIFY(!stepwise.readying());
        clock = 100;
    }

    // Readying a cut and the frames after it hold only the frames they draw into: no transition's, and at the
    // largest frame no spare beside the one drawn again (a frame there is a quarter of a gigabyte). A still's frames
    // hold its picture and, under running borders, its zone contents.
    void readiedCutHoldsOnlyItsFrames_data()
    {
        QTest::addColumn<QSize>("output");
        QTest::addColumn<QString>("border");
        QTest::addColumn<int>("frames"); // the most frame-sized pictures held at any point
        QTest::newRow("running border over a still, 1080p") << QSize(1920, 1080) << "rainbow" << 4;
        QTest::newRow("running border over a still, largest frame") << QSize(8192, 8192) << "rainbow" << 3;
        QTest::newRow("still without borders, largest frame") << QSize(8192, 8192) << "none" << 2;
    }
    void readiedCutHoldsOnlyItsFrames()
    {
        QFETCH(QSize, output);
        QFETCH(QString, border);
        QFETCH(int, frames);
        Project project = show();
        project.width = output.width();
        project.height = output.height();
        Zone zone;
        zone.rect = QRectF(0, 0, output.width(), output.height());
        zone.border.style = border;
        zone.border.width = 500;
        project.zones = {zone};
        project.scenes[2].layers = {imageLayer(detail, zone.rect)};
        const caches::Fresh fresh;
        Engine engine(&project, &pool);
        attach(engine);
        const qint64 frameBytes = qint64(output.width()) * output.height() * 4;
        engine.take("c", "cut", 0);
        engine.ready("c", 1.0, "fade");
        qint64 most = engine.heldFrameBytes();
        for (int i = 0; i < 3; ++i) {
            clock += 1 / 30.0;
            engine.advance(1.0);
            QCOMPARE(engine.lastFrame.size(), output);
            most = std::max(most, engine.heldFrameBytes());
        }
        QVERIFY2(most <= frames * frameBytes, qPrintable(QString::number(double(most) / frameBytes)));
    }

    // Without a time source of its own the engine runs on its clock from construction.
    void ownClock()
    {
        const Project project = show();
        Engine engine(&project, &pool);
        const double start = engine.now();
        QVERIFY(start >= 0 && start < 5);
        attach(engine);
        clock = 1234;
        QCOMPARE(engine.now(), 1234.0);
        engine.setTimeSource(nullptr);
        QVERIFY(engine.now() < 5);
    }
};

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
