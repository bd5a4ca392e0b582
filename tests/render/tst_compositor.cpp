#include "media/mediapool.h"
#include "render/caches.h"
#include "render/compositor.h"
#include "render/coverage.h"
#include "render/drawingmode.h"
#include "render/zonescale.h"
#include "renderfixtures.h"
#include "tests/support/files.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace fixtures;

class TestCompositor : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString save(const QString &name, const QImage &image) { return support::saveImage(dir.filePath(name), image); }

    QImage render(const Scene &scene, MediaPool *pool, bool placeholders, double painterOpacity = 1.0)
    {
        QImage image = solid(400, 300, Qt::black);
        QPainter painter(&image);
        painter.setOpacity(painterOpacity);
        drawScene(painter, scene, pool, 0, placeholders);
        return image;
    }

private slots:
    void fitRect_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("16:9 in square") << QSizeF(16, 9) << QRectF(0, 0, 100, 100) << QRectF(0, 21.875, 100, 56.25);
        QTest::newRow("tall in wide, offset") << QSizeF(1, 2) << QRectF(10, 20, 200, 100) << QRectF(85, 20, 50, 100);
        QTest::newRow("same aspect") << QSizeF(1920, 1080) << QRectF(5, 5, 640, 360) << QRectF(5, 5, 640, 360);
    }
    void fitRect()
    {
        QFETCH(QSizeF, size);
        QFETCH(QRectF, rect);
        QFETCH(QRectF, expected);
        QCOMPARE(::fitRect(size, rect), expected);
    }

    // A hidden layer draws nothing; a layer's opacity multiplies the painter's.
    void visibilityAndOpacity()
    {
        MediaPool pool;
        const QString white = save("white.png", solid(8, 8, Qt::white));
        Scene scene;
        Layer hidden = imageLayer(white, QRectF(0, 0, 100, 100));
        hidden.visible = false;
        scene.layers = {hidden, imageLayer(white, QRectF(200, 0, 100, 100), 0.5)};
        const QImage image = render(scene, &pool, false, 0.5);
        COMPARE_PIXEL(image, 50, 50, Qt::black, 0);
        COMPARE_PIXEL(image, 250, 50, QColor(64, 64, 64), 1);
    }

    // The program draws nothing for missing pictures and audio; editing views mark them.
    void placeholders_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("placeholders");
        QTest::addColumn<QColor>("corner");
        QTest::newRow("missing image, program") << int(LayerType::Image) << false << QColor(Qt::black);
        QTest::newRow("missing image, canvas") << int(LayerType::Image) << true << QColor(60, 20, 20);
        QTest::newRow("video without player, canvas") << int(LayerType::Video) << true << QColor(60, 20, 20);
        QTest::newRow("audio, program") << int(LayerType::Audio) << false << QColor(Qt::black);
        QTest::newRow("audio, canvas") << int(LayerType::Audio) << true << QColor(40, 40, 46);
    }
    void placeholders()
    {
        QFETCH(int, type);
        QFETCH(bool, placeholders);
        QFETCH(QColor, corner);
        MediaPool pool;
        Layer layer = imageLayer(dir.filePath("gone.png"), QRectF(10, 10, 380, 280));
        layer.type = LayerType(type);
        layer.name = QStringLiteral("Tên lớp");
        Scene scene;
        scene.layers = {layer};
        const QImage image = render(scene, &pool, placeholders);
        COMPARE_PIXEL(image, 12, 12, corner, 0);
        COMPARE_PIXEL(image, 5, 5, Qt::black, 0);
        // The name is written in white in the middle of the box.
        int whitish = 0;
        for (int y = 130; y < 170; ++y) {
            for (int x = 100; x < 300; ++x)
                whitish += qGray(image.pixel(x, y)) > 200;
        }
        QCOMPARE(whitish > 0, placeholders);
    }

    void noZonesGiveThePictureItself()
    {
        Project project;
        const QImage picture = detailed(64, 36);
        QCOMPARE(mapToZones(project, picture, 0).cacheKey(), picture.cacheKey());
    }

    // Every zone shows the centre crop with its own aspect ratio, squeezed into it; black elsewhere.
    void perZoneCentreCrop_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("full size") << 1.0;
        QTest::newRow("half size") << 0.5;
    }
    void perZoneCentreCrop()
    {
        QFETCH(double, scale);
        // 1920 x 1080: blue outside the centre 1080 columns, whose red ramps from 0 to 255 left to right.
        QImage picture = solid(1920, 1080, Qt::blue);
        for (int x = 420; x < 1500; ++x) {
            for (int y = 0; y < 1080; ++y)
                picture.setPixel(x, y, qRgb((x - 420) * 255 / 1079, 200, 0));
        }
        picture = picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Project project;
        project.zones = {rectZone(QRectF(100, 100, 200, 200))};
        const QImage frame = mapToZones(project, picture, 0);
        QCOMPARE(frame.size(), picture.size());
        for (int i : {4, 50, 100, 150, 195}) {
            const int x = int((100 + i) * scale);
            const int y = int(200 * scale);
            COMPARE_PIXEL(frame, x, y, QColor(i * 255 / 200, 200, 0), 6);
        }
        COMPARE_PIXEL(frame, int(99 * scale), int(200 * scale), Qt::black, 0);
        COMPARE_PIXEL(frame, int(200 * scale), int(301 * scale), Qt::black, 0);
    }

    // Two zones side by side show the two halves of one continuous picture.
    void spanHalves()
    {
        QImage picture = solid(1920, 1080, Qt::red);
        QPainter(&picture).fillRect(960, 0, 960, 1080, Qt::blue);
        Project project;
        project.fill = FillMode::Span;
        project.zones = {rectZone(QRectF(0, 0, 960, 1080)), rectZone(QRectF(960, 100, 960, 800))};
        const QImage frame = mapToZones(project, picture, 0);
        COMPARE_PIXEL(frame, 0, 0, Qt::red, 0);
        COMPARE_PIXEL(frame, 959, 540, Qt::red, 0);
        COMPARE_PIXEL(frame, 960, 540, Qt::blue, 0);
        COMPARE_PIXEL(frame, 1919, 899, Qt::blue, 0);
        COMPARE_PIXEL(frame, 1500, 50, Qt::black, 0);
        COMPARE_PIXEL(frame, 1500, 950, Qt::black, 0);
    }

    // Later zones paint over earlier ones; an ellipse clips its corners; a zone without area shows nothing.
    void zoneShapesAndOrder()
    {
        QImage picture = solid(400, 400, Qt::green);
        Project project;
        project.width = project.height = 400;
        project.fill = FillMode::Span;
        Zone ellipse = rectZone(QRectF(0, 0, 200, 200));
        ellipse.shape = ZoneShape::Ellipse;
        Zone flat = rectZone(QRectF(300, 300, 0, 50));
        project.zones = {ellipse, flat};
        QImage frame = mapToZones(project, picture, 0);
        COMPARE_PIXEL(frame, 100, 100, Qt::green, 0);
        COMPARE_PIXEL(frame, 3, 3, Qt::black, 0);
        COMPARE_PIXEL(frame, 300, 320, Qt::black, 0);

        QImage second = solid(400, 400, Qt::red);
        project.fill = FillMode::PerZone;
        project.zones = {rectZone(QRectF(0, 0, 200, 200)), rectZone(QRectF(100, 0, 200, 200))};
        QPainter(&second).fillRect(0, 0, 200, 400, Qt::blue); // the left half of every zone's crop is blue
        frame = mapToZones(project, second, 0);
        COMPARE_PIXEL(frame, 50, 100, Qt::blue, 0);
        COMPARE_PIXEL(frame, 150, 100, Qt::blue, 0); // the second zone's left half covers the first's right half
        COMPARE_PIXEL(frame, 250, 100, Qt::red, 0);
    }

    // A zone a later one lays wholly is not drawn at all, and the frame shows what drawing it would have left: the
    // later zone's picture wherever it lays opaque pixels. Where the later zone leaves a pixel open (smaller, not a
    // plain rectangle) or lets the earlier one show through (a see-through picture), the earlier border stays.
    void coveredZones_data()
    {
        QTest::addColumn<QRectF>("later");
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("radius");
        QTest::addColumn<bool>("seeThrough");
        QTest::addColumn<QColor>("corner");     // pixel (0, 0)
        QTest::addColumn<QColor>("nearCorner"); // pixel (1, 1)
        QTest::addColumn<QColor>("inside");     // pixel (20, 15)
        const QColor green(0, 255, 0);
        const QColor red(255, 0, 0);
        // Half-alpha green over red: 128 of green, 255 × (1 − 128/255) of red. Inside, four such layers over black:
        // 128 + 127/255 × (128 + 127/255 × (128 + 127/255 × 128)).
        const QColor mixed(127, 128, 0);
        const QColor layered(0, 239, 0);
        const QRectF whole(0, 0, 40, 30);
        QTest::newRow("same rectangle") << whole << 0 << 0 << false << green << green << green;
        QTest::newRow("larger rectangle") << QRectF(-5, -5, 50, 40) << 0 << 0 << false << green << green << green;
        QTest::newRow("a pixel in") << QRectF(1, 1, 38, 28) << 0 << 0 << false << red << green << green;
        QTest::newRow("ellipse") << whole << int(ZoneShape::Ellipse) << 0 << false << red << red << green;
        QTest::newRow("rounded") << whole << 0 << 8 << false << red << red << green;
        QTest::newRow("see-through picture") << whole << 0 << 0 << true << mixed << mixed << layered;
    }
    void coveredZones()
    {
        QFETCH(QRectF, later);
        QFETCH(int, shape);
        QFETCH(int, radius);
        QFETCH(bool, seeThrough);
        QFETCH(QColor, corner);
        QFETCH(QColor, nearCorner);
        QFETCH(QColor, inside);
        QImage picture(40, 30, seeThrough ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        picture.fill(seeThrough ? QColor(0, 255, 0, 128) : QColor(0, 255, 0));
        Project project;
        project.width = 40;
        project.height = 30;
        project.fill = FillMode::Span;
        Zone first = rectZone(QRectF(0, 0, 40, 30));
        first.border.style = "solid";
        first.border.width = 3;
        first.border.colorA = Qt::red;
        Zone second = rectZone(later);
        second.shape = ZoneShape(shape);
        second.radius = radius;
        // Many zones alike, as a wall of identical panels: only the last one is drawn.
        project.zones = {first, first, first, second};
        const QImage frame = mapToZones(project, picture, 0);
        QVERIFY(near(frame.pixel(0, 0), corner, 2));
        QVERIFY(near(frame.pixel(1, 1), nearCorner, 2));
        QVERIFY(near(frame.pixel(20, 15), inside, 2));
    }

    // The fast zone mapping stays within a level or so of the reference drawing through QPainter (mean at most 1,
    // no channel more than 12 levels apart; seen: 0.5 and 7), on a picture with
    // soft gradients and hard edges: every zone shape, both fill modes, a painter moved by whole pixels (a band of the
    // frame), a half-size frame, heavy shrinking, zones that reach past the frame, and a picture moved and scaled
    // within the zones at an opacity (as zoom and push show it). Pixels outside the zones stay as they were. The
    // resampler cuts a moved picture's own edge on whole pixels where the painter antialiases it: along that edge
    // pixels may differ further (seen: 0.3 % of pixels, by up to 23 levels).
    void fastMappingNearReference_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("fill");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("band");
        QTest::addColumn<QRectF>("placed");
        QTest::addColumn<double>("opacity");
        auto row = [](const char *name, ZoneShape shape, FillMode fill, QRectF rect, double radius, double scale,
                      int band, QRectF placed = QRectF(), double opacity = 1) {
            QTest::newRow(name) << int(shape) << int(fill) << rect << radius << scale << band << placed << opacity;
        };
        row("rounded, own crop", ZoneShape::Rectangle, FillMode::PerZone, QRectF(518, 65, 883, 950), 27, 1, 0);
        row("rounded, band", ZoneShape::Rectangle, FillMode::PerZone, QRectF(518, 65, 883, 950), 27, 1, 300);
        row("small, shrunk 4x", ZoneShape::Rectangle, FillMode::PerZone, QRectF(38, 65, 346, 281), 27, 1, 0);
        row("plain, shrunk 40x", ZoneShape::Rectangle, FillMode::PerZone, QRectF(100, 100, 40, 30), 0, 1, 0);
        row("fractional plain", ZoneShape::Rectangle, FillMode::PerZone, QRectF(100.5, 99.25, 700.5, 400), 0, 1, 0);
        row("ellipse, half size", ZoneShape::Ellipse, FillMode::PerZone, QRectF(300, 200, 900, 700), 0, 0.5, 0);
        row("ellipse, spanned", ZoneShape::Ellipse, FillMode::Span, QRectF(300, 200, 900, 700), 0, 1, 120);
        row("polygon, spanned", ZoneShape::Polygon, FillMode::Span, QRectF(200, 100, 1000, 800), 0, 1, 0);
        row("polygon, own crop", ZoneShape::Polygon, FillMode::PerZone, QRectF(200, 100, 1000, 800), 0, 1, 0);
        row("past the frame", ZoneShape::Rectangle, FillMode::PerZone, QRectF(1500, 800, 800, 600), 40, 1, 0);
        row("enlarged", ZoneShape::Rectangle, FillMode::PerZone, QRectF(0, 0, 1920, 1080), 0, 0.25, 0);
        row("zoomed, rounded, band", ZoneShape::Rectangle, FillMode::PerZone, QRectF(518, 65, 883, 950), 27, 1, 300,
            QRectF(230.4, 129.6, 1459.2, 820.8), 0.62);
        row("zoomed, plain", ZoneShape::Rectangle, FillMode::PerZone, QRectF(100, 100, 640, 360), 0, 1, 0,
            QRectF(96.3, 54.1, 1727.4, 971.8), 1);
        row("pushed, ellipse, spanned", ZoneShape::Ellipse, FillMode::Span, QRectF(300, 200, 900, 700), 0, 1, 0,
            QRectF(-677, 0, 1920, 1080), 1);
        row("pushed, polygon, half size", ZoneShape::Polygon, FillMode::PerZone, QRectF(200, 100, 1000, 800), 0, 0.5, 0,
            QRectF(481, 0, 960, 540), 1);
    }
    void fastMappingNearReference()
    {
        QFETCH(int, shape);
        QFETCH(int, fill);
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        QFETCH(double, scale);
        QFETCH(int, band);
        QFETCH(QRectF, placed);
        QFETCH(double, opacity);
        Project project;
        project.fill = FillMode(fill);
        Zone zone = rectZone(rect);
        zone.shape = ZoneShape(shape);
        zone.radius = radius;
        if (zone.shape == ZoneShape::Polygon)
            zone.points = {{0.1, 0.0}, {1.0, 0.2}, {0.8, 1.0}, {0.0, 0.7}};
        project.zones = {zone};
        const QSize size(qRound(1920 * scale), qRound(1080 * scale));
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const double u = x / scale, v = y / scale;
                const bool edge = (int(u) / 37 + int(v) / 41) % 2;
                line[x] = qRgb(int(127 + 120 * std::sin(u / 53)), edge ? 230 : 20, int(127 + 120 * std::cos(v / 31)));
            }
        }
        auto map = [&](Mapping mapping) {
            const caches::Fresh fresh;
            QImage frame = solid(size.width(), size.height() - band, QColor(30, 60, 90));
            QPainter painter(&frame);
            painter.translate(0, -band);
            if (placed.isNull())
                drawZones(painter, project, picture, 0, false, mapping);
            else
                drawZonesPlaced(painter, project, picture, placed, opacity, mapping);
            return frame;
        };
        const QImage fast = map(Mapping::Fast);
        const QImage reference = map(Mapping::Reference);
        qint64 sum = 0, beyond = 0, lit = 0;
        int largest = 0;
        for (int y = 0; y < fast.height(); ++y) {
            for (int x = 0; x < fast.width(); ++x) {
                const QRgb a = fast.pixel(x, y), b = reference.pixel(x, y);
                const int d = std::max(
                    {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                if (b == qRgb(30, 60, 90)) {
                    QVERIFY2(a == b, qPrintable(QStringLiteral("outside the zone at %1, %2").arg(x).arg(y)));
                    continue;
                }
                ++lit;
                sum += d;
                beyond += d > 8;
                largest = std::max(largest, d);
            }
        }
        const QString stats = QStringLiteral("mean %1, beyond 8 levels %2 %, largest %3 over %4 pixels")
                                  .arg(double(sum) / std::max<qint64>(1, lit))
                                  .arg(100.0 * beyond / std::max<qint64>(1, lit))
                                  .arg(largest)
                                  .arg(lit);
        QVERIFY2(lit > 0, qPrintable(stats));
        if (placed.isNull())
            QVERIFY2(double(sum) / lit <= 1.0 && largest <= 12 && beyond == 0, qPrintable(stats));
        else
            QVERIFY2(double(sum) / lit <= 1.0 && largest <= 48 && beyond <= lit / 200, qPrintable(stats));
    }

    // The scaler the zoom transition draws with stays within a level or two of the painter's smooth drawImage (mean
    // at most 1, no channel more than 12 levels apart) and draws the same pixels: shrunk and enlarged, at fractional
    // places, under the painter's opacity, on a band of the frame; a painter it cannot serve is left to draw itself.
    void scaledPictureNearReference_data()
    {
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("band");
        QTest::newRow("zoom start") << QRectF(96.3, 54.1, 384.2, 216.3) << 0.013 << 0;
        QTest::newRow("zoom half") << QRectF(48.5, 27.25, 543.1, 305.5) << 0.5 << 0;
        QTest::newRow("on a band") << QRectF(48.5, 27.25, 543.1, 305.5) << 0.5 << 100;
        QTest::newRow("enlarged, opaque") << QRectF(-20.5, -10.25, 700, 400) << 1.0 << 0;
        QTest::newRow("whole frame") << QRectF(0, 0, 640, 360) << 0.8 << 0;
    }
    void scaledPictureNearReference()
    {
        QFETCH(QRectF, target);
        QFETCH(double, opacity);
        QFETCH(int, band);
        QImage picture(640, 360, QImage::Format_RGB32);
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 640; ++x) {
                const bool edge = (x / 37 + y / 41) % 2;
                picture.setPixel(x, y, qRgb(int(127 + 120 * std::sin(x / 13.0)), edge ? 230 : 20, (x * y) & 255));
            }
        }
        auto draw = [&](bool fast) {
            QImage frame = solid(640, 360 - band, QColor(30, 60, 90));
            QPainter painter(&frame);
            painter.translate(0, -band);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setOpacity(opacity);
            if (!fast || !zonescale::drawScaled(painter, picture, target))
                painter.drawImage(target, picture);
            return frame;
        };
        const QImage fast = draw(true);
        const QImage reference = draw(false);
        qint64 sum = 0;
        int largest = 0;
        for (int y = 0; y < fast.height(); ++y) {
            for (int x = 0; x < fast.width(); ++x) {
                const QRgb a = fast.pixel(x, y), b = reference.pixel(x, y);
                const QRgb untouched = qRgb(30, 60, 90);
                QVERIFY2((a == untouched) == (b == untouched) || opacity < 0.05,
                         qPrintable(QStringLiteral("drawn on one side only at %1, %2").arg(x).arg(y)));
                const int d = std::max(
                    {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                sum += d;
                largest = std::max(largest, d);
            }
        }
        const double mean = double(sum) / (fast.width() * fast.height());
        QVERIFY2(mean <= 1.0 && largest <= 12,
                 qPrintable(QStringLiteral("mean %1, largest %2").arg(mean).arg(largest)));

        // Antialiased, clipped or turned painters are drawn by the painter itself.
        QImage frame = solid(64, 36, Qt::black);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        QVERIFY(!zonescale::drawScaled(painter, picture, target));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipRect(0, 0, 10, 10);
        QVERIFY(!zonescale::drawScaled(painter, picture, target));
        painter.setClipping(false);
        painter.rotate(10);
        QVERIFY(!zonescale::drawScaled(painter, picture, target));
    }

    // A still under a wide effect is laid by the effect row by row: the very pixels of drawing one layer after the
    // other, on whole frames and on bands, for additive, see-through and opaque effects, a still at the frame's size
    // and one scaled, and where the effect leaves part of the frame (drawn the plain way).
    void stillUnderWideEffectIsTheSame_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QSize>("still");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("under");
        const QRectF all(0, 0, 1920, 1080);
        QTest::newRow("additive") << "fireworks" << QSize(1920, 1080) << 1.0 << all << all;
        QTest::newRow("additive, scaled still, see-through") << "bokeh" << QSize(1280, 720) << 0.6 << all << all;
        QTest::newRow("source-over") << "rings" << QSize(1280, 720) << 1.0 << all << all;
        QTest::newRow("opaque") << "tunnel4" << QSize(1920, 1080) << 0.8 << all << all;
        QTest::newRow("part of the frame")
            << "fireworks" << QSize(1280, 720) << 1.0 << QRectF(0, 200, 1920, 700) << all;
        // The still between device pixels, over all of them (a frame at a scale like 0.37).
        const QRectF between(-0.4, -0.3, 1920.9, 1080.7);
        QTest::newRow("additive, still between pixels") << "fireworks" << QSize(1280, 720) << 1.0 << all << between;
        QTest::newRow("source-over, still between pixels, see-through")
            << "rings" << QSize(1280, 720) << 0.7 << all << between;
    }
    void stillUnderWideEffectIsTheSame()
    {
        QFETCH(QString, effect);
        QFETCH(QSize, still);
        QFETCH(double, opacity);
        QFETCH(QRectF, rect);
        QFETCH(QRectF, under);
        Layer wide = effectLayer(effect, rect, opacity);
        wide.color = QColor(255, 90, 30);
        wide.color2 = QColor(40, 200, 255);
        Scene scene;
        scene.layers = {imageLayer(save("beneath.png", detailed(still.width(), still.height(), 5)), under), wide};
        const caches::Fresh fresh;
        MediaPool pool;
        const PictureSource source = [&pool](const Layer &layer) { return pool.image(layer); };
        // Bands of uneven heights, each drawn as the render threads draw theirs.
        auto draw = [&](bool together) {
            QImage image = solid(1920, 1080, Qt::black);
            for (const auto &[y0, y1] : {std::pair{0, 300}, std::pair{300, 777}, std::pair{777, 1080}}) {
                QImage band(image.bits() + qsizetype(y0) * image.bytesPerLine(), 1920, y1 - y0, image.bytesPerLine(),
                            image.format());
                const coverage::FrameWindow window(QRect(0, -y0, 1920, 1080));
                QPainter p(&band);
                p.translate(0, -y0);
                if (together) {
                    drawSceneFrom(p, scene, source, 1.7, false);
                } else {
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    {
                        // The still as the painter draws it, nothing kept.
                        const caches::Off off;
                        drawLayerFrom(p, scene.layers[0], source, 1.7, false);
                    }
                    drawLayerFrom(p, scene.layers[1], source, 1.7, false);
                }
            }
            return image;
        };
        const QImage apart = draw(false);
        QCOMPARE(draw(true), apart);
        QVERIFY(apart.pixel(960, 540) != qRgb(0, 0, 0));
    }

    // Stills scaled ahead of time must give the very pixels the plain drawing gives: on whole pixels, and between
    // them (a frame at a scale like 0.37, a fractional rectangle), where the still is drawn once as the painter draws
    // it, onto a picture from the frame's origin to its far corner within the frame (kept: that picture's size).
    void cachedStillsAreIdentical_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QSize>("under");
        QTest::addColumn<QSize>("kept");
        const QSize hd(1920, 1080);
        QTest::newRow("stretched over the frame") << QRectF(0, 0, 1920, 1080) << 1.0 << 1.0 << false << hd << hd;
        QTest::newRow("offset, half opacity")
            << QRectF(100, 60, 800, 450) << 0.5 << 1.0 << false << hd << QSize(800, 450);
        QTest::newRow("render scale 0.5")
            << QRectF(0, 0, 1920, 1080) << 1.0 << 0.5 << false << QSize(960, 540) << QSize(960, 540);
        QTest::newRow("odd render scale")
            << QRectF(200, 100, 1000, 500) << 1.0 << 0.3 << false << QSize(576, 324) << QSize(300, 150);
        // Covering x 11 to 709, y 8 to 406.
        QTest::newRow("fractional rectangle")
            << QRectF(10.5, 7.25, 700.3, 400.1) << 1.0 << 1.0 << false << hd << QSize(710, 407);
        QTest::newRow("transparent picture")
            << QRectF(30, 40, 900, 600) << 0.75 << 1.0 << true << hd << QSize(900, 600);
        QTest::newRow("partly outside") << QRectF(-100, -50, 1200, 700) << 1.0 << 1.0 << false << hd << QSize();
        // 710.4 x 399.6 on a frame of 710 x 400: its last row covered in part, both layers.
        QTest::newRow("render scale 0.37 over the frame")
            << QRectF(0, 0, 1920, 1080) << 1.0 << 0.37 << false << QSize(710, 399) << QSize(710, 399);
        // From 33.3, 20.3 to 300.3, 170.7.
        QTest::newRow("render scale a third, offset")
            << QRectF(100, 61, 801, 451) << 1.0 << 1.0 / 3 << false << QSize(640, 360) << QSize(300, 170);
        // Pictures with alpha, and see-through ones, blend the edges they cover in part otherwise when cut to them,
        // and antialiased, their opacity is rounded with each pixel's coverage: drawn as they are.
        QTest::newRow("transparent picture at 0.37")
            << QRectF(30, 40, 900, 600) << 1.0 << 0.37 << true << QSize(710, 399) << QSize();
        QTest::newRow("between pixels, partly outside")
            << QRectF(-100.5, -50.25, 1200, 700) << 1.0 << 1.0 << false << hd << QSize(1099, 649);
        QTest::newRow("between pixels, see-through")
            << QRectF(10.5, 7.25, 700.3, 400.1) << 0.5 << 1.0 << false << hd << QSize();
    }
    void cachedStillsAreIdentical()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, opacity);
        QFETCH(double, scale);
        QFETCH(bool, alpha);
        QFETCH(QSize, under);
        QFETCH(QSize, kept);
        QImage source = detailed(1280, 720, 3);
        if (alpha) {
            source = source.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < source.height(); ++y) {
                for (int x = 0; x < source.width(); ++x)
                    source.setPixel(x, y, (source.pixel(x, y) & 0xffffff) | (uint((x + y) & 255) << 24));
            }
        }
        const QString path = save(QStringLiteral("still%1.png").arg(QTest::currentDataTag()), source);
        Scene scene;
        scene.layers = {imageLayer(path, QRectF(0, 0, 1920, 1080)), imageLayer(path, rect, opacity)};
        scene.layers[0].path = save("under.png", detailed(300, 200, 9));
        const QSize size(qRound(1920 * scale), qRound(1080 * scale));
        const caches::Fresh fresh;
        auto draw = [&](bool cached) {
            const caches::Off off(!cached);
            const drawing::UseReference reference(!cached);
            MediaPool pool;
            QImage image = solid(size.width(), size.height(), Qt::black);
            QPainter painter(&image);
            painter.scale(scale, scale);
            for (int i = 0; i < 2; ++i) // the second round is served from the cache
                drawScene(painter, scene, &pool, 0, false);
            return image;
        };
        const QImage plain = draw(false);
        const QImage cached = draw(true);
        // Both layers are kept when their placement allows it.
        QCOMPARE(caches::scaledStills().bytesHeld(),
                 4 * (qint64(under.width()) * under.height() + qint64(kept.width()) * std::max(0, kept.height())));
        QCOMPARE(cached, plain);
    }
};

QTEST_MAIN(TestCompositor)
#include "tst_compositor.moc"
