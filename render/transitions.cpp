#include "render/transitions.h"

#include "render/colorhash.h"

#include <QPainterPath>
#include <QRegion>

#include <cmath>

const QList<QPair<QString, QString>> &transitionTable()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("cut"), QStringLiteral("Cắt thẳng")},
        {QStringLiteral("fade"), QStringLiteral("Mờ dần")},
        {QStringLiteral("black"), QStringLiteral("Qua màn đen")},
        {QStringLiteral("flash"), QStringLiteral("Loé trắng")},
        {QStringLiteral("wipeL"), QStringLiteral("Quét sang trái")},
        {QStringLiteral("wipeR"), QStringLiteral("Quét sang phải")},
        {QStringLiteral("wipeU"), QStringLiteral("Quét lên")},
        {QStringLiteral("wipeD"), QStringLiteral("Quét xuống")},
        {QStringLiteral("push"), QStringLiteral("Đẩy ngang")},
        {QStringLiteral("zoom"), QStringLiteral("Phóng to")},
        {QStringLiteral("circle"), QStringLiteral("Mở tròn")},
        {QStringLiteral("blinds"), QStringLiteral("Rèm sọc")},
        {QStringLiteral("blocks"), QStringLiteral("Ô vuông ngẫu nhiên")},
    };
    return table;
}

double transitionEase(double progress)
{
    if (!(progress > 0))
        return 0;
    if (progress > 1)
        return 1;
    return progress * progress * (3 - 2 * progress);
}

namespace {

// The rectangles a rectangular reveal has opened at eased progress e.
QList<QRectF> revealRects(const QString &kind, double e, double W, double H)
{
    QList<QRectF> rects;
    if (kind == QLatin1String("wipeL")) {
        rects.append(QRectF((1 - e) * W, 0, W * e, H));
    } else if (kind == QLatin1String("wipeR")) {
        rects.append(QRectF(0, 0, W * e, H));
    } else if (kind == QLatin1String("wipeU")) {
        rects.append(QRectF(0, (1 - e) * H, W, H * e));
    } else if (kind == QLatin1String("wipeD")) {
        rects.append(QRectF(0, 0, W, H * e));
    } else if (kind == QLatin1String("blinds")) {
        for (int i = 0; i < 12; ++i)
            rects.append(QRectF(i * W / 12, 0, e * W / 12, H));
    } else if (kind == QLatin1String("blocks")) {
        for (int r = 0; r < 9; ++r) {
            for (int c = 0; c < 16; ++c) {
                if (e > hash01(c, r))
                    rects.append(QRectF(c * W * 0.0625, r * H / 9, W * 0.0625 + 1, H / 9 + 1));
            }
        }
    }
    return rects;
}

QPainterPath revealPath(const QString &kind, const QList<QRectF> &rects, double e, double W, double H)
{
    QPainterPath path;
    // Blocks overlap their neighbours by a pixel so no seam shows; with the default odd-even rule those overlaps
    // would cancel out and cut exactly the seams the overlap is there to close.
    path.setFillRule(Qt::WindingFill);
    if (kind == QLatin1String("circle")) {
        const double radius = e * std::hypot(W, H) / 2;
        path.addEllipse(QPointF(W / 2, H / 2), radius, radius);
    }
    for (const QRectF &r : rects)
        path.addRect(r);
    return path;
}

bool isWhole(double v)
{
    return v == std::floor(v);
}

// Rectangles on whole device pixels clip exactly like their path, and as a region the raster engine applies them
// far faster than a rasterised path of up to 144 rectangles.
bool toRegion(const QPainter &painter, const QList<QRectF> &rects, QRegion *region)
{
    const QTransform &m = painter.worldTransform();
    if (m.type() > QTransform::TxTranslate || painter.viewTransformEnabled() || !isWhole(m.dx()) ||
        !isWhole(m.dy()))
        return false;
    for (const QRectF &r : rects) {
        if (!isWhole(r.x()) || !isWhole(r.y()) || !isWhole(r.width()) || !isWhole(r.height()))
            return false;
    }
    for (const QRectF &r : rects)
        *region += r.toRect();
    return true;
}

} // namespace

void blendTransition(QPainter &painter, const QImage &outgoing, const QImage &incoming, const QString &kind,
                     double progress)
{
    const double e = transitionEase(progress);
    painter.save();
    const double W = incoming.width();
    const double H = incoming.height();
    const QRectF frame(0, 0, W, H);
    // A missing or odd-sized picture, or the two pushed pictures rounding apart, must not leave pixels undrawn.
    if (outgoing.size() != incoming.size() || kind == QLatin1String("push"))
        painter.fillRect(frame, Qt::black);

    if (kind == QLatin1String("cut") || e >= 1) {
        painter.drawImage(QPointF(0, 0), incoming);
    } else if (kind == QLatin1String("black") || kind == QLatin1String("flash")) {
        painter.fillRect(frame, kind == QLatin1String("black") ? Qt::black : Qt::white);
        painter.setOpacity(std::abs(1 - 2 * e));
        painter.drawImage(QPointF(0, 0), e < 0.5 ? outgoing : incoming);
    } else if (kind == QLatin1String("push")) {
        painter.drawImage(QPointF(-W * e, 0), outgoing);
        painter.drawImage(QPointF((1 - e) * W, 0), incoming);
    } else {
        painter.drawImage(QPointF(0, 0), outgoing);
        const QList<QRectF> rects = revealRects(kind, e, W, H);
        const QPainterPath path = revealPath(kind, rects, e, W, H);
        const bool clipsAlways =
            kind == QLatin1String("blocks") || kind == QLatin1String("circle") || kind == QLatin1String("blinds");
        QRegion region;
        if (path.isEmpty() && !clipsAlways) {
            painter.setOpacity(e);
            if (kind == QLatin1String("zoom")) {
                const double c = 0.6 + 0.4 * e;
                painter.drawImage(QRectF((1 - c) * W / 2, (1 - c) * H / 2, c * W, c * H), incoming);
            } else {
                painter.drawImage(QPointF(0, 0), incoming);
            }
        } else if (!rects.isEmpty() && toRegion(painter, rects, &region)) {
            painter.setClipRegion(region, Qt::IntersectClip);
            painter.drawImage(QPointF(0, 0), incoming);
        } else {
            painter.setClipPath(path, Qt::IntersectClip);
            painter.drawImage(QPointF(0, 0), incoming);
        }
    }
    painter.restore();
}
