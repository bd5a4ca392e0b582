#include "render/testpattern.h"

#include "i18n/i18n.h"
#include "model/limits.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

const QColor kCellRed(150, 18, 12);
const QColor kCellGrey(35, 35, 38);

// Loading keeps cabinets at the minimum or more; a record built in memory with less must not make the walk
// endless.
int cabinetSide(int side)
{
    return std::max(limits::kCabinetMinPx, side);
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
        int r = 0;
        for (qint64 y = 0; y < H; y += ch, ++r) {
            int c = 0;
            for (qint64 x = 0; x < W; x += cw, ++c) {
                const QRect cell(int(x), int(y), cw, ch);
                painter.fillRect(cell, (r + c) % 2 == 0 ? kCellRed : kCellGrey);
                painter.setPen(Qt::white);
                painter.drawText(cell, Qt::AlignCenter, cellLabel.arg(r + 1).arg(c + 1));
                painter.fillRect(QRect(int(x), int(y), cw, 1), Qt::white);
                painter.fillRect(QRect(int(x), int(y), 1, ch), Qt::white);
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

void drawTestPattern(QPainter &painter, const Project &project, int code)
{
    const QRectF frame(0, 0, project.width, project.height);
    switch (code) {
    case 0:
        return;
    case 2:
        painter.fillRect(frame, QColor(255, 0, 0));
        return;
    case 3:
        painter.fillRect(frame, QColor(0, 255, 0));
        return;
    case 4:
        painter.fillRect(frame, QColor(0, 0, 255));
        return;
    case 5:
        painter.fillRect(frame, QColor(255, 255, 255));
        return;
    default:
        drawGrid(painter, project);
        return;
    }
}
