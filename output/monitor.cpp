/*
 * Paints the engine's last frame, scaled to fit, on a panel-coloured background with a red
 * outline.
 */
#include "output/monitor.h"

#include "render/compositor.h"
#include "render/engine.h"
#include "render/palette.h"

#include <QPainter>

Monitor::Monitor(Engine *engine, QWidget *parent) : QWidget(parent), engine(engine)
{
    setMinimumSize(260, 160);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Monitor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(palette::kPanel));
    if (!engine || engine->lastFrame.isNull())
        return;
    const QImage &frame = engine->lastFrame;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The 8 pixel margin leaves room for the outline; at the minimum size the picture gets 244 ×
    // 144.
    const QRectF target = fitRect(QSizeF(frame.size()), QRectF(8, 8, width() - 16, height() - 16));
    painter.drawImage(target, frame);
    painter.setPen(QPen(QColor(0xff, 0x2a, 0x20), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    // Growing the rectangle by 1 puts the 2 pixel pen just outside the picture, covering none of
    // it.
    painter.drawRect(target.adjusted(-1, -1, 1, 1));
}
