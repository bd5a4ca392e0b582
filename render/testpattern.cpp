#include "render/testpattern.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "render/tables.h"

#include <QFontMetrics>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QColor kCellRed(150, 18, 12);
const QColor kCellGrey(35, 35, 38);

// Loading keeps cabinets at the minimum or more; a record built in memory with less must not make the walk
// endless.
int cabinetSide(int side)
{
    return std::max(limits::kCabinetMinPx, side);
}

// Below this many device pixels a label cannot be read; a million unreadable labels would take many seconds.
constexpr double kMinLabelPixels = 6;
// Beyond this many cells the checkerboard is filled from one tile instead of cell by cell.
constexpr qint64 kCellsDrawnOneByOne = 4096;

// Two cells by two, each with its white top and left edge: the period of the grid.
QImage gridTile(int cw, int ch)
{
    QImage tile(2 * cw, 2 * ch, QImage::Format_RGB32);
    QPainter p(&tile);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            p.fillRect(QRect(c * cw, r * ch, cw, ch), (r + c) % 2 == 0 ? kCellRed : kCellGrey);
            p.fillRect(QRect(c * cw, r * ch, cw, 1), Qt::white);
            p.fillRect(QRect(c * cw, r * ch, 1, ch), Qt::white);
        }
    }
    return tile;
}

// The checkerboard written straight into the image when the painter draws 1:1 onto it: the first two rows of cells
// pixel by pixel, every later line copied from the line one period above. The same pixels as filling cell by
// cell, at the speed of copying the frame.
bool fillGridDirectly(QPainter &painter, int W, int H, int cw, int ch)
{
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.worldTransform().isIdentity() ||
        painter.hasClipping() || painter.opacity() != 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    QImage &image = *static_cast<QImage *>(device);
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int w = std::min(W, image.width());
    const int h = std::min(H, image.height());
    uchar *bits = const_cast<uchar *>(image.constBits()); // as the painter does: no detach while it paints
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(bits + y * stride);
        if (y >= 2 * ch) {
            std::memcpy(line, bits + (y - 2 * ch) * stride, size_t(w) * 4);
            continue;
        }
        const int row = y / ch;
        for (int x = 0; x < w; ++x) {
            const bool edge = y % ch == 0 || x % cw == 0;
            line[x] = edge ? 0xffffffff : ((row + x / cw) % 2 == 0 ? kCellRed : kCellGrey).rgb();
        }
    }
    return true;
}

void drawGrid(QPainter &painter, const Project &project)
{
    painter.save();
    painter.setFont(testPatternFont(project));
    const int W = project.width;
    const int H = project.height;
    const int cw = cabinetSide(project.cabinetW);
    const int ch = cabinetSide(project.cabinetH);
    const QString cellLabel = i18n::tr("H%1-C%2");
    if (W >= 1 && H >= 1) {
        const qint64 rows = (H + qint64(ch) - 1) / ch;
        const qint64 columns = (W + qint64(cw) - 1) / cw;
        // Labels are drawn where they can be read: large enough on the device, and the widest fitting its cell.
        const QFontMetrics metrics(painter.font());
        const QRect widest = metrics.boundingRect(cellLabel.arg(rows).arg(columns));
        const double deviceScale = std::abs(painter.worldTransform().m22());
        const bool labels = deviceScale * painter.font().pixelSize() >= kMinLabelPixels && widest.width() <= cw &&
                            widest.height() <= ch;
        const bool tiled = rows * columns > kCellsDrawnOneByOne;
        if (tiled && !fillGridDirectly(painter, W, H, cw, ch))
            painter.fillRect(QRect(0, 0, W, H), QBrush(gridTile(cw, ch)));
        int r = 0;
        for (qint64 y = 0; y < H && (labels || !tiled); y += ch, ++r) {
            int c = 0;
            for (qint64 x = 0; x < W; x += cw, ++c) {
                const QRect cell(int(x), int(y), cw, ch);
                if (!tiled)
                    painter.fillRect(cell, (r + c) % 2 == 0 ? kCellRed : kCellGrey);
                if (labels) {
                    painter.setPen(Qt::white);
                    painter.drawText(cell, Qt::AlignCenter, cellLabel.arg(r + 1).arg(c + 1));
                }
                if (!tiled) {
                    painter.fillRect(QRect(int(x), int(y), cw, 1), Qt::white);
                    painter.fillRect(QRect(int(x), int(y), 1, ch), Qt::white);
                }
            }
        }
    }
    painter.fillRect(QRect(0, 0, W, 2), Qt::green);
    painter.fillRect(QRect(0, H - 2, W, 2), Qt::green);
    painter.fillRect(QRect(0, 0, 2, H), Qt::green);
    painter.fillRect(QRect(W - 2, 0, 2, H), Qt::green);

    const QString label = QStringLiteral("%1 × %2 px").arg(W).arg(H);
    const QRect text = QFontMetrics(painter.font()).boundingRect(label);
    const int left = (W - 1) / 2 - (text.width() - 1 + 32) / 2;
    const int top = (H - 1) / 2 - (text.height() - 1 + 16) / 2;
    const QRect box(left, top, text.width() + 32, text.height() + 16);
    painter.fillRect(box, Qt::black);
    painter.setPen(Qt::yellow);
    painter.drawText(box, Qt::AlignCenter, label);
    painter.restore();
}

} // namespace

QFont testPatternFont(const Project &project)
{
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Bold);
    const int side = std::min(cabinetSide(project.cabinetW), cabinetSide(project.cabinetH));
    font.setPixelSize(side <= 54 ? 10 : side / 5);
    return font;
}

void drawTestPattern(QPainter &painter, const Project &project, TestPattern pattern)
{
    const testpatterns::TestPatternInfo &row = testpatterns::info(pattern);
    if (row.fill.isValid())
        painter.fillRect(QRectF(0, 0, project.width, project.height), row.fill);
    else if (pattern == TestPattern::Grid)
        drawGrid(painter, project);
}

namespace testpatterns {

const QList<TestPatternInfo> &table()
{
    // Menu order, which is the order of the codes.
    static const QList<TestPatternInfo> rows = {
        {TestPattern::Off, "off", "Tắt test", QColor()},
        {TestPattern::Grid, "grid", "Lưới cabinet", QColor()},
        {TestPattern::Red, "red", "Đỏ", QColor(255, 0, 0)},
        {TestPattern::Green, "green", "Xanh lá", QColor(0, 255, 0)},
        {TestPattern::Blue, "blue", "Xanh dương", QColor(0, 0, 255)},
        {TestPattern::White, "white", "Trắng", QColor(255, 255, 255)},
    };
    return rows;
}

const TestPatternInfo *find(const QString &id)
{
    return tables::find(table(), id);
}

const TestPatternInfo &info(TestPattern pattern)
{
    return table().at(int(pattern));
}

QList<QPair<QString, QString>> choices()
{
    return tables::choices(table());
}

TestPattern fromCode(int code)
{
    return code >= 0 && code < table().size() ? table().at(code).pattern : TestPattern::Grid;
}

} // namespace testpatterns
