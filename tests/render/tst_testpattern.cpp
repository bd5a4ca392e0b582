/*
 * Paints the LED-style test pattern for made-up projects and compares chosen pixels, or whole
 * images, with values worked out by hand. Most tests build a project with frame(), hand it to
 * pattern() with a numeric code, and probe the image that comes back. The cabinet size in the
 * project sets the grid, and the font size follows from it too, so the label tests ask
 * testPatternFont() for the same font the drawing uses. The many-cabinets test paints its own
 * image, because it also needs a scaled painter.
 */
#include "render/testpattern.h"
#include "renderfixtures.h"

#include <QFontMetrics>
#include <QtTest>

#include <cmath>

using namespace fixtures;

namespace {

// The checkerboard's two colours: with columns and rows counted from 0, a cell is red where their
// sum is even and grey where it is odd.
const QColor kCellRed(150, 18, 12);
const QColor kCellGrey(35, 35, 38);

// Goes through fromCode(), so the mapping from number to pattern is tested together with the
// drawing. The black fill shows through wherever nothing is drawn, which is how code 0 is
// recognised.
QImage pattern(const Project &project, int code)
{
    // At least 1 x 1, so that a project without a usable size still gives the painter a real
    // image: -20 x -20 becomes 1 x 1.
    QImage image = solid(qMax(1, project.width), qMax(1, project.height), Qt::black);
    QPainter painter(&image);
    drawTestPattern(painter, project, testpatterns::fromCode(code));
    return image;
}

Project frame(int w, int h, int cabinetW = 128, int cabinetH = 128)
{
    Project project;
    project.width = w;
    project.height = h;
    project.cabinetW = cabinetW;
    project.cabinetH = cabinetH;
    return project;
}

} // namespace

class TestTestPattern : public QObject
{
    Q_OBJECT

private slots:
    // 1920 x 1080 with 128-pixel cabinets: 15 columns and 9 rows, the ninth running past the bottom.
    void cabinetGrid()
    {
        const Project project = frame(1920, 1080);
        const QImage image = pattern(project, 1);
        COMPARE_PIXEL(image, 10, 10, kCellRed, 0);
        // Column 138 / 128 = 1 and row 0 add up to an odd number, hence grey.
        COMPARE_PIXEL(image, 138, 10, kCellGrey, 0);
        COMPARE_PIXEL(image, 10, 138, kCellGrey, 0);
        // 1800 / 128 = 14 and 1030 / 128 = 8 counted from 0; the sum 22 is even, hence red. The
        // ninth row starts at 1024 and has only 56 of its 128 pixels.
        COMPARE_PIXEL(image, 1800, 1030, kCellRed, 0); // row 9, column 15
        COMPARE_PIXEL(image, 1917, 1077, kCellRed, 0);
        // Cell edges: one white pixel at the top and left of every cell, the last row and column included.
        COMPARE_PIXEL(image, 128, 300, Qt::white, 0);
        COMPARE_PIXEL(image, 129, 300, kCellGrey, 0);
        COMPARE_PIXEL(image, 1792, 300, Qt::white, 0);
        COMPARE_PIXEL(image, 300, 1024, Qt::white, 0);
        COMPARE_PIXEL(image, 300, 1025, kCellRed, 0);
        // The green frame, two pixels wide, over everything.
        for (const QPoint p : {QPoint(0, 500), QPoint(1, 500), QPoint(1918, 500), QPoint(1919, 500), QPoint(700, 0),
                               QPoint(700, 1), QPoint(700, 1078), QPoint(700, 1079)})
            COMPARE_PIXEL(image, p.x(), p.y(), Qt::green, 0);
        COMPARE_PIXEL(image, 2, 100, kCellRed, 0);
    }

    // Each cell carries "H<row>-C<column>" centred in white; the top-left one is row 1, column 1.
    void cellLabels()
    {
        const Project project = frame(1920, 1080);
        const QImage image = pattern(project, 1);
        QCOMPARE(testPatternFont(project).pixelSize(), 25);
        QCOMPARE(testPatternFont(project).weight(), QFont::Bold);
        // The point is column then row from 0, the label row then column from 1: {14, 7} reads
        // H8-C15, and 14 + 7 = 21 makes it a grey cell.
        for (const auto &cell : {QPair<QPoint, QString>{{0, 0}, "H1-C1"}, {{14, 7}, "H8-C15"}, {{3, 2}, "H3-C4"}}) {
            const QPoint origin(cell.first.x() * 128, cell.first.y() * 128);
            QImage expected = solid(128, 128, (cell.first.x() + cell.first.y()) % 2 ? kCellGrey : kCellRed);
            QPainter painter(&expected);
            painter.setFont(testPatternFont(project));
            painter.setPen(Qt::white);
            painter.drawText(QRect(0, 0, 128, 128), Qt::AlignCenter, cell.second);
            painter.end();
            // In column 15 the band ends at 1792 + 125 = 1917, the last pixel before the green
            // frame.
            const QRect centre(2, 64 - 25, 124, 50); // the label's band, clear of cell lines and the frame
            QCOMPARE(image.copy(centre.translated(origin)), expected.copy(centre));
        }
    }

    // The size label: yellow on a black box 32 x 16 pixels larger than the text, centred on the frame.
    void sizeLabel()
    {
        const Project project = frame(1920, 1080);
        const QImage image = pattern(project, 1);
        const QRect text = QFontMetrics(testPatternFont(project)).boundingRect("1920 × 1080 px");
        // Integer centring as QRect counts it: the frame's last column is 1919, so its centre is
        // 959, and half of the box's width less one is taken off. Rounding in any other order
        // could move the box by a pixel and fail the exact corner probes.
        const int left = 1919 / 2 - (text.width() - 1 + 32) / 2;
        const int top = 1079 / 2 - (text.height() - 1 + 16) / 2;
        const QRect box(left, top, text.width() + 32, text.height() + 16);
        // One pixel of play, because an even width has its centre between two pixels.
        QVERIFY(qAbs(box.center().x() - 960) <= 1);
        QVERIFY(qAbs(box.center().y() - 540) <= 1);
        for (const QPoint p : {box.topLeft(), box.bottomRight(), QPoint(box.left() + 3, box.center().y())})
            COMPARE_PIXEL(image, p.x(), p.y(), Qt::black, 0);
        COMPARE_PIXEL(image, box.left() - 1, box.top() - 1, kCellRed, 30); // just outside: the grid
        // Only pure yellow counts, not the blended glyph edges. The count shows that text was
        // drawn without tying the test to the shapes of a font.
        int yellow = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                yellow += fixtures::near(image.pixel(x, y), Qt::yellow, 0);
        }
        QVERIFY2(yellow > 100, qPrintable(QString::number(yellow)));
    }

    void fontSize_data()
    {
        QTest::addColumn<int>("cabinetW");
        QTest::addColumn<int>("cabinetH");
        QTest::addColumn<int>("pixelSize");
        // The sizes in these rows equal a fifth of the cabinet's smaller side with the fraction
        // dropped: 128 / 5 = 25.6 gives 25, 54 / 5 = 10.8 gives 10.
        QTest::newRow("128 square") << 128 << 128 << 25;
        QTest::newRow("50 x 200: smaller side 50") << 50 << 200 << 10;
        QTest::newRow("54 is still small") << 54 << 300 << 10;
        QTest::newRow("55") << 55 << 300 << 11;
    }
    void fontSize()
    {
        QFETCH(int, cabinetW);
        QFETCH(int, cabinetH);
        QFETCH(int, pixelSize);
        QCOMPARE(testPatternFont(frame(1920, 1080, cabinetW, cabinetH)).pixelSize(), pixelSize);
    }

    void solidColours_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QColor>("color");
        QTest::newRow("red") << 2 << QColor(255, 0, 0);
        QTest::newRow("green") << 3 << QColor(0, 255, 0);
        QTest::newRow("blue") << 4 << QColor(0, 0, 255);
        QTest::newRow("white") << 5 << QColor(255, 255, 255);
    }
    void solidColours()
    {
        QFETCH(int, code);
        QFETCH(QColor, color);
        // The whole image is compared, so a cell line, green frame or size label left on a solid
        // colour fails too.
        QCOMPARE(pattern(frame(320, 180), code), solid(320, 180, color));
    }

    // Codes outside 1 to 5: 0 leaves the image as it was, while numbers past either end fall back
    // to the grid.
    void otherCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QColor>("topLeftCell");
        QTest::newRow("0 draws nothing") << 0 << QColor(Qt::black);
        QTest::newRow("6 is the grid") << 6 << kCellRed;
        QTest::newRow("-1 is the grid") << -1 << kCellRed;
    }
    void otherCodes()
    {
        QFETCH(int, code);
        QFETCH(QColor, topLeftCell);
        COMPARE_PIXEL(pattern(frame(640, 360), code), 10, 10, topLeftCell, 0);
    }

    // Many small cabinets: the checkerboard and its edges as defined, cell by cell, whichever way it is filled
    // (1:1 straight into the image, or through a scaled painter); labels that could not be read are left out.
    void manySmallCabinets_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("cabinet");
        QTest::addColumn<double>("scale");
        QTest::newRow("1280 x 840, 10 px: 10752 cells") << 1280 << 840 << 10 << 1.0;
        QTest::newRow("1920 x 1080, 16 px") << 1920 << 1080 << 16 << 1.0;
        // 640 x 400 becomes a 1280 x 800 image, in which each pixel of the pattern covers 2 x 2.
        QTest::newRow("scaled by 2") << 640 << 400 << 8 << 2.0;
        QTest::newRow("largest frame, 8 px: a million cells") << 8192 << 8192 << 8 << 1.0;
    }
    void manySmallCabinets()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, cabinet);
        QFETCH(double, scale);
        const Project project = frame(w, h, cabinet, cabinet);
        QImage image = solid(qRound(w * scale), qRound(h * scale), Qt::black);
        {
            // The painter lives in its own block so that it has finished before the image is read.
            QPainter painter(&image);
            painter.scale(scale, scale);
            drawTestPattern(painter, project, TestPattern::Grid);
        }
        // Away from the green frame and the size label in the middle.
        const int step = std::max(1, w / 300);
        // About 300 samples across whatever the width: 8192 gives a step of 27, which shares no
        // factor with the 8-pixel cabinets and so meets every offset within a cell.
        for (int y = 2; y < h - 2; y += step) {
            for (int x = 2; x < w - 2; x += step) {
                // Leaves out 200 pixels to each side of the middle and 40 above and below, room
                // for the size label.
                if (std::abs(x - w / 2) < 200 && std::abs(y - h / 2) < 40)
                    continue;
                // The white line wins over the cell's colour, so it is decided first.
                const bool edge = x % cabinet == 0 || y % cabinet == 0;
                const QColor cell = (x / cabinet + y / cabinet) % 2 == 0 ? kCellRed : kCellGrey;
                const QPoint at(int(x * scale), int(y * scale));
                // Exact match: a label drawn in one of these cells would show up here as a wrong
                // pixel. The first mismatch ends the test and names its place and colour.
                if (image.pixel(at) != (edge ? QColor(Qt::white) : cell).rgb())
                    QFAIL(qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(QColor(image.pixel(at)).name())));
            }
        }
    }

    // Degenerate frames and cabinets draw what they can and return.
    void degenerate_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("cabinet");
        QTest::newRow("one pixel") << 1 << 1 << 128;
        QTest::newRow("no width") << 0 << 100 << 128;
        QTest::newRow("negative") << -20 << -20 << 128;
        QTest::newRow("zero cabinets") << 300 << 200 << 0;
        QTest::newRow("negative cabinets") << 300 << 200 << -64;
    }
    void degenerate()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, cabinet);
        // pattern() supplies an image of at least 1 x 1 in each row, so the point here is that
        // drawing returns.
        const QImage image = pattern(frame(w, h, cabinet, cabinet), 1);
        QVERIFY(!image.isNull());
    }
};

// Text drawing and font metrics need a GUI application object, which this macro creates.
QTEST_MAIN(TestTestPattern)
#include "tst_testpattern.moc"
