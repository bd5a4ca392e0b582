/*
 * Checks how zones become outlines: the preset layouts for a frame size, the painter path drawn
 * for each shape, the thinning of polygons with too many points or crossings, and the key that
 * identifies an outline. Polygon points are fractions of the zone's rectangle, and the expected
 * values are those points scaled to pixels. Qt Test runs each function named with a _data suffix
 * first, then its partner once per row. Every case builds its own zones, so no state passes
 * between tests.
 */
#include "model/limits.h"
#include "model/zonegeometry.h"
#include "tests/support/scattered.h"

#include <QtTest>

#include <cmath>

using Rects = QList<QRectF>;

class TestZoneGeometry : public QObject
{
    Q_OBJECT

private slots:
    // Expected values are whole pixels for a 1920 x 1080 frame. The four lists of a row run in
    // parallel, one entry per zone and in zone order, because presets() indexes them together.
    void presets_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<Rects>("rects");
        QTest::addColumn<QList<ZoneShape>>("shapes");
        QTest::addColumn<QList<double>>("radii");
        const auto R = ZoneShape::Rectangle;
        QTest::newRow("0 full") << 0 << Rects{{0, 0, 1920, 1080}} << QList<ZoneShape>{R} << QList<double>{0};
        QTest::newRow("1 wings") << 1 << Rects{{480, 86, 960, 907}, {58, 173, 346, 734}, {1517, 173, 346, 734}}
                                 << QList<ZoneShape>{R, R, R} << QList<double>{27, 27, 27};
        // The name counts the side panels only; with the main zone there are seven rectangles, so
        // the shape and radius lists hold seven entries. The left panels differ in width but all
        // end at x = 384 (38 + 346, 134 + 250, 211 + 173), mirroring the right ones, which start
        // 384 from the right edge at 1536.
        QTest::newRow("2 six panels") << 2 << Rects{{518, 65, 883, 950},  {38, 65, 346, 281},   {134, 421, 250, 259},
                                                    {211, 756, 173, 259}, {1536, 65, 346, 281}, {1536, 421, 250, 259},
                                                    {1536, 756, 173, 259}}
                                      << QList<ZoneShape>(7, R) << QList<double>(7, 27);
        // The columns start 381 and then 380 pixels apart, so the spacing in whole pixels is not
        // perfectly even.
        QTest::newRow("3 columns") << 3
                                   << Rects{{38, 54, 323, 972},
                                            {419, 54, 323, 972},
                                            {799, 54, 323, 972},
                                            {1179, 54, 323, 972},
                                            {1559, 54, 323, 972}}
                                   << QList<ZoneShape>(5, R) << QList<double>(5, 27);
        QTest::newRow("4 ticker") << 4 << Rects{{38, 32, 1843, 799}, {38, 875, 1843, 173}} << QList<ZoneShape>{R, R}
                                  << QList<double>{27, 27};
        // Only rectangles get a corner radius here; the ellipse and the polygons expect 0.
        QTest::newRow("5 circle and triangles")
            << 5 << Rects{{506, 86, 907, 907}, {58, 162, 422, 756}, {1440, 162, 422, 756}}
            << QList<ZoneShape>{ZoneShape::Ellipse, ZoneShape::Polygon, ZoneShape::Polygon} << QList<double>{0, 0, 0};
    }
    void presets()
    {
        QFETCH(int, index);
        QFETCH(Rects, rects);
        QFETCH(QList<ZoneShape>, shapes);
        QFETCH(QList<double>, radii);
        const QList<Zone> zones = layoutPresetZones(index, 1920, 1080);
        // A failed QCOMPARE returns from the test, so this also keeps the at(i) calls below within
        // the expected lists.
        QCOMPARE(zones.size(), rects.size());
        for (int i = 0; i < zones.size(); ++i) {
            const Zone &z = zones.at(i);
            QCOMPARE(z.rect, rects.at(i));
            QCOMPARE(z.shape, shapes.at(i));
            QCOMPARE(z.radius, radii.at(i));
            QCOMPARE(z.name, QString("Vùng %1").arg(i + 1));
            QCOMPARE(z.border.style, QString("rainbow"));
            QCOMPARE(z.border.width, 12);
            if (z.shape == ZoneShape::Polygon)
                QCOMPARE(z.points, (QList<QPointF>{{0.5, 0}, {1, 1}, {0, 1}}));
            else
                QVERIFY(z.points.isEmpty());
        }
    }

    // Radius and border follow the frame size: the radius is 27 at height 1080 and 5 at height
    // 200, 2.5% both times, while the border shrinks from 12 to 2.
    void presetSmallFrame()
    {
        const QList<Zone> zones = layoutPresetZones(1, 320, 200);
        QCOMPARE(zones.first().border.width, 2);
        QCOMPARE(zones.first().radius, 5.0);
    }

    // Indices just outside 0 to 5 give an empty list. A preset added to the layouts needs a name
    // too, and moves the upper limit tested here.
    void presetOutOfRange()
    {
        QVERIFY(layoutPresetZones(-1, 1920, 1080).isEmpty());
        QVERIFY(layoutPresetZones(6, 1920, 1080).isEmpty());
        QCOMPARE(layoutPresetNames().size(), 6);
        QCOMPARE(layoutPresetNames().at(5), QString("Màn tròn + 2 tam giác"));
    }

    // The shape is a plain int that outline() casts to ZoneShape, so the rows depend on the
    // numeric values of the enumerators. Each outside point is chosen to fail if the wrong outline
    // is drawn.
    void outline_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QPointF>("inside");
        QTest::addColumn<QPointF>("outside");
        // Zone rectangle (100, 100, 200, 100) for every row.
        const QList<QPointF> triangle{{0.5, 0}, {1, 1}, {0, 1}};
        // The triangle's corners land on (200, 100), (300, 200) and (100, 200). At y = 110 it
        // spans only x 190 to 210, so (110, 110) is outside it although inside the rectangle.
        QTest::newRow("triangle") << 2 << 0.0 << triangle << QPointF(200, 190) << QPointF(110, 110);
        QTest::newRow("two points outline the rectangle")
            << 2 << 0.0 << QList<QPointF>{{0, 0}, {1, 1}} << QPointF(101, 101) << QPointF(99, 150);
        QTest::newRow("negative radius is square")
            << 0 << -4.0 << QList<QPointF>{} << QPointF(100.5, 100.5) << QPointF(301, 150);
        // The corner arc is centred on (130, 130) with radius 30; (102, 102) is about 39.6 away
        // from that centre, so it is cut off.
        QTest::newRow("rounded corner is cut")
            << 0 << 30.0 << QList<QPointF>{} << QPointF(130, 130) << QPointF(102, 102);
        // With half axes 100 and 50, (110, 190) gives 0.81 + 0.64 = 1.45, more than 1, so it is
        // outside the ellipse. A rectangle rounded by 30 would contain it, which shows that the
        // radius has no effect.
        QTest::newRow("ellipse ignores radius and points")
            << 1 << 30.0 << triangle << QPointF(200, 150) << QPointF(110, 190);
    }
    void outline()
    {
        QFETCH(int, shape);
        QFETCH(double, radius);
        QFETCH(QList<QPointF>, points);
        QFETCH(QPointF, inside);
        QFETCH(QPointF, outside);
        Zone z;
        z.shape = ZoneShape(shape);
        z.rect = QRectF(100, 100, 200, 100);
        z.radius = radius;
        z.points = points;
        const QPainterPath path = zonePath(z);
        QVERIFY(path.contains(inside));
        QVERIFY(!path.contains(outside));
        // Holds for every row because each outline reaches all four sides of its rectangle.
        QCOMPARE(path.boundingRect(), z.rect);
    }

    void polygonIsClosed()
    {
        Zone z;
        z.shape = ZoneShape::Polygon;
        z.rect = QRectF(0, 0, 100, 100);
        z.points = {{0.5, 0}, {1, 1}, {0, 1}};
        const QPainterPath path = zonePath(z);
        // Three points make four elements: the starting move, two lines, and the line back to the
        // first point, (0.5, 0) scaled to (50, 0).
        QCOMPARE(path.elementCount(), 4);
        QCOMPARE(QPointF(path.elementAt(3)), QPointF(50, 0));
        QCOMPARE(path.fillRule(), Qt::OddEvenFill);
    }

    // An outline of more points than are drawn is thinned evenly: a circle of a million points stays the circle, in
    // a bounded number of segments; one at the bound keeps every point.
    void longOutlinesThinned_data()
    {
        // The expected element count is one more than the points drawn, since closing the outline
        // adds an element.
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("elements");
        QTest::newRow("at the bound") << limits::kZonePointsMax << limits::kZonePointsMax + 1;
        QTest::newRow("one beyond") << limits::kZonePointsMax + 1 << limits::kZonePointsMax + 1;
        QTest::newRow("a million") << 1000000 << limits::kZonePointsMax + 1;
    }
    void longOutlinesThinned()
    {
        QFETCH(int, points);
        QFETCH(int, elements);
        Zone z;
        z.shape = ZoneShape::Polygon;
        z.rect = QRectF(0, 0, 1000, 1000);
        for (int i = 0; i < points; ++i)
            z.points.append(
                QPointF(0.5 + 0.5 * std::cos(2 * M_PI * i / points), 0.5 + 0.5 * std::sin(2 * M_PI * i / points)));
        const QPainterPath path = zonePath(z);
        QCOMPARE(path.elementCount(), elements);
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(1000, 500)); // the first point is always kept
        // Thinning may skip the points at the circle's extremes, so the box is compared within a
        // tolerance. (10, 10) lies inside that box but about 693 from the centre, beyond the
        // radius of 500, so it tells a circle from a filled square.
        const QRectF box = path.boundingRect();
        QVERIFY2(std::abs(box.left()) < 0.01 && std::abs(box.right() - 1000) < 0.01 && std::abs(box.top()) < 0.2 &&
                     std::abs(box.bottom() - 1000) < 0.2,
                 qPrintable(QString("%1 %2 %3 %4").arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom())));
        QVERIFY(path.contains(QPointF(500, 500)));
        QVERIFY(!path.contains(QPointF(10, 10)));
    }

    // An outline whose edges cross its rows more often than the bound, on average, is thinned evenly until they do
    // not; drawn shapes, many-rayed ones included, keep every point.
    void crossingOutlinesThinned_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<int>("drawn"); // -1: fewer than given, within the bound
        QList<QPointF> sunburst;
        // Radii alternate between 0.5 and 0.1, so the 200 edges together climb and fall about 51
        // times the shape's height. That many crossings per row must still count as a drawn shape
        // and lose no point.
        for (int i = 0; i < 200; ++i) {
            const double a = 2 * M_PI * i / 200, r = i % 2 ? 0.1 : 0.5;
            sunburst.append(QPointF(0.5 + r * std::cos(a), 0.5 + r * std::sin(a)));
        }
        QTest::newRow("sunburst of 100 rays") << sunburst << 200;
        QList<QPointF> wound;
        // 9000 steps of 0.01 radians are about 14.3 turns, or roughly 29 crossings per row. That
        // is expected to stay within the crossing bound, so only the bound on points thins this
        // outline.
        for (int i = 0; i < 9000; ++i)
            wound.append(QPointF(0.5 + 0.5 * std::cos(i * 0.01), 0.5 + 0.5 * std::sin(i * 0.01)));
        QTest::newRow("circle wound 14 times") << wound << limits::kZonePointsMax;
        const QList<QPointF> scattered = support::scatteredPoints(200000, 7);
        QTest::newRow("200,000 scattered points") << scattered << -1;
        QTest::newRow("500 scattered points") << scattered.mid(0, 500) << -1;
    }
    void crossingOutlinesThinned()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(int, drawn);
        Zone z;
        z.shape = ZoneShape::Polygon;
        z.rect = QRectF(0, 0, 1920, 1080);
        z.points = points;
        const QPainterPath path = zonePath(z);
        const qsizetype kept = drawnZonePoints(z);
        QCOMPARE(path.elementCount(), kept + 1);
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(points.first().x() * 1920, points.first().y() * 1080));
        // Rows with a known count end here; the checks below are for outlines thinned because of
        // their crossings.
        if (drawn >= 0) {
            QCOMPARE(kept, qsizetype(drawn));
            return;
        }
        QVERIFY(kept < points.size() && kept >= 3);
        // Total vertical travel, closing edge included, divided by the height is the mean number
        // of edges crossing a row. A triangle 100 high with a flat base travels 100 down and 100
        // up, giving 200 / 100 = 2.
        double rise = 0;
        for (int i = 0; i + 1 < path.elementCount(); ++i)
            rise += std::abs(path.elementAt(i + 1).y - path.elementAt(i).y);
        const double crossings = rise / path.boundingRect().height();
        QVERIFY2(crossings <= limits::kZoneCrossingsMax, qPrintable(QString::number(crossings)));
        // Not thinned far below the bound either.
        QVERIFY2(crossings > limits::kZoneCrossingsMax / 2, qPrintable(QString::number(crossings)));
    }

    // The key render caches know a zone's outline by: zones that draw the same outline share it (a thinned
    // outline and its kept points alone), and any change to what is drawn changes it.
    void shapeKeys_data()
    {
        QTest::addColumn<Zone>("a");
        QTest::addColumn<Zone>("b");
        QTest::addColumn<bool>("same");
        Zone base;
        base.shape = ZoneShape::Polygon;
        base.rect = QRectF(10, 20, 300, 200);
        base.points = {QPointF(0.5, 0), QPointF(1, 1), QPointF(0, 1)};
        QTest::newRow("a copy") << base << base << true;
        Zone moved = base;
        // On a rectangle 200 high this moves the point by 0.2 pixels, so even a change below one
        // pixel must give another key.
        moved.points[1] = QPointF(1, 0.999);
        QTest::newRow("a point moved") << base << moved << false;
        Zone wider = base;
        wider.rect.setWidth(301);
        QTest::newRow("rectangle") << base << wider << false;
        Zone rect = base;
        // Both zones still carry the triangle's points and the same rectangle, so the shape alone
        // sets them apart.
        rect.shape = ZoneShape::Rectangle;
        Zone ellipse = base;
        ellipse.shape = ZoneShape::Ellipse;
        QTest::newRow("shape") << rect << ellipse << false;
        Zone rounded = rect;
        rounded.radius = 4;
        QTest::newRow("corner radius") << rect << rounded << false;
        Zone scattered = base;
        scattered.points = support::scatteredPoints(50000, 3);
        // The index formula below must match the one zonePath() uses to pick points, or the two
        // outlines differ. If 20000 of the 50000 were kept, kept point 3 would be source point 7,
        // from 7.5 rounded down.
        const qsizetype kept = drawnZonePoints(scattered);
        Zone thinned = scattered;
        thinned.points.clear();
        for (qsizetype i = 0; i < kept; ++i)
            thinned.points.append(scattered.points.at(qsizetype(double(i) * 50000 / double(kept))));
        QTest::newRow("thinned and its kept points") << scattered << thinned << true;
        Zone other = scattered;
        // The same formula finds a source point that is really drawn; moving a dropped one would
        // leave the outline as it was. Only x changes, so the vertical travel that crossings are
        // measured by stays the same.
        other.points[qsizetype(double(kept / 2) * 50000 / double(kept))] += QPointF(0.01, 0);
        QTest::newRow("a kept point moved") << scattered << other << false;
    }
    void shapeKeys()
    {
        QFETCH(Zone, a);
        QFETCH(Zone, b);
        QFETCH(bool, same);
        // Comparing the paths first proves the row's own expectation; the key must then agree with
        // it in both directions, neither merging different outlines nor splitting equal ones.
        QCOMPARE(zonePath(a) == zonePath(b), same);
        QCOMPARE(zoneShapeKey(a) == zoneShapeKey(b), same);
    }
};

// Runs without an application object, which painter paths do not need; a test that needs an event
// loop would require another main macro.
QTEST_APPLESS_MAIN(TestZoneGeometry)
#include "tst_zonegeometry.moc"
