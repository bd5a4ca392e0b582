#include "model/zonegeometry.h"

#include "model/limits.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// The point of zone's outline numbered i when kept of them are drawn: evenly spread, the first always kept.
const QPointF &keptPoint(const Zone &zone, qsizetype kept, qsizetype i)
{
    const qsizetype count = zone.points.size();
    return zone.points.at(kept == count ? i : qsizetype(double(i) * double(count) / double(kept)));
}

// How many times the outline of kept points crosses a row of its height, on average.
double crossingsPerRow(const Zone &zone, qsizetype kept)
{
    double rise = 0;
    double top = keptPoint(zone, kept, 0).y();
    double bottom = top;
    for (qsizetype i = 0; i < kept; ++i) {
        const double y = keptPoint(zone, kept, i).y();
        rise += std::abs(keptPoint(zone, kept, (i + 1) % kept).y() - y);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return bottom > top && std::isfinite(rise) ? rise / (bottom - top) : 0;
}

} // namespace

qsizetype drawnZonePoints(const Zone &zone)
{
    if (zone.shape != ZoneShape::Polygon || zone.points.size() <= 2)
        return zone.points.size();
    qsizetype kept = std::min<qsizetype>(zone.points.size(), limits::kZonePointsMax);
    // Thinning scattered points leaves about as many crossings per point: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        const double crossings = crossingsPerRow(zone, kept);
        if (crossings <= limits::kZoneCrossingsMax)
            break;
        kept = std::max<qsizetype>(3, qsizetype(double(kept) * limits::kZoneCrossingsMax / crossings));
    }
    return kept;
}

QByteArray zoneShapeKey(const Zone &zone)
{
    const qsizetype kept = drawnZonePoints(zone);
    const qint32 shape = qint32(zone.shape);
    const double values[] = {zone.rect.x(),      zone.rect.y(), zone.rect.width(),
                             zone.rect.height(), zone.radius,   double(kept)};
    QByteArray key;
    key.reserve(qsizetype(sizeof shape + sizeof values) + kept * qsizetype(sizeof(QPointF)));
    key.append(reinterpret_cast<const char *>(&shape), sizeof shape);
    key.append(reinterpret_cast<const char *>(values), sizeof values);
    if (kept == zone.points.size()) {
        key.append(reinterpret_cast<const char *>(zone.points.constData()), kept * qsizetype(sizeof(QPointF)));
    } else {
        for (qsizetype i = 0; i < kept; ++i) {
            const QPointF &p = keptPoint(zone, kept, i);
            const double xy[] = {p.x(), p.y()};
            key.append(reinterpret_cast<const char *>(xy), sizeof xy);
        }
    }
    return key;
}

QPainterPath zonePath(const Zone &zone)
{
    QPainterPath path;
    const QRectF &r = zone.rect;
    if (zone.shape == ZoneShape::Ellipse) {
        path.addEllipse(r);
    } else if (zone.shape == ZoneShape::Polygon && zone.points.size() > 2) {
        // An outline of more points or crossings than are drawn is thinned evenly, so its cost has a bound whatever
        // the file holds.
        const qsizetype kept = drawnZonePoints(zone);
        QPolygonF polygon;
        polygon.reserve(kept + 1);
        for (qsizetype i = 0; i < kept; ++i) {
            const QPointF &p = keptPoint(zone, kept, i);
            polygon.append(QPointF(r.x() + p.x() * r.width(), r.y() + p.y() * r.height()));
        }
        polygon.append(polygon.first());
        path.addPolygon(polygon);
        path.closeSubpath();
    } else if (zone.radius > 0) {
        path.addRoundedRect(r, zone.radius, zone.radius, Qt::AbsoluteSize);
    } else {
        path.addRect(r);
    }
    return path;
}

QStringList layoutPresetNames()
{
    return {
        QStringLiteral("Một màn toàn khung"),        QStringLiteral("Màn giữa + 2 cánh"),
        QStringLiteral("Màn giữa + 6 ô hai bên"),    QStringLiteral("5 cột đứng"),
        QStringLiteral("Màn chính + băng chữ dưới"), QStringLiteral("Màn tròn + 2 tam giác"),
    };
}

namespace {

struct Frac
{
    double fx, fy, fw, fh;
    ZoneShape shape = ZoneShape::Rectangle;
};

QList<Frac> presetFractions(int index, int width, int height)
{
    QList<Frac> out;
    switch (index) {
    case 0:
        out = {{0, 0, 1, 1}};
        break;
    case 1:
        out = {{0.25, 0.08, 0.5, 0.84}, {0.03, 0.16, 0.18, 0.68}, {0.79, 0.16, 0.18, 0.68}};
        break;
    case 2: {
        out = {{0.27, 0.06, 0.46, 0.88}};
        // Left panels shift right so all three end against the centre screen; right panels share x0.
        for (double x0 : {0.02, 0.8}) {
            const bool left = x0 < 0.5;
            out.append({x0, 0.06, 0.18, 0.26});
            out.append({left ? x0 + 0.05 : x0, 0.39, 0.13, 0.24});
            out.append({left ? x0 + 0.09 : x0, 0.7, 0.09, 0.24});
        }
        break;
    }
    case 3:
        for (int i = 0; i < 5; ++i)
            out.append({0.02 + 0.198 * i, 0.05, 0.168, 0.9});
        break;
    case 4:
        out = {{0.02, 0.03, 0.96, 0.74}, {0.02, 0.81, 0.96, 0.16}};
        break;
    case 5: {
        const double hw = double(height) / double(width);
        out = {{0.5 - 0.42 * hw, 0.08, 0.84 * hw, 0.84, ZoneShape::Ellipse},
               {0.03, 0.15, 0.22, 0.7, ZoneShape::Polygon},
               {0.75, 0.15, 0.22, 0.7, ZoneShape::Polygon}};
        break;
    }
    default:
        break;
    }
    return out;
}

} // namespace

QList<Zone> layoutPresetZones(int index, int width, int height)
{
    QList<Zone> zones;
    for (const Frac &f : presetFractions(index, width, height)) {
        // Each edge is rounded on its own; the width is not derived from the rounded right edge.
        const QRectF rect(qRound(f.fx * width), qRound(f.fy * height), qRound(f.fw * width), qRound(f.fh * height));
        Zone &zone = makeNewZone(zones, height, f.shape, rect);
        zone.radius = f.shape == ZoneShape::Rectangle ? qRound(0.025 * height) : 0;
        if (index == 0)
            zone.radius = 0;
        if (f.shape == ZoneShape::Polygon)
            zone.points = {QPointF(0.5, 0), QPointF(1, 1), QPointF(0, 1)};
    }
    return zones;
}
