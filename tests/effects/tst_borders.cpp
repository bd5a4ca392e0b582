#include "model/zonegeometry.h"
#include "recorder.h"
#include "render/borders.h"
#include "render/borderstyles/strokecoverage.h"
#include "render/caches.h"
#include "render/colorhash.h"
#include "render/coverage.h"
#include "render/drawingmode.h"
#include "render/drawmath.h"
#include "render/fillcoverage.h"
#include "tests/support/pixels.h"
#include "tests/support/scattered.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

using recording::Kind;

namespace {

const QColor kGround(20, 40, 80);
const QColor kA(255, 42, 32);
const QColor kB(250, 250, 250);

QPainterPath rectPath(const QRectF &r)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

Border border(const QString &style, int width = 10, double speed = 1.0)
{
    Border b;
    b.style = style;
    b.width = width;
    b.colorA = kA;
    b.colorB = kB;
    b.speed = speed;
    return b;
}

// The zone filled with the ground colour and its border drawn over it, as the zone mapping does.
QImage render(const QPainterPath &path, const Border &b, double t, const QSize &size = QSize(260, 160))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, kGround);
    borders::draw(p, path, b, t);
    return image;
}

QList<recording::Op> record(const QPainterPath &path, const Border &b, double t)
{
    recording::Device device(1000, 1000);
    QPainter p(&device);
    borders::draw(p, path, b, t);
    p.end();
    return device.ops();
}

QList<recording::Op> only(const QList<recording::Op> &ops, Kind kind)
{
    QList<recording::Op> result;
    for (const recording::Op &op : ops) {
        if (op.kind == kind)
            result.append(op);
    }
    return result;
}

} // namespace

class TestBorders : public QObject
{
    Q_OBJECT

private slots:
    void styleTable()
    {
        const QStringList ids = {"none",  "solid", "double", "rainbow",  "duo",     "comet", "dash",
                                 "bulbs", "chase", "neon",   "electric", "sparkle", "blink"};
        const auto table = borders::choices();
        QCOMPARE(table.size(), ids.size());
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(table[i].first, ids[i]);
        QCOMPARE(table[7].second, QStringLiteral("Bóng đèn đổi màu"));
        QCOMPARE(table[0].second, QStringLiteral("Không viền"));
        QCOMPARE(borders::find("electric"), &borders::table().at(10));
        QVERIFY(borders::table().at(10).reshapes);
    }

    void nothingToDraw_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("width");
        QTest::newRow("none") << "none" << 10;
        QTest::newRow("unknown") << "sparkles" << 10;
        QTest::newRow("case matters") << "Solid" << 10;
        QTest::newRow("zero width") << "solid" << 0;
        QTest::newRow("negative width") << "rainbow" << -5;
    }
    void nothingToDraw()
    {
        QFETCH(QString, style);
        QFETCH(int, width);
        const QPainterPath path = rectPath(QRectF(20, 20, 200, 100));
        QVERIFY(record(path, border(style, width), 1.0).isEmpty());
        const QImage before = render(path, border("none"), 0);
        QCOMPARE(render(path, border(style, width), 1.0), before);
    }

    void noneLeavesPainterUntouched()
    {
        recording::Device device(100, 100);
        QPainter p(&device);
        p.setPen(Qt::red);
        p.drawLine(0, 0, 1, 1);
        const int before = int(device.ops().size());
        borders::draw(p, rectPath(QRectF(0, 0, 50, 50)), border("none"), 1);
        QCOMPARE(int(device.ops().size()), before);
        QVERIFY(!p.testRenderHint(QPainter::Antialiasing));
        QVERIFY(!p.hasClipping());
    }

    void samplePath_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("minCount");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<int>("expected");
        // Perimeter 100.
        QTest::newRow("bulbs of width 4") << QRectF(0, 0, 30, 20) << 8.8 << 8 << 600 << 11;
        QTest::newRow("bulbs of width 40") << QRectF(0, 0, 30, 20) << 88.0 << 8 << 600 << 8;
        QTest::newRow("spacing 1 counts pixels") << QRectF(0, 0, 30, 20) << 1.0 << 8 << 600 << 100;
        QTest::newRow("spacing 0 counts pixels") << QRectF(0, 0, 30, 20) << 0.0 << 8 << 600 << 100;
        QTest::newRow("capped") << QRectF(0, 0, 1000, 1000) << 0.5 << 60 << 480 << 480;
        QTest::newRow("zero length") << QRectF(5, 5, 0, 0) << 8.0 << 8 << 600 << 0;
        QTest::newRow("no room") << QRectF(0, 0, 30, 20) << 8.0 << 0 << 0 << 0;
    }
    void samplePath()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, spacing);
        QFETCH(int, minCount);
        QFETCH(int, maxCount);
        QFETCH(int, expected);
        const QList<QPointF> points = borders::samplePath(rectPath(rect), spacing, minCount, maxCount);
        QCOMPARE(int(points.size()), expected);
        if (expected > 0)
            QCOMPARE(points.first(), rect.topLeft());
    }

    void samplePathSpacing()
    {
        // 11 points over a perimeter of 100 are 9.0909 apart, walking right along the top, then down.
        const QList<QPointF> p = borders::samplePath(rectPath(QRectF(0, 0, 30, 20)), 8.8, 8, 600);
        QVERIFY(std::abs(p[1].x() - 100.0 / 11) < 1e-9 && p[1].y() == 0);
        QVERIFY(p[4].x() == 30 && std::abs(p[4].y() - (400.0 / 11 - 30)) < 1e-9);
        QVERIFY(std::abs(p[10].x() - 0) < 1e-9 && std::abs(p[10].y() - (20 - (1000.0 / 11 - 80))) < 1e-9);
        QVERIFY(borders::samplePath(QPainterPath(), 5, 8, 600).isEmpty());
    }

    void bulbCounts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("bulbs");
        QTest::newRow("width 4") << 4 << 11;
        QTest::newRow("width 40") << 40 << 8;
    }
    void bulbCounts()
    {
        QFETCH(int, width);
        const QList<recording::Op> ops = record(rectPath(QRectF(0, 0, 30, 20)), border("bulbs", width), 0);
        QTEST(int(ops.size()), "bulbs");
        for (const recording::Op &op : ops) {
            QCOMPARE(op.kind, Kind::Ellipse);
            QCOMPARE(op.pen.style(), Qt::NoPen);
            QVERIFY(std::abs(op.shape.boundingRect().width() - 1.8 * width) < 1e-9);
        }
    }

    // Bulb i takes colorA when i + floor(4 t) is odd; chase lights (i - floor(14 t)) mod 8 in 0..2.
    void bulbColours_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("t");
        QTest::addColumn<QString>("pattern"); // A or a (colorA darkened 600) or B per bulb
        QTest::newRow("bulbs t=0") << "bulbs" << 0.0 << "BABABABABABABABABABABABABABA";
        QTest::newRow("bulbs t=0.25") << "bulbs" << 0.26 << "ABABABABABABABABABABABABABAB";
        QTest::newRow("bulbs t=0.5") << "bulbs" << 0.5 << "BABABABABABABABABABABABABABA";
        QTest::newRow("chase t=0") << "chase" << 0.0 << "AAAaaaaaAAAaaaaaAAAaaaaaAAAa";
        QTest::newRow("chase t=1/14") << "chase" << 0.0715 << "aAAAaaaaaAAAaaaaaAAAaaaaaAAA";
        QTest::newRow("chase t=2/14") << "chase" << 0.143 << "aaAAAaaaaaAAAaaaaaAAAaaaaaAA";
    }
    void bulbColours()
    {
        QFETCH(QString, style);
        QFETCH(double, t);
        QFETCH(QString, pattern);
        // Perimeter 620 at width 10: 28 bulbs.
        const QList<recording::Op> ops = record(rectPath(QRectF(0, 0, 210, 100)), border(style), t);
        QCOMPARE(int(ops.size()), int(pattern.size()));
        for (int i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern[i];
            const QColor expected = c == 'A' ? kA : c == 'B' ? kB : kA.darker(600);
            QCOMPARE(ops[i].brush.color(), expected);
        }
    }

    void sparkleTwinkles()
    {
        // 27 points at width 10 on a perimeter of 600; hash01(i, floor(8 t)) > 0.82 picks the lit ones.
        const QPainterPath path = rectPath(QRectF(0, 0, 200, 100));
        for (const auto &[t, lit] :
             {std::pair{0.0, QList<int>{9, 19, 23, 25}}, std::pair{1.01, QList<int>{5, 6, 9, 17}}}) {
            const QList<recording::Op> ops = record(path, border("sparkle"), t);
            QCOMPARE(ops.first().kind, Kind::Path);
            QCOMPARE(ops.first().pen.color(), kA.darker(220));
            QCOMPARE(ops.first().pen.widthF(), 20.0);
            const QList<QPointF> points = borders::samplePath(path, 22, 8, 600);
            const QList<recording::Op> bulbs = only(ops, Kind::Ellipse);
            QCOMPARE(bulbs.size(), lit.size());
            for (int j = 0; j < lit.size(); ++j) {
                QCOMPARE(bulbs[j].brush.color(), kB);
                QCOMPARE(bulbs[j].shape.boundingRect().center(), points[lit[j]]);
            }
        }
    }

    void blinkColours_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("first");
        QTest::newRow("0") << 0.0 << 1.0 << true;
        QTest::newRow("0.49") << 0.49 << 1.0 << true;
        QTest::newRow("0.5") << 0.5 << 1.0 << false;
        QTest::newRow("0.99") << 0.99 << 1.0 << false;
        QTest::newRow("1") << 1.0 << 1.0 << true;
        QTest::newRow("speed 2") << 0.3 << 2.0 << false;
        QTest::newRow("speed 0") << 0.7 << 0.0 << true;
    }
    void blinkColours()
    {
        QFETCH(double, time);
        QFETCH(double, speed);
        QFETCH(bool, first);
        const QImage image = render(rectPath(QRectF(20, 20, 200, 100)), border("blink", 10, speed), time);
        COMPARE_PIXEL(image, 25, 60, first ? kA : kB, 0);
        COMPARE_PIXEL(image, 35, 60, kGround, 0);
    }

    // Bands measured from the zone edge at x = 20, width 10: hand-derived from the pen widths.
    void strokeBands()
    {
        const QPainterPath path = rectPath(QRectF(20, 20, 200, 100));
        const QImage solid = render(path, border("solid"), 0);
        COMPARE_PIXEL(solid, 20, 60, kA, 0);
        COMPARE_PIXEL(solid, 29, 60, kA, 0);
        COMPARE_PIXEL(solid, 30, 60, kGround, 0);
        COMPARE_PIXEL(solid, 19, 60, Qt::black, 0); // outside the zone

        // colorB to 5.5, black to 11, colorA to 16.
        const QImage twice = render(path, border("double"), 0);
        COMPARE_PIXEL(twice, 22, 60, kB, 0);
        COMPARE_PIXEL(twice, 28, 60, Qt::black, 0);
        COMPARE_PIXEL(twice, 33, 60, kA, 0);
        COMPARE_PIXEL(twice, 37, 60, kGround, 0);

        // Neon at t = 0: S = 0.55, halo alpha 0.16; core mixColor(colorA, white, 0.275), 3 pixels wide.
        const QImage neon = render(path, border("neon"), 0);
        COMPARE_PIXEL(neon, 21, 60, QColor(255, 100, 93), 1);
        auto halo = [](int layers) {
            const double keep = std::pow(1 - 41 / 255.0, layers);
            return QColor(int(kA.red() + (kGround.red() - kA.red()) * keep + 0.5),
                          int(kA.green() + (kGround.green() - kA.green()) * keep + 0.5),
                          int(kA.blue() + (kGround.blue() - kA.blue()) * keep + 0.5));
        };
        COMPARE_PIXEL(neon, 20 + 15, 60, halo(1), 2);
        COMPARE_PIXEL(neon, 20 + 10, 60, halo(2), 3);
        COMPARE_PIXEL(neon, 20 + 20, 60, kGround, 0);
    }

    void dashMarches()
    {
        // Pen width 20: dashes 40 on, 32 off from the top-left corner rightwards; the offset -4 t pen widths moves
        // the pattern 80 pixels forward per unit of time.
        const QPainterPath path = rectPath(QRectF(20, 20, 220, 100));
        const QImage still = render(path, border("dash"), 0);
        COMPARE_PIXEL(still, 20 + 20, 24, kA, 0);
        COMPARE_PIXEL(still, 20 + 56, 24, kB, 0);
        COMPARE_PIXEL(still, 20 + 90, 24, kA, 0);
        const QImage moved = render(path, border("dash"), 0.25);
        COMPARE_PIXEL(moved, 20 + 10, 24, kB, 0);
        COMPARE_PIXEL(moved, 20 + 40, 24, kA, 0);
        COMPARE_PIXEL(moved, 20 + 76, 24, kB, 0);
    }

    // An outline of many vertices is dashed another way: drawn directly, in pieces, each band of a frame stroking
    // only its own; once its shape has been seen, from the kept band and the arc length at each of its pixels. Either
    // way the dashes are those of one stroke of the whole outline, at any time and drawn whole or as bands: the
    // direct way within two levels but at the join where the outline closes, the kept way within a quarter of the
    // colours' difference but there (its dash ends are ramps across the arc length, not Qt's area coverage). A dash
    // moved or lost would change hundreds of pixels by the whole difference.
    void dashOnManyVertices_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("bands");
        QTest::addColumn<bool>("seen");
        QTest::addColumn<int>("levels");
        QTest::newRow("t 0, whole") << 0.0 << 1 << false << 2;
        QTest::newRow("t 0.37, whole") << 0.37 << 1 << false << 2;
        QTest::newRow("t 0.37, 5 bands") << 0.37 << 5 << false << 2;
        QTest::newRow("t 1234.5, 3 bands") << 1234.5 << 3 << false << 2;
        QTest::newRow("seen, t 0") << 0.0 << 1 << true << 56;
        QTest::newRow("seen, t 0.37") << 0.37 << 1 << true << 56;
        QTest::newRow("seen, t 0.37, 5 bands") << 0.37 << 5 << true << 56;
        QTest::newRow("seen, t 1234.5, 3 bands") << 1234.5 << 3 << true << 56;
    }
    void dashOnManyVertices()
    {
        QFETCH(double, t);
        QFETCH(int, bands);
        QFETCH(bool, seen);
        QFETCH(int, levels);
        const caches::Fresh fresh;
        QPolygonF ellipse;
        for (int i = 0; i < 600; ++i) {
            const double a = 2 * M_PI * i / 600;
            ellipse.append(QPointF(300 + 280 * std::cos(a), 200 + 180 * std::sin(a)));
        }
        ellipse.append(ellipse.first());
        QPainterPath path;
        path.addPolygon(ellipse);
        path.closeSubpath();
        const Border b = border("dash", 6);
        const QSize size(600, 400);
        // What the dash style is: the band in colorB, then the marching dashes of one stroke, inside the zone.
        QImage expected(size, QImage::Format_RGB32);
        expected.fill(Qt::black);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(path, kGround);
            p.setClipPath(path);
            p.strokePath(path, QPen(kB, 12, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
            QPen dash(kA, 12, Qt::CustomDashLine, Qt::FlatCap, Qt::BevelJoin);
            dash.setDashPattern({2, 1.6});
            dash.setDashOffset(-std::fmod(4 * t, 3.6));
            p.strokePath(path, dash);
        }
        QImage drawn(size, QImage::Format_RGB32);
        for (int pass = seen ? 0 : 1; pass < 2; ++pass) {
            drawn.fill(Qt::black);
            for (int i = 0; i < bands; ++i) {
                const int top = size.height() * i / bands, bottom = size.height() * (i + 1) / bands;
                QImage band(drawn.scanLine(top), size.width(), bottom - top, drawn.bytesPerLine(),
                            QImage::Format_RGB32);
                // Bands that know the frame share the kept band and field; without, each band is its own shape.
                std::optional<coverage::FrameWindow> window;
                if (seen)
                    window.emplace(QRect(0, -top, size.width(), size.height()));
                QPainter p(&band);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(0, -top);
                p.fillPath(path, kGround);
                borders::draw(p, path, b, t);
            }
        }
        const int differing = support::countDiffering(expected, drawn, levels);
        QVERIFY2(differing <= 16, qPrintable(QString::number(differing)));
    }

    void runningColours()
    {
        // Perimeter 600 at width 10: 75 segments, segment i coloured at f = i / 75.
        const QPainterPath path = rectPath(QRectF(0, 0, 200, 100));
        QList<recording::Op> lines = record(path, border("rainbow"), 0);
        QCOMPARE(lines.size(), 75);
        for (int i : {0, 10, 37, 74}) {
            const QColor expected = QColor::fromHsvF(float(std::fmod(2.0 * i / 75, 1.0)), 0.95f, 1.0f);
            QCOMPARE(lines[i].pen.color().rgba64(), expected.rgba64());
            QCOMPARE(lines[i].pen.widthF(), 20.0);
            QCOMPARE(lines[i].pen.capStyle(), Qt::RoundCap);
        }
        // The rainbow's colours are worked out without the toolkit, to the bit of its own.
        for (int k = 0; k < 36000; k += 7) {
            for (float sat : {0.95f, 0.5f, 1.0f}) {
                const float h = k / 36000.0f;
                QCOMPARE(drawmath::hsv(h, sat, 0.8f).rgba64(), QColor::fromHsvF(h, sat, 0.8f).rgba64());
            }
        }
        // The walk closes: the last segment returns to the first point.
        QCOMPARE(lines.last().lines.first().p2(), QPointF(0, 0));

        // Duo at t = 0: the middle colour at f = 0, colorB a quarter of a wave on (f = 1/12 is segment 6.25).
        lines = record(path, border("duo"), 0);
        QCOMPARE(lines[0].pen.color(), mixColor(kA, kB, 0.5));
        QCOMPARE(lines[75 / 12 * 2].pen.color(), mixColor(kA, kB, 0.5 + 0.5 * std::sin(2 * M_PI * 3 * 12 / 75.0)));

        // Comet at t = 0: a faint track, then two heads in colorB at f = 0 and f = 0.5, tails trailing behind
        // them over 0.275 of the outline (segments with d <= 1), the rest skipped.
        const QList<recording::Op> comet = record(path, border("comet"), 0);
        QCOMPARE(comet.first().kind, Kind::Path);
        QCOMPARE(comet.first().pen.color().alpha(), 46);
        const QList<recording::Op> segments = only(comet, Kind::Lines);
        QCOMPARE(segments.first().pen.color(), kB);
        QCOMPARE(segments.first().lines.first().p1(), QPointF(0, 0));
        // Segment i sits d = frac(-2i / 75) / 0.55 behind a head and is drawn while its alpha (1 - d) * 255
        // rounds above 0, i.e. (2i mod 75) >= 34: the heads' segment 0, then 17..37 and 55..74.
        QCOMPARE(int(segments.size()), 1 + 21 + 20);
    }

    void electricJitter()
    {
        const QPainterPath path = rectPath(QRectF(0, 0, 300, 150));
        const QList<QPointF> points = borders::samplePath(path, 15, 40, 500);
        const QList<recording::Op> ops = record(path, border("electric"), 0);
        QCOMPARE(ops.size(), 3);
        const double widths[] = {20, 8, 2.5};
        const QColor colours[] = {QColor(kA.red(), kA.green(), kA.blue(), 102), kA, kB};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ops[i].pen.widthF(), widths[i]);
            QCOMPARE(ops[i].pen.color(), colours[i]);
            QCOMPARE(ops[i].pen.capStyle(), Qt::SquareCap);
        }
        const QPainterPath &arc = ops[0].shape;
        QVERIFY(arc.elementCount() >= points.size() + 1);
        for (int j = 0; j < points.size(); ++j) {
            const QPointF d = QPointF(arc.elementAt(j)) - points[j];
            QVERIFY(std::abs(d.x()) <= 12 && std::abs(d.y()) <= 12);
        }
        // The same arc until the counter steps at t = 1/14, a new one after.
        QCOMPARE(record(path, border("electric"), 0.07)[0].shape, arc);
        QVERIFY(record(path, border("electric"), 0.0715)[0].shape != arc);
    }

    // A zero-length outline has no sample points and no area: every style draws nothing, and none of them trips
    // over the empty point list.
    void zeroLengthOutline()
    {
        QPainterPath dot(QPointF(50, 50));
        dot.lineTo(50, 50);
        dot.closeSubpath();
        QImage blank(100, 100, QImage::Format_RGB32);
        blank.fill(Qt::black);
        for (const auto &entry : borders::choices()) {
            QImage image = blank;
            QPainter p(&image);
            borders::draw(p, dot, border(entry.first), 1.3);
            p.end();
            QCOMPARE(image, blank);
        }
    }

    void everyStyle_data()
    {
        QTest::addColumn<QString>("style");
        for (const auto &entry : borders::choices()) {
            if (entry.first != QLatin1String("none"))
                QTest::newRow(qPrintable(entry.first)) << entry.first;
        }
    }

    // Clipped to the outline: pixels the zone does not touch at all never change.
    void staysInsideZone_data() { everyStyle_data(); }
    void staysInsideZone()
    {
        QFETCH(QString, style);
        Zone triangle;
        triangle.shape = ZoneShape::Polygon;
        triangle.rect = QRectF(30.5, 10, 180, 130);
        triangle.points = {QPointF(0.5, 0), QPointF(1, 1), QPointF(0, 1)};
        Zone ellipse;
        ellipse.shape = ZoneShape::Ellipse;
        ellipse.rect = QRectF(20, 15, 210, 120);
        Zone rounded;
        rounded.rect = QRectF(10.25, 10.75, 230, 130);
        rounded.radius = 25;
        for (const Zone &zone : {triangle, ellipse, rounded}) {
            const QPainterPath path = zonePath(zone);
            QImage mask(260, 160, QImage::Format_ARGB32_Premultiplied);
            mask.fill(Qt::transparent);
            {
                QPainter p(&mask);
                p.setRenderHint(QPainter::Antialiasing);
                p.fillPath(path, Qt::white);
            }
            QImage image(260, 160, QImage::Format_RGB32);
            image.fill(Qt::black);
            {
                QPainter p(&image);
                borders::draw(p, path, border(style, 14), 2.2);
            }
            bool drawn = false;
            for (int y = 0; y < 160; ++y) {
                for (int x = 0; x < 260; ++x) {
                    if (qAlpha(mask.pixel(x, y)) == 0)
                        QCOMPARE(image.pixel(x, y), qRgb(0, 0, 0));
                    else
                        drawn |= image.pixel(x, y) != qRgb(0, 0, 0);
                }
            }
            QVERIFY(drawn);
        }
    }

    // The same settings on outlines of the same length give the same picture, and speed 0 the t = 0 picture.
    void samePictureForSameSettings_data() { everyStyle_data(); }
    void samePictureForSameSettings()
    {
        QFETCH(QString, style);
        QImage image(520, 160, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            borders::draw(p, rectPath(QRectF(10, 20, 200, 110)), border(style), 3.7);
            borders::draw(p, rectPath(QRectF(290, 30, 200, 110)), border(style), 3.7);
        }
        QCOMPARE(image.copy(0, 10, 240, 140), image.copy(280, 20, 240, 140));

        const QPainterPath path = rectPath(QRectF(20, 20, 200, 100));
        QCOMPARE(render(path, border(style, 10, 0), 5.3), render(path, border(style), 0));
        QCOMPARE(render(path, border(style), 5.3), render(path, border(style), 5.3));
    }

    // Kept masks give the very pixels of drawing anew: over several frames, on both image formats, through a scaled
    // and shifted painter, and for a zone whose geometry changes between frames.
    void keptMasksDrawTheSame_data() { everyStyle_data(); }
    void keptMasksDrawTheSame()
    {
        QFETCH(QString, style);
        Zone rounded;
        rounded.rect = QRectF(30.5, 20.25, 400, 230);
        rounded.radius = 27;
        Zone ellipse;
        ellipse.shape = ZoneShape::Ellipse;
        ellipse.rect = QRectF(300, 60, 170, 200);
        Zone moved = rounded;
        moved.rect.translate(7.5, 3);
        const QList<QTransform> transforms = {QTransform(), QTransform::fromScale(0.5, 0.5),
                                              QTransform::fromTranslate(0.3, 0.7)};
        const caches::Fresh fresh;
        auto frame = [&](QImage::Format format, const QTransform &transform, double t, bool keep) {
            const caches::Off off(!keep);
            const drawing::UseReference reference(!keep);
            QImage image(500, 300, format);
            image.fill(QColor(30, 60, 90, 200));
            QPainter p(&image);
            p.setTransform(transform);
            for (const Zone &zone : {rounded, ellipse})
                borders::draw(p, zonePath(zone), border(style, 12), t);
            borders::draw(p, zonePath(t > 1 ? moved : rounded), border(style, 9), t);
            p.end();
            return image;
        };
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            for (const QTransform &transform : transforms) {
                for (double t : {0.0, 0.45, 1.3, 2.05}) {
                    const QImage kept = frame(format, transform, t, true);
                    const QImage plain = frame(format, transform, t, false);
                    if (borders::find(style)->reshapes) {
                        // Worked out per pixel, not kept: within a quarter of the colours' difference but at a few
                        // dozen pixels where the arc's pieces cross; an arc moved by a pixel changes thousands.
                        const int differing = support::countDiffering(kept, plain, 56);
                        QVERIFY2(differing <= 80, qPrintable(QString::number(differing)));
                    } else {
                        QCOMPARE(kept, plain);
                    }
                    QCOMPARE(frame(format, transform, t, true), kept);
                }
            }
        }
    }

    // A zone whose outline criss-crosses its rows (scattered points) has its fill and strokes worked out per pixel
    // from the first frame instead of through Qt's rasteriser, which takes seconds on such an outline at the
    // frame's size: the border looks as Qt draws it, but for a few levels where edges pass.
    void crowdedOutlineDrawsAsQt_data() { everyStyle_data(); }
    void crowdedOutlineDrawsAsQt()
    {
        QFETCH(QString, style);
        Zone zone;
        zone.shape = ZoneShape::Polygon;
        zone.rect = QRectF(10.5, 10.25, 380, 280);
        zone.points = support::scatteredPoints(60, 9);
        const QPainterPath path = zonePath(zone);
        QVERIFY(coverage::crowded(path, QTransform()));
        const caches::Fresh fresh;
        auto frame = [&](bool fast) {
            const caches::Off off(!fast);
            const drawing::UseReference reference(!fast);
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(QColor(30, 60, 90));
            QPainter p(&image);
            borders::draw(p, path, border(style, 6), 1.3);
            return image;
        };
        const QImage plain = frame(false);
        QImage ground(400, 300, QImage::Format_RGB32);
        ground.fill(QColor(30, 60, 90));
        const int band = support::countDiffering(plain, ground, 0);
        QVERIFY(band > 1000);
        const QImage first = frame(true);
        const int differing = support::countDiffering(first, plain, 56);
        QVERIFY2(differing * 20 <= band, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(band)));
        if (!borders::find(style)->reshapes)
            QCOMPARE(frame(true), first); // kept from the first frame
    }

    // Zones of one shape share their masks wherever they lie, and a painter on one band of the frame (its rows as
    // the device, shifted) draws the band's part of the very frame, zones crossing the band's edges included.
    void sameShapeSharesMasks_data() { everyStyle_data(); }
    void sameShapeSharesMasks()
    {
        QFETCH(QString, style);
        const caches::Fresh fresh;
        QList<Zone> zones;
        for (int i = 0; i < 24; ++i) {
            Zone zone;
            zone.rect = QRectF(6 + i % 6 * 52, 5 + i / 6 * 44, 40, 30);
            zone.radius = i % 2 ? 6 : 0;
            zones.append(zone);
        }
        auto whole = [&](double t) {
            QImage image(320, 180, QImage::Format_RGB32);
            image.fill(QColor(30, 60, 90));
            QPainter p(&image);
            for (const Zone &zone : zones)
                borders::draw(p, zonePath(zone), border(style, 4), t);
            return image;
        };
        auto banded = [&](double t) {
            QImage image(320, 180, QImage::Format_RGB32);
            image.fill(QColor(30, 60, 90));
            for (const int y0 : {0, 37, 100, 150}) {
                const int y1 = y0 == 0 ? 37 : y0 == 37 ? 100 : y0 == 100 ? 150 : 180;
                QImage band(image.scanLine(y0), 320, y1 - y0, image.bytesPerLine(), image.format());
                const coverage::FrameWindow window(QRect(0, -y0, 320, 180));
                QPainter p(&band);
                p.translate(0, -y0);
                for (const Zone &zone : zones)
                    borders::draw(p, zonePath(zone), border(style, 4), t);
            }
            return image;
        };
        const QImage plain = [&] {
            const caches::Off off;
            const drawing::UseReference reference;
            return whole(0.4);
        }();
        if (borders::find(style)->reshapes) {
            // Worked out per pixel from the first frame (see keptMasksDrawTheSame); at this width the arc's core is
            // a line a pixel wide, whose pixels' coverage comes out a few levels apart from Qt's more often.
            const QImage drawn = whole(0.4);
            const QImage ground = [&] {
                const caches::Off off;
                const drawing::UseReference reference;
                QImage image(320, 180, QImage::Format_RGB32);
                image.fill(QColor(30, 60, 90));
                return image;
            }();
            const int arc = support::countDiffering(plain, ground, 0);
            const int differing = support::countDiffering(drawn, plain, 56);
            QVERIFY2(differing * 8 <= arc, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(arc)));
            QCOMPARE(whole(0.4), drawn);
        } else {
            QCOMPARE(whole(0.4), plain); // seen once: drawn directly, masks made from here on
            QCOMPARE(whole(0.4), plain);
        }
        // A reshaping style (the electric arc) is drawn anew on each band: its jagged points at fractions of a pixel
        // are shifted by each band's offset and may round a level apart.
        if (!borders::find(style)->reshapes)
            QCOMPARE(banded(0.4), plain);
        // Two shapes (square and rounded corners), whatever the number of zones.
        const qint64 held = caches::borderMasks().bytesHeld();
        zones.append(zones.mid(0, 2));
        zones[24].rect.moveTo(262, 140);
        zones[25].rect.moveTo(6, 140);
        whole(0.9);
        QCOMPARE(caches::borderMasks().bytesHeld(), held);
    }

    // The electric arc jumps 14 times a second: keeping its masks would make a new group every other frame and
    // push the steady masks of the other zones out of the shared budget. Only its zone's fill is kept.
    void electricLeavesKeptMasksAlone()
    {
        const caches::Fresh fresh;
        const QPainterPath steady = rectPath(QRectF(10, 10, 200, 120));
        const QPainterPath jagged = rectPath(QRectF(230, 10, 190, 120));
        QImage image(440, 140, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        for (int i = 0; i < 3; ++i)
            borders::draw(p, steady, border("rainbow", 8), i / 30.0);
        const qint64 held = caches::borderMasks().bytesHeld();
        QVERIFY(held > 0);
        // Seen once (a zone being dragged): nothing kept; from then on its fill.
        borders::draw(p, jagged, border("electric", 8), 0);
        QCOMPARE(caches::borderMasks().bytesHeld(), held);
        borders::draw(p, jagged, border("electric", 8), 1 / 30.0);
        const qint64 withFill = caches::borderMasks().bytesHeld();
        QVERIFY(withFill > held);
        QVERIFY(withFill - held < 190 * 120 * 2);
        for (int i = 2; i < 60; ++i)
            borders::draw(p, jagged, border("electric", 8), i / 30.0);
        QCOMPARE(caches::borderMasks().bytesHeld(), withFill);
    }

    // The per-pixel stroke: a band 4 px high from x 10 to 30 centred on y 10.5 covers rows 9 to 11 wholly and half
    // of rows 8 and 12 (its edges run through their centres), columns 10 to 29 and none beyond its flat ends; a
    // clip of half coverage halves it; a join leaves no seam along the stroke. Turned upwards at (20.5, 10.5), the
    // pixel centred a pixel down and right of the turn lies 1.4 px from it: inside a round join, on the edge of a
    // bevel's triangle; the one two pixels further lies outside both.
    void strokeCoverage_data()
    {
        QTest::addColumn<QPolygonF>("line");
        QTest::addColumn<int>("clipValue"); // 0: no clip
        QTest::addColumn<int>("join");
        QTest::addColumn<QList<QPoint>>("pixels");
        QTest::addColumn<QList<int>>("values");
        const QList<QPoint> probes = {{20, 8}, {20, 9},  {20, 11}, {20, 12}, {20, 13},
                                      {9, 10}, {10, 10}, {29, 10}, {30, 10}};
        const QPolygonF straight = {{10, 10.5}, {30, 10.5}};
        const int bevel = Qt::BevelJoin;
        QTest::newRow("one segment") << straight << 0 << bevel << probes
                                     << QList<int>{128, 255, 255, 128, 0, 0, 255, 255, 0};
        QTest::newRow("clipped to half") << straight << 128 << bevel << probes
                                         << QList<int>{64, 128, 128, 64, 0, 0, 128, 128, 0};
        QTest::newRow("joined at a pixel centre") << QPolygonF{{10, 10.5}, {20.5, 10.5}, {30, 10.5}} << 0 << bevel
                                                  << probes << QList<int>{128, 255, 255, 128, 0, 0, 255, 255, 0};
        const QPolygonF turned = {{10, 10.5}, {20.5, 10.5}, {20.5, 0.5}};
        const QList<QPoint> corner = {{21, 11}, {23, 13}, {15, 10}, {20, 5}};
        QTest::newRow("turned, round join")
            << turned << 0 << int(Qt::RoundJoin) << corner << QList<int>{255, 0, 255, 255};
        QTest::newRow("turned, bevel join") << turned << 0 << bevel << corner << QList<int>{128, 0, 255, 255};
    }
    void strokeCoverage()
    {
        QFETCH(QPolygonF, line);
        QFETCH(int, clipValue);
        QFETCH(int, join);
        QFETCH(QList<QPoint>, pixels);
        QFETCH(QList<int>, values);
        coverage::Mask clip;
        if (clipValue) {
            clip.rect = QRect(0, 0, 40, 20);
            for (int y = 0; y < 20; ++y) {
                clip.runs.append({0, y, 40, qint32(clip.values.size())});
                clip.values.append(QByteArray(40, char(clipValue)));
            }
        }
        const coverage::Mask mask = borders::strokecoverage::stroke(
            {line}, false, 4, Qt::FlatCap, clipValue ? &clip : nullptr, QRect(0, 0, 40, 20), Qt::PenJoinStyle(join));
        auto at = [&](QPoint p) {
            for (const coverage::Run &run : mask.runs) {
                if (run.y == p.y() && p.x() >= run.x && p.x() < run.x + run.length)
                    return int(uchar(mask.values.at(run.offset + p.x() - run.x)));
            }
            return 0;
        };
        for (int i = 0; i < pixels.size(); ++i)
            QVERIFY2(std::abs(at(pixels[i]) - values[i]) <= 1, qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                                                              .arg(pixels[i].x())
                                                                              .arg(pixels[i].y())
                                                                              .arg(at(pixels[i]))
                                                                              .arg(values[i])));
    }

    // Dashes as Qt's dasher lays them: 2 pen widths on, 1.6 off, from the pattern's position offset at the start.
    void dashesAlongALine_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<QList<QLineF>>("expected");
        QTest::newRow("from the start") << 0.0 << QList<QLineF>{{0, 0, 20, 0}, {36, 0, 56, 0}, {72, 0, 92, 0}};
        QTest::newRow("moved on one pen width")
            << -1.0 << QList<QLineF>{{10, 0, 30, 0}, {46, 0, 66, 0}, {82, 0, 100, 0}};
        QTest::newRow("starting inside a dash") << 0.5 << QList<QLineF>{{0, 0, 15, 0}, {31, 0, 51, 0}, {67, 0, 87, 0}};
    }
    void dashesAlongALine()
    {
        QFETCH(double, offset);
        QFETCH(QList<QLineF>, expected);
        const QList<QPolygonF> dashes =
            borders::strokecoverage::dashes(QPolygonF{{0, 0}, {60, 0}, {100, 0}}, 10, 2, 1.6, offset);
        QCOMPARE(dashes.size(), expected.size());
        for (int i = 0; i < dashes.size(); ++i) {
            QVERIFY(QLineF(dashes[i].first(), expected[i].p1()).length() < 1e-9);
            QVERIFY(QLineF(dashes[i].last(), expected[i].p2()).length() < 1e-9);
        }
    }

    void hostileTimes()
    {
        const QPainterPath path = rectPath(QRectF(20, 20, 200, 100));
        for (const auto &entry : borders::choices()) {
            const Border b = border(entry.first);
            QCOMPARE(render(path, b, std::numeric_limits<double>::quiet_NaN()), render(path, b, 0));
            QCOMPARE(render(path, border(entry.first, 10, std::numeric_limits<double>::infinity()), 1),
                     render(path, b, 0));
            render(path, b, 4.0e12); // step counters wrap instead of overflowing
        }
    }
};

QTEST_MAIN(TestBorders)
#include "tst_borders.moc"
