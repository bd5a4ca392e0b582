#include "render/transitions.h"

#include "render/colorhash.h"
#include "render/tables.h"
#include "render/zonescale.h"

#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace transitions {

namespace {

bool isWhole(double v)
{
    return v == std::floor(v);
}

// Rectangles on whole device pixels clip exactly like their path, and as a region the raster engine applies them
// far faster than a rasterised path of up to 144 rectangles.
bool toRegion(const QPainter &painter, const QList<QRectF> &rects, QRegion *region)
{
    const QTransform &m = painter.worldTransform();
    if (m.type() > QTransform::TxTranslate || painter.viewTransformEnabled() || !isWhole(m.dx()) || !isWhole(m.dy()))
        return false;
    for (const QRectF &r : rects) {
        if (!isWhole(r.x()) || !isWhole(r.y()) || !isWhole(r.width()) || !isWhole(r.height()))
            return false;
    }
    for (const QRectF &r : rects)
        *region += r.toRect();
    return true;
}

// The incoming picture shown through what is open, over the outgoing one.
void reveal(QPainter &painter, const QImage &outgoing, const QImage &incoming, const Opening &open)
{
    painter.drawImage(QPointF(0, 0), outgoing);
    QRegion region;
    if (open.ellipse.isEmpty() && !open.rects.isEmpty() && toRegion(painter, open.rects, &region)) {
        painter.setClipRegion(region, Qt::IntersectClip);
    } else {
        QPainterPath path;
        // Blocks overlap their neighbours by a pixel so no seam shows; with the default odd-even rule those
        // overlaps would cancel out and cut exactly the seams the overlap is there to close.
        path.setFillRule(Qt::WindingFill);
        for (const QRectF &r : open.rects)
            path.addRect(r);
        if (!open.ellipse.isEmpty())
            path.addEllipse(open.ellipse);
        painter.setClipPath(path, Qt::IntersectClip);
    }
    painter.drawImage(QPointF(0, 0), incoming);
}

// The drawing of a revealing transition whose opening is open.
template <Opening (*open)(const QSizeF &, double)>
void revealing(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    reveal(painter, outgoing, incoming, open(QSizeF(incoming.size()), e));
}

void cut(QPainter &painter, const QImage &, const QImage &incoming, double)
{
    painter.drawImage(QPointF(0, 0), incoming);
}

void fade(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    painter.drawImage(QPointF(0, 0), outgoing);
    painter.setOpacity(e);
    painter.drawImage(QPointF(0, 0), incoming);
}

// Through a solid colour: the outgoing picture fades into it, the incoming one out of it.
void dip(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e, const QColor &color)
{
    painter.fillRect(QRectF(0, 0, incoming.width(), incoming.height()), color);
    painter.setOpacity(std::abs(1 - 2 * e));
    painter.drawImage(QPointF(0, 0), e < 0.5 ? outgoing : incoming);
}

void black(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    dip(painter, outgoing, incoming, e, Qt::black);
}

void flash(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    dip(painter, outgoing, incoming, e, Qt::white);
}

Opening wipeL(const QSizeF &size, double e)
{
    return {{QRectF((1 - e) * size.width(), 0, size.width() * e, size.height())}, {}};
}

Opening wipeR(const QSizeF &size, double e)
{
    return {{QRectF(0, 0, size.width() * e, size.height())}, {}};
}

Opening wipeU(const QSizeF &size, double e)
{
    return {{QRectF(0, (1 - e) * size.height(), size.width(), size.height() * e)}, {}};
}

Opening wipeD(const QSizeF &size, double e)
{
    return {{QRectF(0, 0, size.width(), size.height() * e)}, {}};
}

void push(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    const QSizeF size(incoming.size());
    // The two pictures' edges round apart: no pixel may be left undrawn between them.
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
    painter.drawImage(pushed(size, e, false).topLeft(), outgoing);
    painter.drawImage(pushed(size, e, true).topLeft(), incoming);
}

void zoom(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    painter.drawImage(QPointF(0, 0), outgoing);
    painter.setOpacity(e);
    const QRectF target = zoomed(QSizeF(incoming.size()), e);
    // Through the zone mapping's own scaler, within a level or two of the painter's bilinear drawing at a fraction
    // of its cost; the painter draws wherever that scaler cannot.
    if (!zonescale::drawScaled(painter, incoming, target))
        painter.drawImage(target, incoming);
}

Opening circle(const QSizeF &size, double e)
{
    const double radius = e * std::hypot(size.width(), size.height()) / 2;
    return {{}, QRectF(size.width() / 2 - radius, size.height() / 2 - radius, 2 * radius, 2 * radius)};
}

Opening blinds(const QSizeF &size, double e)
{
    const double W = size.width();
    Opening open;
    for (int i = 0; i < 12; ++i)
        open.rects.append(QRectF(i * W / 12, 0, e * W / 12, size.height()));
    return open;
}

Opening blocks(const QSizeF &size, double e)
{
    const double W = size.width();
    const double H = size.height();
    Opening open;
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 16; ++c) {
            if (e > hash01(c, r))
                open.rects.append(QRectF(c * W * 0.0625, r * H / 9, W * 0.0625 + 1, H / 9 + 1));
        }
    }
    return open;
}

} // namespace

const QList<TransitionInfo> &table()
{
    // Menu order.
    static const QList<TransitionInfo> rows = {
        {"cut", "Cắt thẳng", cut, nullptr},
        {"fade", "Mờ dần", fade, nullptr},
        {"black", "Qua màn đen", black, nullptr},
        {"flash", "Loé trắng", flash, nullptr},
        {"wipeL", "Quét sang trái", revealing<wipeL>, wipeL},
        {"wipeR", "Quét sang phải", revealing<wipeR>, wipeR},
        {"wipeU", "Quét lên", revealing<wipeU>, wipeU},
        {"wipeD", "Quét xuống", revealing<wipeD>, wipeD},
        {"push", "Đẩy ngang", push, nullptr},
        {"zoom", "Phóng to", zoom, nullptr},
        {"circle", "Mở tròn", revealing<circle>, circle},
        {"blinds", "Rèm sọc", revealing<blinds>, blinds},
        {"blocks", "Ô vuông ngẫu nhiên", revealing<blocks>, blocks},
    };
    return rows;
}

const TransitionInfo *find(const QString &id)
{
    return tables::find(table(), id);
}

QList<QPair<QString, QString>> choices()
{
    return tables::choices(table());
}

QRectF zoomed(const QSizeF &size, double e)
{
    const double c = 0.6 + 0.4 * e;
    return QRectF((1 - c) * size.width() / 2, (1 - c) * size.height() / 2, c * size.width(), c * size.height());
}

QRectF pushed(const QSizeF &size, double e, bool incoming)
{
    // On whole pixels, where the painter puts a picture drawn at a point.
    const double W = size.width();
    return QRectF(QPointF(std::floor((incoming ? (1 - e) * W : -W * e) + 0.5), 0), size);
}

} // namespace transitions

double transitionEase(double progress)
{
    if (!(progress > 0))
        return 0;
    if (progress > 1)
        return 1;
    return progress * progress * (3 - 2 * progress);
}

void blendTransition(QPainter &painter, const QImage &outgoing, const QImage &incoming, const QString &kind,
                     double progress)
{
    const double e = transitionEase(progress);
    const transitions::TransitionInfo *transition = transitions::find(kind);
    if (!transition)
        transition = transitions::find(QStringLiteral("fade"));
    painter.save();
    // A missing or odd-sized picture must not leave pixels undrawn.
    if (outgoing.size() != incoming.size())
        painter.fillRect(QRectF(0, 0, incoming.width(), incoming.height()), Qt::black);
    if (e >= 1)
        painter.drawImage(QPointF(0, 0), incoming);
    else
        transition->draw(painter, outgoing, incoming, e);
    painter.restore();
}
