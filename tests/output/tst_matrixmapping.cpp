/*
 * Checks the functions that turn a picture into the bytes sent down an LED chain. sample cuts the
 * frame, or one zone of it, down to a grid-sized image; pack then writes such an image in the
 * order ledIndex gives, applying brightness, gamma and colour order. wiringCheckBuffer needs no
 * image and produces a moving test pattern, and statusText words the size and power figures.
 * QtTest runs each test once per row of the like-named _data method. The tests share no state:
 * each builds its own config from the helpers below, and several lean on the MatrixConfig and
 * Project defaults.
 */
#include "output/matrixmapping.h"

#include <QSet>
#include <QtTest>

namespace {

// Sets the geometry only. Brightness, gamma, colour order and zone keep the MatrixConfig defaults,
// which the wiring check tests and grbRedAtDefaultCurve depend on.
MatrixConfig grid(int w, int h, StartCorner corner = StartCorner::TopLeft, bool vertical = false,
                  bool serpentine = true)
{
    MatrixConfig c;
    c.width = w;
    c.height = h;
    c.corner = corner;
    c.vertical = vertical;
    c.serpentine = serpentine;
    return c;
}

// Brightness 100 and gamma 1 pass values through, so bytes can be traced back to pixels.
MatrixConfig linear(MatrixConfig c, const QString &order = QStringLiteral("RGB"))
{
    // c is a copy, so the caller's config keeps its own curve and order.
    c.brightness = 100;
    c.gamma = 1.0;
    c.order = order;
    return c;
}

// k counts LEDs, not bytes: LED 4 is bytes 12 to 14. Past the end mid() returns fewer than three
// bytes, so a comparison with bytes() fails instead of reading outside the buffer.
QByteArray led(const QByteArray &buffer, int k)
{
    return buffer.mid(3 * k, 3);
}

QByteArray bytes(int a, int b, int c)
{
    // The casts are needed because values above 127 may not narrow to char inside braces. The
    // explicit length on the next line keeps zero bytes, which would otherwise end the array
    // early.
    const char raw[3] = {char(a), char(b), char(c)};
    return QByteArray(raw, 3);
}

// A frame whose left half is red and right half blue.
QImage halves(int w, int h)
{
    // A new QImage has undefined pixels, so the blue fill has to come before the red half is drawn
    // over it.
    QImage f(w, h, QImage::Format_RGB32);
    f.fill(Qt::blue);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            f.setPixel(x, y, qRgb(255, 0, 0));
    return f;
}

Zone zone(const QString &id, const QRectF &rect)
{
    Zone z;
    z.id = id;
    z.rect = rect;
    return z;
}

} // namespace

class TestMatrixMapping : public QObject
{
    Q_OBJECT

    // Every combination of start corner, direction and serpentine.
    static void addLayoutRows()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("serpentine");
        // Gives 4 * 2 * 2 = 16 rows. The corner travels as an int that the tests cast back to
        // StartCorner, so they depend on the enum values: 1 and 3 are the right-hand corners, 2
        // and 3 the bottom ones.
        for (int corner = 0; corner < 4; ++corner)
            for (bool vertical : {false, true})
                for (bool serpentine : {false, true})
                    QTest::addRow("corner %d %s %s", corner, vertical ? "columns" : "rows",
                                  serpentine ? "serpentine" : "straight")
                        << corner << vertical << serpentine;
    }

private slots:
    // --- Chain order
    void ledIndex_data()
    {
        QTest::addColumn<MatrixConfig>("config");
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<int>("index");
        const MatrixConfig rows = grid(4, 3);
        QTest::newRow("rows serp (0,0)") << rows << QPoint(0, 0) << 0;
        QTest::newRow("rows serp (3,0)") << rows << QPoint(3, 0) << 3;
        // Row 0 takes LEDs 0 to 3 from left to right. Row 1 then starts below its end, at x = 3,
        // so (3,1) is 4 and (0,1) is 4 + 3 = 7.
        QTest::newRow("rows serp (3,1) turns back") << rows << QPoint(3, 1) << 4;
        QTest::newRow("rows serp (0,1)") << rows << QPoint(0, 1) << 7;
        QTest::newRow("rows serp (0,2)") << rows << QPoint(0, 2) << 8;
        QTest::newRow("rows straight (0,1)") << grid(4, 3, StartCorner::TopLeft, false, false) << QPoint(0, 1) << 4;
        // The first line is the bottom row running left, so (0,2) is LED 3 and the row above
        // starts right over it with 4.
        const MatrixConfig br = grid(4, 3, StartCorner::BottomRight);
        QTest::newRow("bottom-right (3,2)") << br << QPoint(3, 2) << 0;
        QTest::newRow("bottom-right (0,2)") << br << QPoint(0, 2) << 3;
        QTest::newRow("bottom-right (0,1)") << br << QPoint(0, 1) << 4;
        const MatrixConfig tr = grid(4, 3, StartCorner::TopRight);
        QTest::newRow("top-right (3,0)") << tr << QPoint(3, 0) << 0;
        QTest::newRow("top-right (0,1)") << tr << QPoint(0, 1) << 4;
        // Straight rows counted from the bottom: the top row is the third line, so its first cell
        // is 2 * 4 = 8.
        QTest::newRow("bottom-left straight (0,0)")
            << grid(4, 3, StartCorner::BottomLeft, false, false) << QPoint(0, 0) << 8;
        // With columns the line length is the height, 3. Column 1 runs upwards, so (1,2) is 3 and
        // (1,0) is 5.
        const MatrixConfig cols = grid(4, 3, StartCorner::TopLeft, true);
        QTest::newRow("columns serp (0,1)") << cols << QPoint(0, 1) << 1;
        QTest::newRow("columns serp (1,0)") << cols << QPoint(1, 0) << 5;
        QTest::newRow("columns serp (1,2)") << cols << QPoint(1, 2) << 3;
        QTest::newRow("columns straight (1,0)") << grid(4, 3, StartCorner::TopLeft, true, false) << QPoint(1, 0) << 3;
        // Column 3 climbs from the bottom and ends at (3,0) as LED 2; column 2 then runs down from
        // (2,0), LED 3.
        const MatrixConfig colsBr = grid(4, 3, StartCorner::BottomRight, true);
        QTest::newRow("columns bottom-right (3,0)") << colsBr << QPoint(3, 0) << 2;
        QTest::newRow("columns bottom-right (2,0)") << colsBr << QPoint(2, 0) << 3;
    }
    void ledIndex()
    {
        QFETCH(MatrixConfig, config);
        QFETCH(QPoint, cell);
        QFETCH(int, index);
        QCOMPARE(matrix::ledIndex(cell.x(), cell.y(), config), index);
    }

    // Whatever the layout, the chain visits every cell once, starts at the named corner and (serpentine)
    // only ever steps to a neighbouring cell, as a physical strip does.
    void chainIsAWalkOverTheGrid_data() { addLayoutRows(); }
    void chainIsAWalkOverTheGrid()
    {
        QFETCH(int, corner);
        QFETCH(bool, vertical);
        QFETCH(bool, serpentine);
        // Besides ordinary grids this takes a single cell, a single row and a single column, where
        // a line or the number of lines shrinks to one.
        for (const QSize size : {QSize(4, 3), QSize(1, 1), QSize(5, 1), QSize(1, 5), QSize(7, 6)}) {
            const MatrixConfig c = grid(size.width(), size.height(), StartCorner(corner), vertical, serpentine);
            const int n = size.width() * size.height();
            // (-1, -1) marks an LED that no cell has claimed yet. The n cells must give n
            // different indexes between 0 and n - 1, so after the loops no gap can be left and no
            // extra pass is needed.
            QList<QPoint> cellAt(n, QPoint(-1, -1));
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const int k = matrix::ledIndex(x, y, c);
                    // Must come before the lookup below, since an index outside the list may not
                    // be used on it. A failed QVERIFY2 leaves the test function at once.
                    QVERIFY2(k >= 0 && k < n, qPrintable(QString("index %1 for a %2-LED grid").arg(k).arg(n)));
                    QCOMPARE(cellAt[k], QPoint(-1, -1)); // no LED shared by two cells
                    cellAt[k] = QPoint(x, y);
                }
            }
            const QPoint first((corner == 1 || corner == 3) ? size.width() - 1 : 0,
                               (corner == 2 || corner == 3) ? size.height() - 1 : 0);
            QCOMPARE(cellAt[0], first);
            // A line is a row, or a column when vertical. For 4 x 3 straight rows, k = 4 and k = 8
            // are the line starts that the neighbour check skips.
            const int lineLength = vertical ? size.height() : size.width();
            for (int k = 1; k < n; ++k) {
                if (!serpentine && k % lineLength == 0)
                    continue; // a straight chain jumps back at each line start
                // A Manhattan distance of 1 rules out diagonal steps as well as jumps.
                QCOMPARE((cellAt[k] - cellAt[k - 1]).manhattanLength(), 1);
            }
        }
    }

    // Each pixel's bytes land at the LED that ledIndex names, for every layout and line length.
    void packFollowsTheChain_data() { addLayoutRows(); }
    void packFollowsTheChain()
    {
        QFETCH(int, corner);
        QFETCH(bool, vertical);
        QFETCH(bool, serpentine);
        for (const QSize size : {QSize(5, 3), QSize(1, 1), QSize(6, 1), QSize(1, 4), QSize(256, 2)}) {
            QImage img(size, QImage::Format_RGB32);
            // Each pixel's colour spells out its own position, so any misplaced LED shows up. Blue
            // would carry the high part of x, but stays 0 here because x ends at 255.
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    img.setPixel(x, y, qRgb(x & 0xff, y, x >> 8));
            // The linear curve is required here; any other would change the bytes that encode the
            // position.
            const MatrixConfig c = linear(grid(size.width(), size.height(), StartCorner(corner), vertical, serpentine));
            const QByteArray b = matrix::pack(img, c);
            // Three bytes per LED with no padding between rows: 5 x 3 gives 45.
            QCOMPARE(b.size(), size.width() * size.height() * 3);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    QCOMPARE(led(b, matrix::ledIndex(x, y, c)), bytes(x & 0xff, y, x >> 8));
        }
    }

    // --- Packing: curve, colour order, placement
    void curve_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::addColumn<double>("gamma");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        // The expected values follow 255 * (in / 255)^gamma * brightness / 100, with halves
        // rounded up: full white at 30 % is 76.5 and gives 77. Gamma applies to the input before
        // brightness scales it; the other way round this row would give about 18. For 128 the
        // formula yields about 16.8, hence 17.
        QTest::newRow("30% g2.2 full, 76.5 rounds up") << 30 << 2.2 << 255 << 77;
        QTest::newRow("30% g2.2 mid") << 30 << 2.2 << 128 << 17;
        QTest::newRow("30% g2.2 lowest step") << 30 << 2.2 << 1 << 0;
        QTest::newRow("30% g2.2 black") << 30 << 2.2 << 0 << 0;
        QTest::newRow("50% g1 full, 127.5 rounds up") << 50 << 1.0 << 255 << 128;
        QTest::newRow("100% g3 mid") << 100 << 3.0 << 128 << 32;
        QTest::newRow("100% g1 mid") << 100 << 1.0 << 128 << 128;
        QTest::newRow("0% full") << 0 << 2.2 << 255 << 0;
        QTest::newRow("0% g1 full") << 0 << 1.0 << 255 << 0;
    }
    void curve()
    {
        QFETCH(int, brightness);
        QFETCH(double, gamma);
        QFETCH(int, in);
        QFETCH(int, out);
        // With one LED and equal channels, neither placement nor colour order can influence the
        // result, which leaves the curve alone.
        MatrixConfig c = grid(1, 1);
        c.brightness = brightness;
        c.gamma = gamma;
        c.order = "RGB";
        QImage px(1, 1, QImage::Format_RGB32);
        px.setPixel(0, 0, qRgb(in, in, in));
        QCOMPARE(matrix::pack(px, c), bytes(out, out, out));
    }

    void fullBrightnessLinearIsIdentity()
    {
        // Red and green each run through all 256 values in opposite directions, so swapped
        // channels or a single wrong curve entry would be noticed.
        QImage ramp(256, 1, QImage::Format_RGB32);
        for (int v = 0; v < 256; ++v)
            ramp.setPixel(v, 0, qRgb(v, 255 - v, v / 2));
        // A straight row from the top left makes LED v the same as pixel v.
        const QByteArray b = matrix::pack(ramp, linear(grid(256, 1, StartCorner::TopLeft, false, false)));
        for (int v = 0; v < 256; ++v)
            QCOMPARE(led(b, v), bytes(v, 255 - v, v / 2));
    }

    void colourOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QByteArray>("expected"); // for the pixel (10, 20, 30)
        QTest::newRow("RGB") << "RGB" << bytes(10, 20, 30);
        QTest::newRow("GRB") << "GRB" << bytes(20, 10, 30);
        QTest::newRow("BGR") << "BGR" << bytes(30, 20, 10);
        QTest::newRow("RBG") << "RBG" << bytes(10, 30, 20);
        QTest::newRow("GBR") << "GBR" << bytes(20, 30, 10);
        QTest::newRow("BRG") << "BRG" << bytes(30, 10, 20);
        // From here the rows fix what happens to unusual orders. Each of the first three letters
        // picks one channel: R is red, G is green and anything else is blue, while a missing
        // letter counts as red. "GB" therefore gives 20, 30 and then 10. Every LED still gets
        // three bytes, whatever the text holds.
        QTest::newRow("lower case letters are blue") << "rgb" << bytes(30, 30, 30);
        QTest::newRow("unknown letters are blue") << "XYZ" << bytes(30, 30, 30);
        QTest::newRow("missing letter is red") << "GB" << bytes(20, 30, 10);
        QTest::newRow("empty order is all red") << "" << bytes(10, 10, 10);
        QTest::newRow("letters past three unused") << "GRBW" << bytes(20, 10, 30);
        QTest::newRow("repeated letter") << "GGR" << bytes(20, 20, 10);
    }
    void colourOrder()
    {
        QFETCH(QString, order);
        QFETCH(QByteArray, expected);
        QImage px(1, 1, QImage::Format_RGB32);
        px.setPixel(0, 0, qRgb(10, 20, 30));
        QCOMPARE(matrix::pack(px, linear(grid(1, 1), order)), expected);
    }

    void grbRedAtDefaultCurve()
    {
        // Brightness and gamma are left alone on purpose of the check: 255 at 30 % is 76.5,
        // rounded to 77, and lands in the second byte because green goes first. A changed default
        // would fail here.
        MatrixConfig c = grid(1, 1);
        c.order = "GRB"; // brightness 30, gamma 2.2 are the defaults
        QImage px(1, 1, QImage::Format_RGB32);
        px.setPixel(0, 0, qRgb(255, 0, 0));
        QCOMPARE(matrix::pack(px, c), bytes(0, 77, 0));
    }

    void pixelsLandAtTheirChainPosition()
    {
        // The constant blue of 100 tells a written LED from one left at zero, even for pixel
        // (0,0).
        QImage img(4, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                img.setPixel(x, y, qRgb(x, y, 100));
        const QByteArray b = matrix::pack(img, linear(grid(4, 3)));
        QCOMPARE(b.size(), 36);
        QCOMPARE(led(b, 3), bytes(3, 0, 100));
        QCOMPARE(led(b, 4), bytes(3, 1, 100)); // row 1 runs back
        QCOMPARE(led(b, 7), bytes(0, 1, 100));
        QCOMPARE(led(b, 8), bytes(0, 2, 100));
        // From the bottom right the first row runs left, so LED 0 shows (3,2) and LED 3 shows
        // (0,2).
        const QByteArray corner = matrix::pack(img, linear(grid(4, 3, StartCorner::BottomRight)));
        QCOMPARE(led(corner, 0), bytes(3, 2, 100));
        QCOMPARE(led(corner, 3), bytes(0, 2, 100));
    }

    void bufferAlwaysCoversTheGrid()
    {
        QImage small(2, 1, QImage::Format_RGB32);
        small.fill(Qt::white);
        // The image is smaller than the grid: only LEDs 0 and 1 have a pixel, and the other four
        // must be black. fromHex skips the spaces, which merely separate the LEDs.
        const QByteArray b = matrix::pack(small, linear(grid(3, 2, StartCorner::TopLeft, false, false)));
        QCOMPARE(b, QByteArray::fromHex("ffffff ffffff 000000 000000 000000 000000"));
        // No image at all still gives a full buffer of 32 * 16 * 3 = 1536 zero bytes.
        QCOMPARE(matrix::pack(QImage(), grid(32, 16)), QByteArray(32 * 16 * 3, '\0'));
        QImage white(256, 256, QImage::Format_RGB32);
        white.fill(Qt::white);
        MatrixConfig dark = grid(256, 256);
        dark.brightness = 0;
        QCOMPARE(matrix::pack(white, dark), QByteArray(256 * 256 * 3, '\0'));
    }

    // --- Sampling
    void sampleWholeFrame()
    {
        Project p;
        p.controllers[0] = grid(2, 1);
        // Each of the two LEDs covers a 320 x 360 area of a single colour, so exact values can be
        // expected from the scaling.
        const QImage s = matrix::sample(halves(640, 360), p, p.controllers[0]);
        QCOMPARE(s.size(), QSize(2, 1));
        QCOMPARE(s.format(), QImage::Format_RGB32);
        QCOMPARE(s.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(s.pixel(1, 0), qRgb(0, 0, 255));
        // A null frame gives a null image, not a black one; pack turns that into a black buffer,
        // as bufferAlwaysCoversTheGrid checks.
        QVERIFY(matrix::sample(QImage(), p, p.controllers[0]).isNull());
    }

    void sampleZone_data()
    {
        QTest::addColumn<QList<Zone>>("zones");
        QTest::addColumn<QString>("zoneId");
        QTest::addColumn<QRgb>("left");  // first LED column
        QTest::addColumn<QRgb>("right"); // last LED column
        const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
        // Output coordinates: the project is 1920 × 1080, the frame only 640 × 360.
        const Zone rightHalf = zone("z", QRectF(960, 0, 960, 1080));
        const Zone leftHalf = zone("z", QRectF(0, 0, 960, 1080));
        // The scale is 640 / 1920 = 1/3, so x = 960 becomes frame column 320 and the zone takes in
        // just the blue half. Unscaled, it would lie wholly outside the frame.
        QTest::newRow("zone at render scale") << QList<Zone>{rightHalf} << "z" << blue << blue;
        QTest::newRow("unknown zone: whole frame") << QList<Zone>{rightHalf} << "other" << red << blue;
        QTest::newRow("empty id: whole frame") << QList<Zone>{zone("", QRectF(960, 0, 960, 1080))} << "" << red << blue;
        QTest::newRow("id matched exactly") << QList<Zone>{rightHalf} << "Z" << red << blue;
        // Both zones share an id; the later one covers the red half, so taking the first match
        // would give blue.
        QTest::newRow("last match wins") << QList<Zone>{rightHalf, leftHalf} << "z" << red << red;
        // x = 1440 becomes 480 and the width 320, so the cut spans columns 480 to 799 while the
        // frame ends at 639. Each of the four LED columns covers 80 pixels: two are blue and two
        // are black.
        QTest::newRow("outside the frame is black")
            << QList<Zone>{zone("z", QRectF(1440, 0, 960, 1080))} << "z" << blue << qRgb(0, 0, 0);
    }
    void sampleZone()
    {
        QFETCH(QList<Zone>, zones);
        QFETCH(QString, zoneId);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        Project p;
        p.zones = zones;
        p.controllers[0] = grid(4, 2);
        p.controllers[0].zone = zoneId;
        const QImage s = matrix::sample(halves(640, 360), p, p.controllers[0]);
        QCOMPARE(s.size(), QSize(4, 2));
        QCOMPARE(s.pixel(0, 1), left);
        QCOMPARE(s.pixel(3, 1), right);
    }

    // The zone is cut at whole pixels like QRectF::toRect, halves away from zero. The grid is as wide as the
    // cut, so the sample shows exactly which frame columns were taken (-1: black, outside the frame).
    void sampleZoneRounding_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("w");
        QTest::addColumn<QList<int>>("columns");
        // The left edge rounds first, and the width then absorbs half the distance it moved: 1.5
        // goes to 2, and 3.4 - 0.25 = 3.15 gives 3 columns.
        QTest::newRow("x 1.5 w 3.4") << 1.5 << 3.4 << QList<int>{2, 3, 4};
        QTest::newRow("x 2.5 rounds up") << 2.5 << 3.0 << QList<int>{3, 4, 5};
        QTest::newRow("w 2.5 rounds up") << 1.0 << 2.5 << QList<int>{1, 2, 3};
        // x moves down by 0.4, so the width becomes 2.4 + 0.2 = 2.6 and rounds to 3. Rounding the
        // width by itself would give 2.
        QTest::newRow("x 0.4 rounds down, width grows") << 0.4 << 2.4 << QList<int>{0, 1, 2};
        // x moves up by 0.4, so the width becomes 2.6 - 0.2 = 2.4 and rounds to 2, where rounding
        // it by itself would give 3.
        QTest::newRow("x 1.6 rounds up, width shrinks") << 1.6 << 2.6 << QList<int>{2, 3};
        // The cut starts at -2, so two columns lie left of the frame and the third shows column 0.
        // Rounding halves upwards would start it at -1.
        QTest::newRow("x -1.5 rounds away from zero") << -1.5 << 3.0 << QList<int>{-1, -1, 0};
        QTest::newRow("x -2.5 rounds away from zero") << -2.5 << 5.0 << QList<int>{-1, -1, -1, 0, 1};
        // The cut covers columns 8 to 11, but the frame ends at 9.
        QTest::newRow("past the right edge") << 8.0 << 4.0 << QList<int>{8, 9, -1, -1};
    }
    void sampleZoneRounding()
    {
        QFETCH(double, x);
        QFETCH(double, w);
        QFETCH(QList<int>, columns);
        // Red runs from 10 to 190 in steps of 20, so each frame column is recognisable and none
        // can be mistaken for the black outside.
        QImage frame(10, 1, QImage::Format_RGB32);
        for (int c = 0; c < 10; ++c)
            frame.setPixel(c, 0, qRgb(10 + 20 * c, 0, 0));
        Project p;
        // The project has the size of the frame, so the zone isn't scaled and its fractions reach
        // the rounding unchanged.
        p.width = 10;
        p.height = 1;
        p.zones = {zone("z", QRectF(x, 0, w, 1))};
        p.controllers[0] = grid(int(columns.size()), 1);
        p.controllers[0].zone = "z";
        const QImage s = matrix::sample(frame, p, p.controllers[0]);
        QCOMPARE(s.size(), QSize(int(columns.size()), 1));
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(s.pixel(i, 0), columns[i] < 0 ? qRgb(0, 0, 0) : qRgb(10 + 20 * columns[i], 0, 0));
    }

    void sampleEmptyZoneIsBlack()
    {
        Project p;
        // The id matches, so the zero width must not fall back to the whole frame. The frame is
        // white to make such a fallback visible, and the result still has the size of the grid.
        p.zones = {zone("z", QRectF(100, 100, 0, 500))};
        p.controllers[0] = grid(3, 2);
        p.controllers[0].zone = "z";
        QImage white(640, 360, QImage::Format_RGB32);
        white.fill(Qt::white);
        const QImage s = matrix::sample(white, p, p.controllers[0]);
        QCOMPARE(s.size(), QSize(3, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                QCOMPARE(s.pixel(x, y), qRgb(0, 0, 0));
    }

    // --- Wiring check
    void wiringCheckFrames_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("dot"); // the white LED, -1 when the dot sits on LED 0 under the red
        QTest::newRow("first frame: red only") << 0 << -1;
        QTest::newRow("frame 2 still on LED 0") << 2 << -1;
        QTest::newRow("frame 3 moves to LED 1") << 3 << 1;
        QTest::newRow("frame 5 still LED 1") << 5 << 1;
        QTest::newRow("frame 6 LED 2") << 6 << 2;
        // The dot stays three frames on each LED, so it sits at frame / 3 % 512: frame 1533 is LED
        // 511, and frame 1536 wraps to LED 0.
        QTest::newRow("last LED") << 3 * 511 << 511;
        QTest::newRow("after 3 x 512 frames back at LED 0") << 3 * 512 << -1;
        QTest::newRow("then LED 1 again") << 3 * 513 << 1;
    }
    void wiringCheckFrames()
    {
        QFETCH(int, frame);
        QFETCH(int, dot);
        // Here 76.5 loses its fraction, whereas pack rounds it up to 77, so the two levels must
        // not be expected to match.
        const QByteArray b = matrix::wiringCheckBuffer(grid(32, 16), frame); // brightness 30 gives 76
        QByteArray expected(32 * 16 * 3, '\0');
        expected[0] = char(76);
        // LED 0 keeps its red marker even when the dot reaches it, so only dots above 0 change the
        // expected buffer.
        if (dot > 0)
            expected.replace(3 * dot, 3, bytes(76, 76, 76));
        QCOMPARE(b, expected);
    }

    void wiringCheckSweepsTheWholeChain()
    {
        const MatrixConfig c = grid(32, 16);
        QSet<int> visited;
        // The upper bound is included so that the frame where the dot wraps is checked as well.
        for (int frame = 0; frame <= 3 * 512; ++frame) {
            const QByteArray b = matrix::wiringCheckBuffer(c, frame);
            QCOMPARE(led(b, 0), bytes(76, 0, 0));
            int lit = 0;
            for (int k = 1; k < 512; ++k) {
                if (led(b, k) != bytes(0, 0, 0)) {
                    QCOMPARE(led(b, k), bytes(76, 76, 76));
                    QCOMPARE(k, frame / 3 % 512);
                    visited.insert(k);
                    ++lit;
                }
            }
            // Not exactly one, because no other LED is lit while the dot is on LED 0.
            QVERIFY(lit <= 1);
        }
        // LEDs 1 to 511 each had their turn; LED 0 isn't scanned by the inner loop.
        QCOMPARE(visited.size(), 511);
    }

    void wiringCheckIgnoresLayoutAndCurve()
    {
        // Differs from the plain grid in corner, direction, serpentine and gamma. The pattern
        // counts along the chain, so none of these settings may move or dim the dot.
        MatrixConfig other = grid(32, 16, StartCorner::BottomRight, true, false);
        other.gamma = 3.0;
        for (int frame : {0, 4, 100, 1000})
            QCOMPARE(matrix::wiringCheckBuffer(other, frame), matrix::wiringCheckBuffer(grid(32, 16), frame));
    }

    void wiringCheckRedByte_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("expected"); // whole buffer on the first frame at 100 %
        QTest::newRow("RGB") << "RGB" << QSize(2, 1) << QByteArray::fromHex("ff0000000000");
        QTest::newRow("GRB") << "GRB" << QSize(2, 1) << QByteArray::fromHex("00ff00000000");
        QTest::newRow("BGR") << "BGR" << QSize(2, 1) << QByteArray::fromHex("0000ff000000");
        // Without a capital R the marker falls back to the first byte, as it does when R comes
        // after the third letter.
        QTest::newRow("no R at all") << "gbr" << QSize(2, 1) << QByteArray::fromHex("ff0000000000");
        // A hand-edited order with R past the third letter must not light the next LED ...
        QTest::newRow("R fourth, two LEDs") << "BGGR" << QSize(2, 1) << QByteArray::fromHex("ff0000000000");
        // ... nor write past the end of a one-LED buffer.
        QTest::newRow("R fourth, one LED") << "GGGR" << QSize(1, 1) << QByteArray::fromHex("ff0000");
        QTest::newRow("R fifth, one LED") << "GBGBR" << QSize(1, 1) << QByteArray::fromHex("ff0000");
    }
    void wiringCheckRedByte()
    {
        QFETCH(QString, order);
        QFETCH(QSize, size);
        QFETCH(QByteArray, expected);
        MatrixConfig c = grid(size.width(), size.height());
        c.order = order;
        // At 100 % the marker is a full ff, and frame 0 keeps the dot on LED 0, so a second LED
        // must stay dark.
        c.brightness = 100;
        QCOMPARE(matrix::wiringCheckBuffer(c, 0), expected);
    }

    void wiringCheckBrightness()
    {
        MatrixConfig c = grid(4, 1);
        c.brightness = 0;
        // Frame 3 puts the dot on LED 1. At brightness 0 both the marker and the dot go dark, but
        // the buffer keeps its 4 * 3 = 12 bytes.
        QCOMPARE(matrix::wiringCheckBuffer(c, 3), QByteArray(12, '\0'));
        c.brightness = 100;
        QCOMPARE(matrix::wiringCheckBuffer(c, 3), QByteArray::fromHex("ff0000 ffffff 000000 000000"));
    }

    // --- Status line
    void statusText_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QString>("figures"); // LEDs, universes, amperes
        // The figures assume 170 whole LEDs per universe and 0.06 A per LED at full brightness.
        // Here 512 / 170 rounds up to 4 universes, and 512 * 0.06 * 0.3 = 9.216 is shown as 9.2.
        QTest::newRow("32x16 at 30%") << QSize(32, 16) << 30 << "512|4|9.2";
        QTest::newRow("170 LEDs fill one universe") << QSize(170, 1) << 100 << "170|1|10.2";
        QTest::newRow("171 LEDs need two") << QSize(171, 1) << 100 << "171|2|10.3";
        QTest::newRow("1x1 dark") << QSize(1, 1) << 0 << "1|1|0.0";
        // 65536 / 170 rounds up to 386. Filling all 512 channels and splitting LEDs between
        // universes would need only 384.
        QTest::newRow("largest grid") << QSize(256, 256) << 100 << "65536|386|3932.2";
    }
    void statusText()
    {
        QFETCH(QSize, size);
        QFETCH(int, brightness);
        QFETCH(QString, figures);
        const QStringList f = figures.split('|');
        // The whole sentence is compared, so a change of wording in statusText has to be made here
        // too.
        const QString expected = QString("%1 bóng • %2 universe • nguồn 5V cần tới khoảng %3 A ở độ sáng này "
                                         "(loại WS2812)")
                                     .arg(f[0], f[1], f[2]);
        QCOMPARE(matrix::statusText(size.width(), size.height(), brightness), expected);
    }
};

// No application object is created: the tests work on images in memory and need neither a window
// nor an event loop.
QTEST_APPLESS_MAIN(TestMatrixMapping)
#include "tst_matrixmapping.moc"
