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

// The incoming picture shown through the rectangles opened so far, over the outgoing one.
void reveal(QPainter &painter, const QImage &outgoing, const QImage &incoming, const QList<QRectF> &rects)
{
    painter.drawImage(QPointF(0, 0), outgoing);
    QRegion region;
    if (!rects.isEmpty() && toRegion(painter, rects, &region)) {
        painter.setClipRegion(region, Qt::IntersectClip);
    } else {
        QPainterPath path;
        // Blocks overlap their neighbours by a pixel so no seam shows; with the default odd-even rule those
        // overlaps would cancel out and cut exactly the seams the overlap is there to close.
        path.setFillRule(Qt::WindingFill);
        for (const QRectF &r : rects)
            path.addRect(r);
        painter.setClipPath(path, Qt::IntersectClip);
    }
    painter.drawImage(QPointF(0, 0), incoming);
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

void wipeL(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    const double W = incoming.width();
    reveal(painter, outgoing, incoming, {QRectF((1 - e) * W, 0, W * e, incoming.height())});
}

void wipeR(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    reveal(painter, outgoing, incoming, {QRectF(0, 0, incoming.width() * e, incoming.height())});
}

void wipeU(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    const double H = incoming.height();
    reveal(painter, outgoing, incoming, {QRectF(0, (1 - e) * H, incoming.width(), H * e)});
}

void wipeD(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    reveal(painter, outgoing, incoming, {QRectF(0, 0, incoming.width(), incoming.height() * e)});
}

void push(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    const double W = incoming.width();
    // The two pictures' edges round apart: no pixel may be left undrawn between them.
    painter.fillRect(QRectF(0, 0, W, incoming.height()), Qt::black);
    painter.drawImage(QPointF(-W * e, 0), outgoing);
    painter.drawImage(QPointF((1 - e) * W, 0), incoming);
}

void zoom(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    const double W = incoming.width();
    const double H = incoming.height();
    painter.drawImage(QPointF(0, 0), outgoing);
    painter.setOpacity(e);
    const double c = 0.6 + 0.4 * e;
    const QRectF target((1 - c) * W / 2, (1 - c) * H / 2, c * W, c * H);
    // Through the zone mapping's own scaler, within a level or two of the painter's bilinear drawing at a fraction
    // of its cost; the painter draws wherever that scaler cannot.
    if (!zonescale::drawScaled(painter, incoming, target))
        painter.drawImage(target, incoming);
}

void circle(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    const double W = incoming.width();
    const double H = incoming.height();
    painter.drawImage(QPointF(0, 0), outgoing);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double radius = e * std::hypot(W, H) / 2;
    path.addEllipse(QPointF(W / 2, H / 2), radius, radius);
    painter.setClipPath(path, Qt::IntersectClip);
    painter.drawImage(QPointF(0, 0), incoming);
}

void blinds(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    const double W = incoming.width();
    QList<QRectF> rects;
    for (int i = 0; i < 12; ++i)
        rects.append(QRectF(i * W / 12, 0, e * W / 12, incoming.height()));
    reveal(painter, outgoing, incoming, rects);
}

void blocks(QPainter &painter, const QImage &outgoing, const QImage &incoming, double e)
{
    const double W = incoming.width();
    const double H = incoming.height();
    QList<QRectF> rects;
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 16; ++c) {
            if (e > hash01(c, r))
                rects.append(QRectF(c * W * 0.0625, r * H / 9, W * 0.0625 + 1, H / 9 + 1));
        }
    }
    reveal(painter, outgoing, incoming, rects);
}

} // namespace

const QList<TransitionInfo> &table()
{
    // Menu order.
    static const QList<TransitionInfo> rows = {
        {"cut", "Cắt thẳng", cut},
        {"fade", "Mờ dần", fade},
        {"black", "Qua màn đen", black},
        {"flash", "Loé trắng", flash},
        {"wipeL", "Quét sang trái", wipeL},
        {"wipeR", "Quét sang phải", wipeR},
        {"wipeU", "Quét lên", wipeU},
        {"wipeD", "Quét xuống", wipeD},
        {"push", "Đẩy ngang", push},
        {"zoom", "Phóng to", zoom},
        {"circle", "Mở tròn", circle},
        {"blinds", "Rèm sọc", blinds},
        {"blocks", "Ô vuông ngẫu nhiên", blocks},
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
