/*
 * Blends an outgoing picture into an incoming one and checks where each kind of transition shows
 * which of them. Tests mostly name an eased value e, since the geometry is linear in it;
 * progressFor() turns it back into the raw progress that the drawing functions take. blend() then
 * paints on a device filled with a marker colour, and the tests read pixels back or compare with a
 * picture built by a separate clip path. The zone tests first map both pictures onto the project's
 * zones, then draw the transition on those mapped pictures.
 */
#include "model/zonegeometry.h"
#include "render/colorhash.h"
#include "render/compositor.h"
#include "render/transitions.h"
#include "render/zonetransitions.h"
#include "renderfixtures.h"

#include <QPainterPath>
#include <QtTest>

#include <limits>

using namespace fixtures;

namespace {

// A pixel and the colour expected there.
struct Probe
{
    QPoint at;
    QColor color;
};

// The raw progress whose eased value is e (smoothstep is increasing on 0..1).
double progressFor(double e)
{
    // Halves the interval 60 times, down to the limit of a double, keeping hi at a point whose
    // eased value is not below e. For e = 0 it ends at about 1e-18 rather than exactly 0, which
    // eases to practically nothing.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (transitionEase(mid) < e ? lo : hi) = mid;
    }
    return hi;
}

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
// Half red and half blue: 255 / 2 = 127.5 has to round one way or the other, and kinds() allows 2
// levels for it.
const QColor kMix(128, 0, 127);

} // namespace

// Lets the probe lists travel through the data table as a column; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(QList<Probe>)

class TestTransitions : public QObject
{
    Q_OBJECT

    const QImage outgoing = solid(1920, 1080, kRed);
    const QImage incoming = solid(1920, 1080, kBlue);

    // Draws one blend on a device of the incoming picture's size, so the outgoing one may be empty
    // or of another size. What a kind fails to paint keeps the marker colour, which
    // coversEveryPixel() looks for.
    QImage blend(const QImage &from, const QImage &to, const QString &kind, double progress)
    {
        QImage device = solid(to.width(), to.height(), QColor(1, 2, 3)); // a colour no blend produces
        QPainter painter(&device);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        blendTransition(painter, from, to, kind, progress);
        return device;
    }

private slots:
    void table()
    {
        const auto table = transitions::choices();
        // Compares addresses: find() must return the table's own entry, not a copy. Counted from
        // 0, "push" is entry 8.
        QCOMPARE(transitions::find("push"), &transitions::table().at(8));
        QStringList ids;
        for (const auto &entry : table)
            ids << entry.first;
        // Pins the ids and their order; the checks below reach into the same list by position.
        QCOMPARE(ids, QStringList({"cut", "fade", "black", "flash", "wipeL", "wipeR", "wipeU", "wipeD", "push", "zoom",
                                   "circle", "blinds", "blocks"}));
        QCOMPARE(table.at(2).second, QString("Qua màn đen"));
        QCOMPARE(table.at(12).second, QString("Ô vuông ngẫu nhiên"));
    }

    void ease_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("eased");
        QTest::newRow("half") << 0.5 << 0.5;
        // Smoothstep is p * p * (3 - 2 * p): 0.0625 * 2.5 = 0.15625.
        QTest::newRow("quarter") << 0.25 << 0.15625;
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("before") << -0.5 << 0.0;
        QTest::newRow("end") << 1.0 << 1.0;
        QTest::newRow("after") << 3.0 << 1.0;
        // NaN fails every ordered comparison, so a plain clamp can let it through; it has to count
        // as the start.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void ease()
    {
        QFETCH(double, progress);
        QFETCH(double, eased);
        QCOMPARE(transitionEase(progress), eased);
    }

    // Geometry of every kind, red going out and blue coming in, on 1920 x 1080.
    void kinds_data()
    {
        // Here e is the eased value, not the raw progress. Probes often sit in pairs on both sides
        // of an edge. For the circle at half the radius is 550.7: 549 to the right is blue and 552
        // red, while 380 both ways is 537 from the centre and 400 both ways 566.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("e");
        QTest::addColumn<QList<Probe>>("probes");
        const QColor black(0, 0, 0), white(255, 255, 255);
        QTest::newRow("cut") << "cut" << 0.3 << QList<Probe>{{{0, 0}, kBlue}, {{1919, 1079}, kBlue}};
        QTest::newRow("fade") << "fade" << 0.5 << QList<Probe>{{{0, 0}, kMix}, {{1919, 1079}, kMix}};
        // Ids are matched with their case, so "Fade" is not known and falls back to the fade.
        QTest::newRow("unknown id fades") << "Fade" << 0.5 << QList<Probe>{{{700, 300}, kMix}};
        QTest::newRow("empty id fades") << "" << 0.5 << QList<Probe>{{{700, 300}, kMix}};
        QTest::newRow("black at half") << "black" << 0.5 << QList<Probe>{{{0, 0}, black}, {{960, 540}, black}};
        // The outgoing picture is fully dark at e = 0.5, so at 0.15625 it keeps 1 - 2 * 0.15625 =
        // 0.6875 of its level: 255 * 0.6875 = 175.
        QTest::newRow("black early") << "black" << 0.15625 << QList<Probe>{{{5, 5}, QColor(175, 0, 0)}};
        QTest::newRow("flash at half") << "flash" << 0.5 << QList<Probe>{{{960, 540}, white}};
        // White fades off the incoming picture over the second half: 2 * (1 - 0.84375) = 0.3125 is
        // left, which lifts red and green to 80 while blue stays at 255.
        QTest::newRow("flash late") << "flash" << 0.84375 << QList<Probe>{{{5, 5}, QColor(80, 80, 255)}};
        // The letter is the way the edge travels: for L the incoming picture enters from the
        // right, for U from the bottom.
        QTest::newRow("wipeL") << "wipeL" << 0.5 << QList<Probe>{{{959, 9}, kRed}, {{960, 9}, kBlue}};
        QTest::newRow("wipeR") << "wipeR" << 0.5 << QList<Probe>{{{959, 9}, kBlue}, {{960, 9}, kRed}};
        QTest::newRow("wipeU") << "wipeU" << 0.5 << QList<Probe>{{{9, 539}, kRed}, {{9, 540}, kBlue}};
        QTest::newRow("wipeD") << "wipeD" << 0.5 << QList<Probe>{{{9, 539}, kBlue}, {{9, 540}, kRed}};
        QTest::newRow("zoom at start") << "zoom" << 0.0 << QList<Probe>{{{960, 540}, kRed}};
        // Half way the incoming picture is still smaller than the frame and half opaque: the first
        // probe lies outside it and keeps the outgoing red, the other two lie on it and mix.
        QTest::newRow("zoom at half") << "zoom" << 0.5
                                      << QList<Probe>{{{150, 100}, kRed}, {{200, 116}, kMix}, {{1720, 960}, kMix}};
        // Diameter e * hypot(1920, 1080) = 1101.5 at e = 0.5.
        QTest::newRow("circle at half") << "circle" << 0.5
                                        << QList<Probe>{{{960, 540}, kBlue},
                                                        {{960 + 549, 540}, kBlue},
                                                        {{960 + 552, 540}, kRed},
                                                        {{960 + 380, 540 + 380}, kBlue},
                                                        {{960 + 400, 540 + 400}, kRed}};
        // The diameter is now the full diagonal, 2202.9, so the circle just reaches the corners.
        QTest::newRow("circle at end") << "circle" << 1.0 << QList<Probe>{{{0, 0}, kBlue}, {{1919, 0}, kBlue}};
        QTest::newRow("circle at start") << "circle" << 0.0 << QList<Probe>{{{960, 540}, kRed}};
        // Strips 160 wide, each opened from its left by 0.5 * 160 = 80 pixels. Pixel 160 starts
        // the second strip and 1919 is the closed end of the last.
        QTest::newRow("blinds") << "blinds" << 0.5
                                << QList<Probe>{{{0, 500}, kBlue},
                                                {{79, 500}, kBlue},
                                                {{81, 500}, kRed},
                                                {{160, 500}, kBlue},
                                                {{1919, 500}, kRed}};
        // hash01(0, 0) = 0.8077 and hash01(1, 0) = 0.6554 decide the first two blocks of the top row.
        QTest::newRow("blocks before both") << "blocks" << 0.6 << QList<Probe>{{{60, 60}, kRed}, {{180, 60}, kRed}};
        // 0.7 lies between the two hashes, so only the second block is open. It covers 120 to 240,
        // one pixel into its neighbour, which keeps seams from showing between open blocks.
        QTest::newRow("blocks second only")
            << "blocks" << 0.7
            << QList<Probe>{
                   {{60, 60}, kRed}, {{119, 60}, kRed}, {{120, 60}, kBlue}, {{180, 60}, kBlue}, {{240, 60}, kBlue}};
        QTest::newRow("blocks both, no seam")
            << "blocks" << 0.81
            << QList<Probe>{{{60, 60}, kBlue}, {{120, 60}, kBlue}, {{121, 60}, kBlue}, {{180, 60}, kBlue}};
        QTest::newRow("blocks at start") << "blocks" << 0.0 << QList<Probe>{{{60, 60}, kRed}, {{1900, 1000}, kRed}};
    }
    void kinds()
    {
        QFETCH(QString, kind);
        QFETCH(double, e);
        QFETCH(QList<Probe>, probes);
        const QImage frame = blend(outgoing, incoming, kind, progressFor(e));
        // 2 levels of play for the rounding of opacities; the edges themselves are tested to the
        // pixel or nearly so.
        for (const Probe &p : probes)
            COMPARE_PIXEL(frame, p.at.x(), p.at.y(), p.color, 2);
    }

    void blocksThresholds()
    {
        // Confirms to four decimals the hashes that the "blocks" rows of kinds_data() are built
        // on. If the hash changes, this fails first and explains the others.
        QVERIFY(qAbs(hash01(0, 0) - 0.8077) < 0.00005);
        QVERIFY(qAbs(hash01(1, 0) - 0.6554) < 0.00005);
        // The first block shows once e passes its threshold, not before.
        const double t = hash01(0, 0);
        COMPARE_PIXEL(blend(outgoing, incoming, "blocks", progressFor(t - 0.001)), 60, 60, kRed, 0);
        COMPARE_PIXEL(blend(outgoing, incoming, "blocks", progressFor(t + 0.001)), 60, 60, kBlue, 0);
    }

    // The outgoing picture leaves to the left while the incoming one follows edge to edge.
    void pushPositions()
    {
        // Two colours in each picture make its position readable, not just its presence.
        QImage from = solid(1920, 1080, Qt::red), to = solid(1920, 1080, Qt::blue);
        // The unnamed painter ends with the statement, so the image is free to be drawn from
        // afterwards.
        QPainter(&from).fillRect(960, 0, 960, 1080, Qt::green);
        QPainter(&to).fillRect(960, 0, 960, 1080, Qt::yellow);
        // 0.5 needs no conversion, as it eases to itself.
        const QImage frame = blend(from, to, "push", 0.5);
        COMPARE_PIXEL(frame, 0, 9, Qt::green, 0); // outgoing x = 960 now at 0: drawn at -960
        COMPARE_PIXEL(frame, 959, 9, Qt::green, 0);
        COMPARE_PIXEL(frame, 960, 9, Qt::blue, 0); // incoming x = 0 now at 960
        COMPARE_PIXEL(frame, 1919, 9, Qt::blue, 0);
        // Shifted by 0.25 * 1920 = 480: device pixel 480 shows outgoing column 960, the first
        // green one, and pixel 1440 shows the incoming picture's column 0.
        const QImage quarter = blend(from, to, "push", progressFor(0.25));
        COMPARE_PIXEL(quarter, 0, 9, Qt::red, 0);
        COMPARE_PIXEL(quarter, 479, 9, Qt::red, 0);
        COMPARE_PIXEL(quarter, 480, 9, Qt::green, 0);
        COMPARE_PIXEL(quarter, 1440, 9, Qt::blue, 0);
    }

    // Rectangular reveals on whole pixels clip as a region: the pixels must be those of the rectangles' path.
    void regionClipMatchesPath_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("e");
        QTest::newRow("blocks early") << "blocks" << 0.3;
        QTest::newRow("blocks late") << "blocks" << 0.93;
        QTest::newRow("wipeL") << "wipeL" << 0.5;
        QTest::newRow("blinds") << "blinds" << 0.5;
    }
    void regionClipMatchesPath()
    {
        QFETCH(QString, kind);
        QFETCH(double, e);
        const QImage from = detailed(1920, 1080, 1), to = detailed(1920, 1080, 2);
        const QImage frame = blend(from, to, kind, progressFor(e));
        // Eased again from the progress that was really passed, so that the path is built from the
        // value the blend works with and not from e, which may differ in the last bits.
        const double ee = transitionEase(progressFor(e));
        QPainterPath path;
        // Neighbouring blocks overlap by a pixel. The default odd-even rule would turn those
        // overlaps into holes.
        path.setFillRule(Qt::WindingFill);
        // 16 x 9 blocks of 120 pixels fill the frame. The test of the kind sits in the loop
        // condition, so other kinds add nothing here.
        for (int r = 0; r < 9 && kind == "blocks"; ++r) {
            for (int c = 0; c < 16; ++c) {
                if (ee > hash01(c, r))
                    path.addRect(c * 120, r * 120, 121, 121);
            }
        }
        // 12 strips of 160 make up 1920; at 0.5 each is open for 80 pixels.
        for (int i = 0; i < 12 && kind == "blinds"; ++i)
            path.addRect(i * 160, 0, ee * 160, 1080);
        if (kind == "wipeL")
            path.addRect((1 - ee) * 1920, 0, ee * 1920, 1080);
        // The outgoing picture lies underneath, and the incoming one is painted through the path
        // over it.
        QImage expected = from;
        QPainter painter(&expected);
        painter.setClipPath(path);
        painter.drawImage(0, 0, to);
        painter.end();
        // Equal to the last pixel, with no tolerance: the region is only a faster way to the same
        // result if nothing changes.
        QCOMPARE(frame, expected);
    }

    // Drawn on the zone contents, a wipe's edge lands where the zone shows the picture's edge: a 320 x 180 zone at
    // (100, 50) shows the whole 640 x 360 picture at half size, so the wipe that opened the picture up to x shows
    // the incoming picture up to 100 + x / 2.
    void zoneWipeEdge()
    {
        Project project;
        project.width = 640;
        project.height = 360;
        project.zones = {rectZone(QRectF(100, 50, 320, 180))};
        // Outgoing and incoming picture first; the mapped ones start empty and are filled below,
        // before anything is drawn.
        zonetransitions::Sides sides{solid(640, 360, kRed), solid(640, 360, kBlue), QImage(), QImage(), QImage()};
        sides.outgoingZones = mapToZones(project, sides.outgoing, 0);
        sides.incomingZones = mapToZones(project, sides.incoming, 0);
        QImage frame = solid(640, 360, QColor(1, 2, 3));
        {
            QPainter painter(&frame);
            // Moves the zone's top from 50 to 10 on the device and its last row from 229 to 189,
            // which is where the probes look.
            painter.translate(0, -40); // a band of the frame
            zonetransitions::draw(painter, project, "wipeR", progressFor(0.25), sides);
        }
        // At e = 0.25 the picture is open up to 160, so in the zone up to 100 + 160 / 2 = 180: 179
        // is still blue and 180 is red.
        COMPARE_PIXEL(frame, 100, 10, kBlue, 0);
        COMPARE_PIXEL(frame, 179, 10, kBlue, 0);
        COMPARE_PIXEL(frame, 180, 10, kRed, 0);
        COMPARE_PIXEL(frame, 419, 189, kRed, 0);
        // Outside the zone the result is black and not the fill colour, so the drawing itself has
        // to paint the area between zones.
        COMPARE_PIXEL(frame, 99, 10, Qt::black, 0);
        COMPARE_PIXEL(frame, 420, 10, Qt::black, 0);
    }

    // Every kind drawn on zone contents gives the same picture whether its pixels are written directly or, on a
    // painter that does not allow it, through the painter's clip (within the zone mapping's own tolerance: mean at
    // most 1, at most 0.5 % of pixels beyond 8 levels, all on the edges of what is open).
    void zoneTransitionOnAnyPainter_data()
    {
        QTest::addColumn<QString>("kind");
        // Rows come from the table, so a newly added kind is tested without a change here.
        for (const auto &entry : transitions::choices())
            QTest::newRow(qPrintable(entry.first)) << entry.first;
    }
    void zoneTransitionOnAnyPainter()
    {
        QFETCH(QString, kind);
        Project project;
        project.width = 640;
        project.height = 360;
        project.zones = layoutPresetZones(2, 640, 360);
        for (Zone &zone : project.zones)
            zone.radius = 9;
        // Rounded corners and an ellipse give curved edges, where two ways of clipping are most
        // likely to differ.
        project.zones[0].shape = ZoneShape::Ellipse;
        zonetransitions::Sides sides{detailed(640, 360, 1), detailed(640, 360, 2), QImage(), QImage(), QImage()};
        sides.outgoingZones = mapToZones(project, sides.outgoing, 0);
        sides.incomingZones = mapToZones(project, sides.incoming, 0);
        // Zone contents of a plain white picture. zoneWipeEdge() does without them, but here each
        // kind in the table is drawn.
        sides.whiteZones = mapToZones(project, solid(640, 360, Qt::white), 0);
        for (double e : {0.3, 0.61}) {
            auto draw = [&](QImage::Format format) {
                QImage frame(640, 360, format);
                frame.fill(Qt::black);
                QPainter painter(&frame);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                zonetransitions::draw(painter, project, kind, progressFor(e), sides);
                painter.end();
                // Both results are brought to one format, so that the comparison sees colours
                // only.
                return frame.convertToFormat(QImage::Format_RGB32);
            };
            const QImage direct = draw(QImage::Format_RGB32);
            const QImage painted = draw(QImage::Format_ARGB32);
            qint64 sum = 0, beyond = 0;
            for (int y = 0; y < direct.height(); ++y) {
                for (int x = 0; x < direct.width(); ++x) {
                    const QRgb a = direct.pixel(x, y), b = painted.pixel(x, y);
                    // The largest difference among the three channels stands for the pixel.
                    const int d = std::max(
                        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                    sum += d;
                    beyond += d > 8;
                }
            }
            const qint64 pixels = qint64(direct.width()) * direct.height();
            // For 640 x 360 = 230400 pixels at most 1152 may differ by more than 8 levels. The
            // mean catches a slight shift over the whole frame, the count a few strong errors.
            QVERIFY2(
                double(sum) / pixels <= 1 && beyond <= pixels / 200,
                qPrintable(
                    QString("e %1: mean %2, %3 pixels beyond 8 levels").arg(e).arg(double(sum) / pixels).arg(beyond)));
        }
    }

    // No kind at any progress leaves a pixel of the device untouched, even with an odd or missing picture.
    void coversEveryPixel_data()
    {
        QTest::addColumn<QString>("kind");
        for (const auto &entry : transitions::choices())
            QTest::newRow(qPrintable(entry.first)) << entry.first;
    }
    void coversEveryPixel()
    {
        QFETCH(QString, kind);
        // An odd size that does not divide evenly into blocks or strips, so that rounding gaps
        // would show at the seams and at the far edges.
        const QImage from = detailed(333, 207, 1), to = detailed(333, 207, 2);
        for (double e : {0.0, 0.013, 0.3, 0.5, 0.61, 0.977, 1.0}) {
            // A picture of matching size, none at all, and one too small for the device, which
            // must still leave no gap.
            for (const QImage &source : {from, QImage(), solid(20, 20, Qt::green)}) {
                const QImage frame = blend(source, to, kind, progressFor(e));
                for (int y = 0; y < frame.height(); ++y) {
                    // Reading the row as QRgb requires the device from blend() to have 32 bits a
                    // pixel.
                    const QRgb *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
                    for (int x = 0; x < frame.width(); ++x) {
                        // Only the exact marker colour counts as untouched, so that colour must
                        // not turn up in a proper blend.
                        if (line[x] == qRgb(1, 2, 3))
                            QFAIL(qPrintable(QString("pixel (%1, %2) untouched at e = %3").arg(x).arg(y).arg(e)));
                    }
                }
            }
        }
    }
};

QTEST_MAIN(TestTransitions)
#include "tst_transitions.moc"
