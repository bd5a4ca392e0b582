#include "recorder.h"
#include "render/effects.h"
#include "render/simd.h"
#include "tests/support/pixels.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using recording::Kind;

namespace {

const QColor kSentinel(77, 77, 77);

QImage canvas(int w, int h, const QColor &fill = kSentinel, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(fill);
    return image;
}

// One effect drawn the way the compositor draws it: antialiasing and smooth scaling on.
QImage render(const QString &id, const QSize &size, const QRectF &rect, double t, int density = 50,
              const QColor &fill = kSentinel)
{
    QImage image = canvas(size.width(), size.height(), fill);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const effects::EffectInfo *info = effects::find(id);
    effects::draw(p, id, rect, t, info ? QColor(info->color) : Qt::red, info ? QColor(info->color2) : Qt::blue,
                  density);
    return image;
}

// What a painter asks of the device when drawing id at scale 1 into (0, 0, w, h).
QList<recording::Op> record(const QString &id, double w, double h, double t, int density, double scale = 1,
                            const QColor &color = Qt::red, const QColor &color2 = Qt::blue)
{
    recording::Device device(2000, 2000);
    QPainter p(&device);
    p.scale(scale, scale);
    effects::draw(p, id, QRectF(0, 0, w, h), t, color, color2, density);
    p.end();
    return device.ops();
}

int count(const QList<recording::Op> &ops, Kind kind)
{
    return int(std::count_if(ops.begin(), ops.end(), [kind](const recording::Op &op) { return op.kind == kind; }));
}

int lineCount(const QList<recording::Op> &ops)
{
    int n = 0;
    for (const recording::Op &op : ops)
        n += int(op.lines.size());
    return n;
}

// A background with every level of every channel somewhere, so that blending and adding show in the comparison.
QImage ground(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x + y) % 256);
    }
    return image;
}

// How far two pictures of the same size are apart: the mean difference per channel in levels, and the shares of
// pixels with some channel more than kFar and more than kVeryFar levels off.
constexpr int kFar = 8;
constexpr int kVeryFar = 48;
struct Difference
{
    double mean = 0;
    double farShare = 0;
    double veryFarShare = 0;
};

Difference difference(const QImage &a, const QImage &b)
{
    qint64 sum = 0;
    qint64 far = 0;
    qint64 veryFar = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = std::abs(qRed(p[x]) - qRed(q[x]));
            const int dg = std::abs(qGreen(p[x]) - qGreen(q[x]));
            const int db = std::abs(qBlue(p[x]) - qBlue(q[x]));
            sum += dr + dg + db;
            far += std::max({dr, dg, db}) > kFar;
            veryFar += std::max({dr, dg, db}) > kVeryFar;
        }
    }
    const double pixels = double(a.width()) * a.height();
    return Difference{sum / (3 * pixels), far / pixels, veryFar / pixels};
}

// One effect over ground, drawn as the compositor draws it (antialiasing and smooth scaling on), through a painter
// scaled by scale and at opacity.
QImage drawOver(const QString &id, const QSize &size, const QRectF &rect, double t, int density, double scale,
                double opacity, effects::Drawing drawing)
{
    QImage image = ground(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    p.setOpacity(opacity);
    const effects::EffectInfo *info = effects::find(id);
    effects::draw(p, id, rect, t, QColor(info->color), QColor(info->color2), density, drawing);
    return image;
}

} // namespace

class TestEffects : public QObject
{
    Q_OBJECT

private slots:
    void catalogue()
    {
        const QStringList ids = {"tunnel3", "tunnel4", "tunnelO", "warp",   "laser",   "spot",      "waves",
                                 "rings",   "bars",    "disco",   "plasma", "fire",    "fireworks", "confetti",
                                 "snow",    "hearts",  "bokeh",   "rain",   "gradient"};
        const QList<effects::EffectInfo> &list = effects::table();
        QCOMPARE(list.size(), ids.size());
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(QString::fromUtf8(list[i].id), ids[i]);
            QVERIFY(QColor::isValidColorName(QLatin1String(list[i].color)));
            QVERIFY(QColor::isValidColorName(QLatin1String(list[i].color2)));
            QCOMPARE(effects::find(ids[i]), &list[i]);
        }
        QCOMPARE(QString::fromUtf8(effects::find("rain")->label), QStringLiteral("Mưa ký tự"));
        QCOMPARE(QString::fromUtf8(effects::find("tunnelO")->color2), QStringLiteral("#29ffd0"));
        QCOMPARE(&effects::table(), &list);
    }

    void findIsExact_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("case") << QStringLiteral("tunnelo");
        QTest::newRow("upper") << QStringLiteral("Warp");
        QTest::newRow("trailing space") << QStringLiteral("warp ");
        QTest::newRow("prefix") << QStringLiteral("tunnel");
        QTest::newRow("unknown") << QStringLiteral("lava");
    }
    void findIsExact()
    {
        QFETCH(QString, id);
        QVERIFY(!effects::find(id));
        // Drawing it changes nothing, neither directly nor through the wide path.
        for (const QRectF &rect : {QRectF(10, 10, 200, 100), QRectF(0, 0, 1000, 100)}) {
            const QImage image = render(id, QSize(1000, 120), rect, 1.0);
            QCOMPARE(image, canvas(1000, 120));
            QVERIFY(record(id, rect.width(), rect.height(), 1.0, 50).isEmpty());
        }
    }

    void valueNoise()
    {
        // On the lattice it is the hash itself; halfway along x smoothstep weighs both corners equally.
        QCOMPARE(::valueNoise(3, 7), hash01(3, 7));
        QCOMPARE(::valueNoise(-2, 5), hash01(-2, 5));
        QVERIFY(qFuzzyCompare(::valueNoise(3.5, 7), (hash01(3, 7) + hash01(4, 7)) / 2));
        QVERIFY(qFuzzyCompare(::valueNoise(3, 7.5), (hash01(3, 7) + hash01(3, 8)) / 2));
        // Continuous across cell edges, and within [0, 1].
        QVERIFY(std::abs(::valueNoise(3.999999, 7.2) - ::valueNoise(4.0, 7.2)) < 1e-5);
        for (double x = -3; x < 3; x += 0.37) {
            for (double y = -2; y < 2; y += 0.41) {
                const double v = ::valueNoise(x, y);
                QVERIFY(v >= 0 && v <= 1);
            }
        }
    }

    void glowStrokeBands()
    {
        QImage image = canvas(200, 100, Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath line(QPointF(10, 50));
        line.lineTo(190, 50);
        glowStroke(p, line, QColor(255, 0, 0), 10);
        p.end();
        COMPARE_PIXEL(image, 100, 50, QColor(255, 0, 0), 0); // core, 10 wide
        COMPARE_PIXEL(image, 100, 44, QColor(56, 0, 0), 1);  // halo at alpha 0.22, 32 wide
        COMPARE_PIXEL(image, 100, 60, QColor(56, 0, 0), 1);
        COMPARE_PIXEL(image, 100, 70, QColor(0, 0, 0), 0); // beyond the halo
        COMPARE_PIXEL(image, 100, 30, QColor(0, 0, 0), 0);
        COMPARE_PIXEL(image, 2, 50, QColor(56, 0, 0), 1); // the halo's round cap reaches past the end
    }

    void everyEffect_data()
    {
        QTest::addColumn<QString>("id");
        for (const effects::EffectInfo &info : effects::table())
            QTest::newRow(info.id) << QString::fromUtf8(info.id);
    }

    void painterStateRestored_data() { everyEffect_data(); }
    void painterStateRestored()
    {
        QFETCH(QString, id);
        QImage image = canvas(1200, 300);
        QPainter p(&image);
        p.translate(3, 4);
        p.setPen(QPen(Qt::green, 3));
        p.setBrush(Qt::yellow);
        p.setOpacity(0.7);
        const QTransform transform = p.worldTransform();
        for (const QRectF &rect : {QRectF(0, 0, 1000, 200), QRectF(10, 10, 300, 200)}) {
            effects::draw(p, id, rect, 3.1, Qt::red, Qt::blue, 60, effects::Drawing::Fast);
            effects::draw(p, id, rect, 3.1, Qt::red, Qt::blue, 60, effects::Drawing::Reference);
            QCOMPARE(p.worldTransform(), transform);
            QVERIFY(!p.hasClipping());
            QCOMPARE(p.compositionMode(), QPainter::CompositionMode_SourceOver);
            QCOMPARE(p.opacity(), 0.7);
            QCOMPARE(p.pen(), QPen(Qt::green, 3));
            QCOMPARE(p.brush(), QBrush(Qt::yellow));
            QVERIFY(!p.testRenderHint(QPainter::Antialiasing));
            QVERIFY(!p.testRenderHint(QPainter::SmoothPixmapTransform));
        }
    }

    // Whatever the effect, direct or through the scaled-up image, nothing lands outside its rectangle.
    void staysInsideRect_data() { everyEffect_data(); }
    void staysInsideRect()
    {
        QFETCH(QString, id);
        const QRect outer(0, 0, 1100, 320);
        for (const QRect &rect : {QRect(50, 40, 1000, 240), QRect(30, 20, 300, 150)}) {
            for (double t : {0.0, 2.7}) {
                const QImage image = render(id, outer.size(), rect, t, 100);
                bool changedInside = false;
                for (int y = 0; y < image.height(); ++y) {
                    const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                    for (int x = 0; x < image.width(); ++x) {
                        if (rect.contains(x, y)) {
                            changedInside |= line[x] != kSentinel.rgb();
                        } else if (line[x] != kSentinel.rgb()) {
                            QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) outside %3 x %4 changed")
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(rect.width())
                                                 .arg(rect.height())));
                        }
                    }
                }
                QVERIFY(changedInside);
            }
        }
    }

    // Pure functions of their arguments: the same picture again, whatever was drawn in between.
    void deterministic_data() { everyEffect_data(); }
    void deterministic()
    {
        QFETCH(QString, id);
        for (const QRectF &rect : {QRectF(0, 0, 1000, 300), QRectF(0, 0, 320, 180)}) {
            const QImage first = render(id, QSize(1000, 300), rect, 7.3);
            render(id, QSize(1000, 300), rect, 1.0);
            render(id, QSize(1000, 300), rect, 12.5);
            QCOMPARE(render(id, QSize(1000, 300), rect, 7.3), first);
        }
        // Speed 0 hands every frame t = 0: a still picture, but not a blank one.
        const QImage still = render(id, QSize(320, 180), QRectF(0, 0, 320, 180), 0.0);
        QCOMPARE(render(id, QSize(320, 180), QRectF(0, 0, 320, 180), 0.0), still);
        QVERIFY(still != canvas(320, 180));
    }

    // Counts of beams, rings, particles and tiles, from density 0 up.
    void primitiveCounts_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("density");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("paths");
        QTest::addColumn<int>("rects");
        QTest::addColumn<int>("ellipses");
        QTest::addColumn<int>("polygons");
        QTest::addColumn<int>("images");
        // Tunnels: the black ground, density streaks, density / 10 + 5 rings of two strokes.
        QTest::newRow("tunnel3 0") << "tunnel3" << 0 << 0 << 10 << 1 << 0 << 0 << 0;
        QTest::newRow("tunnel4 25") << "tunnel4" << 25 << 25 << 14 << 1 << 0 << 0 << 0;
        QTest::newRow("tunnelO 50") << "tunnelO" << 50 << 50 << 20 << 1 << 0 << 0 << 0;
        QTest::newRow("warp 0") << "warp" << 0 << 0 << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("warp 2") << "warp" << 2 << 12 << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("laser 0") << "laser" << 0 << 0 << 8 << 0 << 0 << 0 << 0;
        QTest::newRow("laser 16") << "laser" << 16 << 0 << 12 << 0 << 0 << 0 << 0;
        QTest::newRow("spot 0") << "spot" << 0 << 0 << 0 << 0 << 0 << 3 << 0;
        QTest::newRow("spot 36") << "spot" << 36 << 0 << 0 << 0 << 0 << 5 << 0;
        QTest::newRow("waves 0") << "waves" << 0 << 0 << 6 << 0 << 0 << 0 << 0;
        QTest::newRow("waves 28") << "waves" << 28 << 0 << 10 << 0 << 0 << 0 << 0;
        QTest::newRow("rings 0") << "rings" << 0 << 0 << 8 << 0 << 0 << 0 << 0;
        QTest::newRow("rings 24") << "rings" << 24 << 0 << 12 << 0 << 0 << 0 << 0;
        QTest::newRow("bars 0") << "bars" << 0 << 0 << 0 << 20 << 0 << 0 << 0;
        QTest::newRow("bars 30") << "bars" << 30 << 0 << 0 << 40 << 0 << 0 << 0;
        // 4 columns of 100 pixels over 225 rows: 3 rows of tiles.
        QTest::newRow("disco 0") << "disco" << 0 << 0 << 0 << 12 << 0 << 0 << 0;
        QTest::newRow("gradient") << "gradient" << 50 << 0 << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("plasma 0") << "plasma" << 0 << 0 << 0 << 0 << 0 << 0 << 1;
        QTest::newRow("fire 0") << "fire" << 0 << 0 << 0 << 0 << 0 << 0 << 1;
        QTest::newRow("fireworks 0") << "fireworks" << 0 << 140 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("fireworks 40") << "fireworks" << 40 << 280 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("confetti 0") << "confetti" << 0 << 0 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("confetti 2") << "confetti" << 2 << 0 << 0 << 6 << 0 << 0 << 0;
        QTest::newRow("snow 0") << "snow" << 0 << 0 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("snow 2") << "snow" << 2 << 0 << 0 << 0 << 10 << 0 << 0;
        QTest::newRow("hearts 0") << "hearts" << 0 << 0 << 8 << 0 << 0 << 0 << 0;
        QTest::newRow("hearts 10") << "hearts" << 10 << 0 << 13 << 0 << 0 << 0 << 0;
        QTest::newRow("bokeh 0") << "bokeh" << 0 << 0 << 0 << 0 << 8 << 0 << 0;
        QTest::newRow("bokeh 11") << "bokeh" << 11 << 0 << 0 << 0 << 13 << 0 << 0;
        // Negative densities: every count that comes out zero or below draws nothing of its kind.
        QTest::newRow("tunnel3 -100") << "tunnel3" << -100 << 0 << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("laser -100") << "laser" << -100 << 0 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("laser -20") << "laser" << -20 << 0 << 4 << 0 << 0 << 0 << 0;
    }
    void primitiveCounts()
    {
        QFETCH(QString, id);
        QFETCH(int, density);
        const QList<recording::Op> ops = record(id, 400, 225, 1.7, density);
        QTEST(lineCount(ops), "lines");
        QTEST(count(ops, Kind::Path), "paths");
        QTEST(count(ops, Kind::Rects), "rects");
        QTEST(count(ops, Kind::Ellipse), "ellipses");
        QTEST(count(ops, Kind::Polygon), "polygons");
        QTEST(count(ops, Kind::Image), "images");
        const bool additive = QStringList{"laser", "spot", "waves", "bokeh", "fireworks"}.contains(id);
        for (const recording::Op &op : ops)
            QCOMPARE(op.mode, additive ? QPainter::CompositionMode_Plus : QPainter::CompositionMode_SourceOver);
    }

    void rainColumns()
    {
        for (int density : {0, 50}) {
            const int columns = density / 2 + 12;
            const QList<recording::Op> ops = record("rain", 600, 300, 4.2, density, 1, Qt::green, Qt::white);
            QCOMPARE(count(ops, Kind::Rects), 1);
            const QList<recording::Op> glyphs = [&] {
                QList<recording::Op> g;
                for (const recording::Op &op : ops) {
                    if (op.kind == Kind::Text)
                        g.append(op);
                }
                return g;
            }();
            QVERIFY(!glyphs.isEmpty());
            QVERIFY(glyphs.size() <= columns * 14);
            for (const recording::Op &op : glyphs) {
                QCOMPARE(op.text.size(), 1);
                QVERIFY(QStringLiteral("0123456789ABCDEFGHKLMNPRSTUVXYZ#$%&*+=<>").contains(op.text));
                QVERIFY(op.origin.x() >= 0 && op.origin.x() < 600);
            }
        }
    }

    // 880 device pixels are drawn directly; from 881 the listed effects go through an 880-pixel-wide image.
    void offscreenThreshold_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("offscreen");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("plus");
        const int rgb = QImage::Format_RGB32;
        const int argb = QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("tunnel3 880") << "tunnel3" << 1.0 << 880.0 << false << 0 << false;
        QTest::newRow("tunnel3 881") << "tunnel3" << 1.0 << 881.0 << true << rgb << false;
        QTest::newRow("warp 881") << "warp" << 1.0 << 881.0 << true << rgb << false;
        QTest::newRow("laser 880") << "laser" << 1.0 << 880.0 << false << 0 << false;
        QTest::newRow("laser 881") << "laser" << 1.0 << 881.0 << true << argb << true;
        QTest::newRow("fireworks 881") << "fireworks" << 1.0 << 881.0 << true << argb << true;
        QTest::newRow("rings 881") << "rings" << 1.0 << 881.0 << true << argb << false;
        QTest::newRow("bars 2000") << "bars" << 1.0 << 2000.0 << false << 0 << false;
        QTest::newRow("snow 2000") << "snow" << 1.0 << 2000.0 << false << 0 << false;
        QTest::newRow("scaled 2 x 440") << "warp" << 2.0 << 440.0 << false << 0 << false;
        QTest::newRow("scaled 2 x 440.5") << "warp" << 2.0 << 440.5 << true << rgb << false;
        QTest::newRow("mirrored") << "spot" << -2.0 << 441.0 << true << argb << true;
    }
    void offscreenThreshold()
    {
        QFETCH(QString, id);
        QFETCH(double, scale);
        QFETCH(double, width);
        QFETCH(bool, offscreen);
        QFETCH(int, format);
        QFETCH(bool, plus);
        const double height = 300;
        const QList<recording::Op> ops = record(id, width, height, 2.0, 50, scale);
        if (!offscreen) {
            QCOMPARE(count(ops, Kind::Image), 0);
            QVERIFY(!ops.isEmpty());
            return;
        }
        QCOMPARE(ops.size(), 1);
        const recording::Op &op = ops.first();
        QCOMPARE(op.kind, Kind::Image);
        QCOMPARE(op.image.width(), 880);
        QCOMPARE(op.image.height(), int(std::lround(880 * height / width)));
        QCOMPARE(int(op.image.format()), format);
        QCOMPARE(op.mode, plus ? QPainter::CompositionMode_Plus : QPainter::CompositionMode_SourceOver);
        QCOMPARE(op.target, QTransform::fromScale(scale, scale).mapRect(QRectF(0, 0, width, height)));
    }

    // Plus mode only ever adds light; the opaque set lays black first.
    void additiveBrightens_data()
    {
        QTest::addColumn<QString>("id");
        for (const char *id : {"laser", "spot", "waves", "bokeh", "fireworks"})
            QTest::newRow(id) << QString::fromLatin1(id);
    }
    void additiveBrightens()
    {
        QFETCH(QString, id);
        for (int width : {400, 1000}) {
            const QImage image =
                render(id, QSize(width, 250), QRectF(0, 0, width, 250), 1.3, 60, QColor(100, 100, 100));
            bool brighter = false;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb c = image.pixel(x, y);
                    QVERIFY(qRed(c) >= 100 && qGreen(c) >= 100 && qBlue(c) >= 100);
                    brighter |= qRed(c) > 100 || qGreen(c) > 100 || qBlue(c) > 100;
                }
            }
            QVERIFY(brighter);
        }
    }

    void opaqueGround()
    {
        // Warp at density 0 is nothing but its black ground; the tunnels' rings are blended over that black,
        // so the white below never shows.
        QCOMPARE(render("warp", QSize(300, 200), QRectF(0, 0, 300, 200), 4.0, 0, Qt::white),
                 canvas(300, 200, Qt::black));
        for (const char *id : {"tunnel3", "tunnel4", "tunnelO"}) {
            for (int width : {300, 1000}) {
                const QImage image = render(id, QSize(width, 200), QRectF(0, 0, width, 200), 4.0, 0, Qt::white);
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x)
                        QVERIFY(image.pixel(x, y) != qRgb(255, 255, 255));
                }
            }
        }
    }

    void discoTiles()
    {
        const QColor color(255, 31, 209);
        const QColor color2(42, 107, 255);
        // Density 0: 4 columns of 100-pixel tiles. At beat 0 the hash picks the tiles below (none darkened).
        QImage image = canvas(400, 300, Qt::black);
        {
            QPainter p(&image);
            effects::draw(p, "disco", QRectF(0, 0, 400, 300), 0.2, color, color2, 0);
        }
        COMPARE_PIXEL(image, 50, 50, QColor::fromHsvF(0.807697f, 0.9f, 1.0f), 1);
        COMPARE_PIXEL(image, 150, 50, color2, 0);
        COMPARE_PIXEL(image, 250, 50, color, 0);
        COMPARE_PIXEL(image, 150, 250, QColor::fromHsvF(0.289222f, 0.9f, 1.0f), 1);
        COMPARE_PIXEL(image, 350, 150, color2, 0);
        // Two-pixel gaps between the tiles.
        COMPARE_PIXEL(image, 100, 50, Qt::black, 0);
        COMPARE_PIXEL(image, 150, 1, Qt::black, 0);
        // Beat 1 (t = 0.5) chooses again; its top-right tile is darkened.
        image.fill(Qt::black);
        {
            QPainter p(&image);
            effects::draw(p, "disco", QRectF(0, 0, 400, 300), 0.5, color, color2, 0);
        }
        COMPARE_PIXEL(image, 50, 50, color, 0);
        COMPARE_PIXEL(image, 250, 50, QColor::fromHsvF(0.074945f, 0.9f, 1.0f), 1);
        COMPARE_PIXEL(image, 350, 50, color.darker(450), 0);
    }

    void plasmaField()
    {
        // A 128 x 72 rectangle shows the field pixel for pixel. Black to white makes each pixel's grey
        // 255 * (0.5 + 0.5 sin(pi v / 2)) * (0.55 + 0.45 cos(pi v)), truncated twice.
        QImage image = canvas(128, 72, Qt::red);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            effects::draw(p, "plasma", QRectF(0, 0, 128, 72), 0, Qt::black, Qt::white, 50);
        }
        COMPARE_PIXEL(image, 0, 0, QColor(2, 2, 2), 1);
        COMPARE_PIXEL(image, 64, 36, QColor(86, 86, 86), 1);
        COMPARE_PIXEL(image, 127, 71, QColor(66, 66, 66), 1);
        COMPARE_PIXEL(image, 10, 50, QColor(31, 31, 31), 1);
    }

    void fireField()
    {
        // Premultiplied pixels of the fire field at t = 0, density 50, colours #c81e16 and #ffb300.
        QImage image = canvas(128, 72, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&image);
            effects::draw(p, "fire", QRectF(0, 0, 128, 72), 0, QColor(200, 30, 22), QColor(255, 179, 0), 50);
        }
        QCOMPARE(image.pixel(0, 71), qRgba(255, 224, 152, 255)); // capped at 1: 0.6 of the way to white
        QCOMPARE(image.pixel(40, 71), qRgba(255, 200, 73, 255)); // above 0.9
        QCOMPARE(image.pixel(64, 60), qRgba(234, 124, 8, 255));  // between the two colours
        QCOMPARE(image.pixel(5, 40), qRgba(57, 8, 6, 150));      // dark and partly transparent
        QCOMPARE(image.pixel(100, 71), qRgba(10, 2, 1, 64));
        // The top row has no gain: transparent, so the layer below shows through.
        for (int x = 0; x < 128; ++x)
            QCOMPARE(image.pixel(x, 0), 0u);
    }

    void barsLevels()
    {
        // t = 0, density 0: ten bars 40 pixels apart, bar i at level 0.12 + 0.88 |sin(0.7 i) sin(0.31 i)|.
        const QColor color(255, 42, 32);
        QImage image = canvas(400, 200, Qt::black);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            effects::draw(p, "bars", QRectF(0, 0, 400, 200), 0, color, QColor(255, 212, 0), 0);
        }
        // Bar 0, level 0.12: from y = 177.92 down, peak mark at 172.92 .. 174.92, 4.8 .. 35.2 across.
        COMPARE_PIXEL(image, 20, 195, color, 6);
        COMPARE_PIXEL(image, 20, 176, Qt::black, 0);
        COMPARE_PIXEL(image, 20, 173, Qt::white, 0);
        COMPARE_PIXEL(image, 20, 170, Qt::black, 0);
        COMPARE_PIXEL(image, 2, 195, Qt::black, 0);
        // Bar 1, level 0.2929: top at 146.10, peak at 141.10 .. 143.10.
        COMPARE_PIXEL(image, 60, 142, Qt::white, 0);
        COMPARE_PIXEL(image, 60, 144, Qt::black, 0);
        QVERIFY(image.pixelColor(60, 150) != QColor(Qt::black));
    }

    void gradientTurns()
    {
        auto draw = [](double t) {
            QImage image = canvas(200, 100, Qt::black);
            QPainter p(&image);
            effects::draw(p, "gradient", QRectF(0, 0, 200, 100), t, QColor(200, 0, 0), QColor(0, 0, 200), 50);
            return image;
        };
        // t = 0: along x, color at both ends of the diagonal-long axis and color2 in the middle.
        const QImage flat = draw(0);
        COMPARE_PIXEL(flat, 100, 50, QColor(0, 0, 200), 4);
        for (int x = 0; x < 100; x += 9) {
            COMPARE_PIXEL(flat, x, 10, flat.pixelColor(199 - x, 89), 2); // symmetric about the centre
            QCOMPARE(flat.pixel(x, 10), flat.pixel(x, 90));
        }
        QVERIFY(flat.pixelColor(0, 50).red() > 150);
        // t = pi: turned a quarter, so rows are uniform.
        const QImage turned = draw(3.14159265358979);
        for (int x = 0; x < 200; x += 13)
            COMPARE_PIXEL(turned, x, 50, turned.pixelColor(0, 50), 1);
    }

    void fireworksBurst()
    {
        // Slot 0 bursts when hash01(0, 1) + 0.45 t reaches 1, at t = 1.55336...: its 70 sparks start collapsed at
        // the new burst's centre, fully opaque.
        const double start = (1 - hash01(0, 1)) / 0.45;
        QList<recording::Op> ops = record("fireworks", 400, 300, start + 1e-9, 0);
        QCOMPARE(lineCount(ops), 140);
        for (int s = 0; s < 70; ++s) {
            const QLineF line = ops[s].lines.first();
            QVERIFY(line.length() < 1e-6);
            QVERIFY(std::abs(line.p1().x() - 163.0345) < 1e-3);
            QVERIFY(std::abs(line.p1().y() - 100.0027) < 1e-3);
            QCOMPARE(ops[s].pen.color().alpha(), 255);
        }
        // Just before, the previous burst (centre 192.78, 53.25) is fully spread and nearly gone.
        ops = record("fireworks", 400, 300, start - 1e-3, 0);
        for (int s = 0; s < 70; ++s) {
            QVERIFY(ops[s].lines.first().length() > 0);
            QVERIFY(ops[s].pen.color().alphaF() < 0.001);
            QVERIFY(std::abs(ops[s].pen.widthF() - 1.8) < 1e-9);
        }
        const QColor white = ops[0].pen.color();
        QCOMPARE(white.rgb(), qRgb(255, 255, 255)); // every ninth spark is white
    }

    void wrapIsOutside()
    {
        // Heart 0 and bokeh disc 0 pass a rising phase of 0 at t = (1 - r3) / rate: at that moment, from either
        // side, they lie wholly outside the region.
        const QRectF region(0, 0, 400, 300);
        const double heartAt = (1 - hash01(0, 3)) / (hash01(0, 4) * 0.1 + 0.05);
        const double discAt = (1 - hash01(0, 3)) / (hash01(0, 4) * 0.05 + 0.02);
        for (double eps : {-1e-7, 1e-7}) {
            const QRectF heart = record("hearts", 400, 300, heartAt + eps, 0).first().shape.boundingRect();
            QVERIFY(!heart.intersects(region));
            const QRectF disc = record("bokeh", 400, 300, discAt + eps, 0).first().shape.boundingRect();
            QVERIFY(disc.top() >= region.bottom() - 1e-4 || disc.bottom() <= region.top() + 1e-4);
        }
    }

    // The effects' own rasteriser against QPainter's drawing of the same effect: a mean difference of at most 1 level
    // per channel, at most 5 % of the pixels more than 8 levels off in some channel and at most 0.25 % more than 48
    // (the antialiased rims of thin lines, whose coverage comes from distance here and from exact area there). Nobody
    // can tell the two apart on an LED wall; the largest seen are 0.72 levels, 3.2 % and 0.09 %.
    void matchesReference_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("density");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        for (const effects::EffectInfo &info : effects::table()) {
            const QString id = QString::fromUtf8(info.id);
            // The whole output frame: the heavy effects through the 880-pixel picture.
            QTest::addRow("%s 1080p", info.id)
                << id << QSize(1920, 1080) << QRectF(0, 0, 1920, 1080) << 10.3 << 50 << 1.0 << 1.0;
            // A layer inside the frame, drawn directly, dense.
            QTest::addRow("%s layer", info.id)
                << id << QSize(700, 400) << QRectF(30, 20, 640, 360) << 2.7 << 90 << 1.0 << 1.0;
            // Sparse and wide, early in the show.
            QTest::addRow("%s sparse wide", info.id)
                << id << QSize(1000, 300) << QRectF(0, 0, 1000, 300) << 0.4 << 5 << 1.0 << 1.0;
            // A half-size preview of a translucent layer.
            QTest::addRow("%s preview", info.id)
                << id << QSize(800, 450) << QRectF(0, 0, 1600, 900) << 31.9 << 50 << 0.5 << 0.6;
        }
    }
    void matchesReference()
    {
        QFETCH(QString, id);
        QFETCH(QSize, size);
        QFETCH(QRectF, rect);
        QFETCH(double, t);
        QFETCH(int, density);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        const QImage fast = drawOver(id, size, rect, t, density, scale, opacity, effects::Drawing::Fast);
        const QImage reference = drawOver(id, size, rect, t, density, scale, opacity, effects::Drawing::Reference);
        const Difference d = difference(fast, reference);
        if (qEnvironmentVariableIsSet("LUMIVANE_SHOW_DIFFERENCES"))
            qInfo("%s: mean %.3f, far %.4f %%, very far %.4f %%", qPrintable(id), d.mean, 100 * d.farShare,
                  100 * d.veryFarShare);
        QVERIFY2(d.mean <= 1.0, qPrintable(QStringLiteral("mean difference %1 levels").arg(d.mean)));
        QVERIFY2(d.farShare <= 0.05,
                 qPrintable(QStringLiteral("%1 % of pixels more than %2 levels off").arg(100 * d.farShare).arg(kFar)));
        QVERIFY2(d.veryFarShare <= 0.0025,
                 qPrintable(
                     QStringLiteral("%1 % of pixels more than %2 levels off").arg(100 * d.veryFarShare).arg(kVeryFar)));
    }

    // The rasteriser's kernels of every instruction set this processor runs give the very pixels of its plain loops:
    // wide effects through the scaled-up picture (a translucent preview among them), layers drawn directly.
    void sameOnEverySet_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        for (const effects::EffectInfo &info : effects::table()) {
            const QString id = QString::fromUtf8(info.id);
            QTest::addRow("%s wide", info.id) << id << QSize(1000, 300) << QRectF(0, 0, 1000, 300) << 1.0 << 1.0;
            QTest::addRow("%s layer", info.id) << id << QSize(700, 400) << QRectF(30, 20, 640, 360) << 1.0 << 1.0;
            QTest::addRow("%s preview", info.id)
                << id << QSize(600, 338) << QRectF(0.5, 0.25, 1600, 900) << 0.375 << 0.6;
        }
    }
    void sameOnEverySet()
    {
        QFETCH(QString, id);
        QFETCH(QSize, size);
        QFETCH(QRectF, rect);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        const simd::Set was = simd::active();
        auto drawWith = [&](simd::Set set) {
            simd::setCap(set);
            return drawOver(id, size, rect, 4.4, 70, scale, opacity, effects::Drawing::Fast);
        };
        const QImage plain = drawWith(simd::Set::Plain);
        for (simd::Set set : {simd::Set::Sse2, simd::Set::Ssse3, simd::Set::Avx2}) {
            if (set > simd::supported())
                break;
            const QImage wide = drawWith(set);
            simd::setCap(was);
            QVERIFY2(wide == plain, simd::name(set));
        }
        simd::setCap(was);
    }

    // Several threads each drawing a band of the frame on its own picture give the frame drawn whole, pixel for
    // pixel, whatever the number of bands; a rectangular clip gives the same pixels inside it.
    void bandsMatchWhole_data() { everyEffect_data(); }
    void bandsMatchWhole()
    {
        QFETCH(QString, id);
        const QSize size(1000, 500);
        const QRectF rect(0, 0, 1000, 500);
        const effects::EffectInfo *info = effects::find(id);
        auto drawOn = [&](QImage &image, int top, const QRect &clip) {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            if (!clip.isNull())
                p.setClipRect(clip);
            p.translate(0, -top);
            effects::draw(p, id, rect, 6.1, QColor(info->color), QColor(info->color2), 60);
        };
        QImage whole = ground(size);
        drawOn(whole, 0, QRect());
        for (int count : {2, 3, 4}) {
            QList<QImage> bands;
            QList<int> tops;
            for (int i = 0; i < count; ++i) {
                tops.append(size.height() * i / count);
                bands.append(ground(size).copy(0, tops[i], size.width(), size.height() * (i + 1) / count - tops[i]));
            }
            std::vector<std::thread> workers;
            for (int i = 0; i < count; ++i)
                workers.emplace_back([&, i] { drawOn(bands[i], tops[i], QRect()); });
            for (std::thread &worker : workers)
                worker.join();
            for (int i = 0; i < count; ++i)
                QCOMPARE(bands[i], whole.copy(0, tops[i], size.width(), bands[i].height()));
        }
        const QRect clip(130, 70, 500, 260);
        QImage clipped = ground(size);
        drawOn(clipped, 0, clip);
        QCOMPARE(clipped.copy(clip), whole.copy(clip));
        QCOMPARE(clipped.copy(0, 0, 1000, 70), ground(size).copy(0, 0, 1000, 70));
    }

    // Inputs no show should produce still end in a bounded drawing, never in a hang or a crash.
    void hostileInputs()
    {
        const QSize size(160, 90);
        const QRectF rect(0, 0, 160, 90);
        // Densities are bounded at 1000.
        QCOMPARE(render("warp", size, rect, 2, std::numeric_limits<int>::max()), render("warp", size, rect, 2, 1000));
        QCOMPARE(render("snow", size, rect, 2, std::numeric_limits<int>::min()), canvas(160, 90));
        // A time that is not a number draws as time 0.
        for (const char *id : {"disco", "fireworks", "rain", "fire"}) {
            const QImage zero = render(id, size, rect, 0);
            QCOMPARE(render(id, size, rect, std::numeric_limits<double>::quiet_NaN()), zero);
            QCOMPARE(render(id, size, rect, std::numeric_limits<double>::infinity()), zero);
            // Years into a show the step counters wrap instead of overflowing.
            QVERIFY(render(id, size, rect, 3.0e9) != canvas(160, 90));
        }
        // Empty and inverted rectangles draw nothing, even through the wide path.
        for (const QRectF &r :
             {QRectF(10, 10, 0, 50), QRectF(10, 10, 50, 0), QRectF(100, 10, -50, 50), QRectF(0, 0, 2000, -3)})
            QCOMPARE(render("tunnel3", size, r, 1), canvas(160, 90));
        // Needle-shaped regions far beyond the device stay cheap.
        const QImage tall = render("disco", size, QRectF(0, 0, 160, 1e9), 1, 0);
        QVERIFY(tall != canvas(160, 90));
        const QImage wide = render("warp", size, QRectF(0, 0, 1000, 1e9), 1, 10);
        QVERIFY(wide != canvas(160, 90));
        render("rain", size, QRectF(0, 0, 1e-6, 90), 1, 50);
        // Tiles too small for their gaps are left out.
        QCOMPARE(render("disco", size, QRectF(0, 0, 30, 90), 1, 100), canvas(160, 90));
    }
};

QTEST_MAIN(TestEffects)
#include "tst_effects.moc"
