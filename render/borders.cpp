#include "render/borders.h"

#include "render/borderstyles/borderkit.h"
#include "render/caches.h"
#include "render/coverage.h"
#include "render/tables.h"

#include <QPolygonF>

#include <cmath>

namespace borders {

const QList<BorderStyleInfo> &table()
{
    // Menu order.
    static const QList<BorderStyleInfo> rows = {
        {"none", "Không viền", false, nullptr},         {"solid", "Một màu", false, kit::solid},
        {"double", "Viền đôi", false, kit::doubleLine}, {"rainbow", "7 màu chạy", false, kit::rainbow},
        {"duo", "Hai màu chạy", false, kit::duo},       {"comet", "Sao băng", false, kit::comet},
        {"dash", "Nét đứt chạy", false, kit::dash},     {"bulbs", "Bóng đèn đổi màu", false, kit::bulbs},
        {"chase", "Đèn đuổi", false, kit::chase},       {"neon", "Neon thở", false, kit::neon},
        {"electric", "Tia điện", true, kit::electric},  {"sparkle", "Lấp lánh", false, kit::sparkle},
        {"blink", "Đổi màu nhịp", false, kit::blink},
    };
    return rows;
}

const BorderStyleInfo *find(const QString &id)
{
    return tables::find(table(), id);
}

QList<QPair<QString, QString>> choices()
{
    return tables::choices(table());
}

void draw(QPainter &painter, const QPainterPath &path, const Border &border, double t)
{
    if (border.style == QLatin1String("none"))
        return;
    const BorderStyleInfo *style = find(border.style);
    // A border of no width has no band to show; Qt would draw a zero-width pen as a hairline.
    if (!style || !style->draw || border.width <= 0 || !painter.isActive() || path.isEmpty())
        return;
    double time = t * border.speed;
    if (!std::isfinite(time))
        time = 0;
    const kit::Args args{double(border.width), time, border.colorA, border.colorB};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    kit::MaskPlace place;
    bool seen = false;
    // Masks are kept once a zone's shape has been seen twice (a zone being dragged would fill the caches with shapes
    // seen once). A reshaping style keeps only the zone's fill, and is worked out afresh from its first frame.
    if (coverage::replayable(painter)) {
        place = kit::maskPlace(painter, path, args.w);
        seen = caches::seenBefore(place.key);
        // Drawn directly, an outline criss-crossing its rows is clipped to and stroked by Qt's rasteriser, which
        // takes seconds on it; its masks are worked out another way.
        seen = place.crowded || seen;
    }
    if (seen || (style->reshapes && coverage::replayable(painter))) {
        const kit::Palette palette{style->draw, args.t, args.a.rgba64(), args.b.rgba64(), painter.opacity()};
        kit::MaskCanvas canvas(painter, path, args.w, place, palette,
                               style->reshapes ? (seen ? kit::Reshaping::Seen : kit::Reshaping::FirstSight)
                                               : kit::Reshaping::No);
        style->draw(canvas, args);
    } else {
        painter.setClipPath(path, Qt::IntersectClip);
        kit::DirectCanvas canvas(painter, path, args.w);
        style->draw(canvas, args);
    }
    painter.restore();
}

QList<QPointF> samplePath(const QPainterPath &path, double spacing, int minCount, int maxCount)
{
    // The fill polygon is closed, its last vertex repeating the first, so there is one edge fewer
    // than vertices.
    const QPolygonF polygon = path.toFillPolygon();
    const int edges = int(polygon.size()) - 1;
    if (edges < 1)
        return {};
    QList<double> lengths(edges);
    double total = 0;
    for (int e = 0; e < edges; ++e) {
        lengths[e] = std::hypot(polygon[e + 1].x() - polygon[e].x(), polygon[e + 1].y() - polygon[e].y());
        total += lengths[e];
    }
    // Written as a negation so that a NaN length is caught too.
    if (!(total > 0) || !std::isfinite(total))
        return {};
    // Limited while still a double, since converting an out-of-range value to int is undefined.
    // The minimum is applied last and wins over the maximum. Length 400 with spacing 8 wants 50
    // points; a minimum of 60 makes it 60.
    double wanted = std::trunc(spacing > 1 ? total / spacing : total);
    wanted = std::min(wanted, double(maxCount));
    wanted = std::max(wanted, double(minCount));
    const int n = int(wanted);
    if (n <= 0)
        return {};

    QList<QPointF> points;
    points.reserve(n);
    int e = 0;
    double start = 0; // arc length at the start of edge e
    for (int i = 0; i < n; ++i) {
        // Steps by total / n rather than spacing, so the gap from the last point back to the first
        // equals the others: 400 over 60 points is about 6.67 each.
        const double s = i * total / n;
        // s grows with i, so e moves forward only and the outline is walked once. The bound on e
        // holds the last edge when rounding overshoots.
        while (e < edges - 1 && start + lengths[e] <= s) {
            start += lengths[e];
            ++e;
        }
        const double u = lengths[e] > 0 ? std::clamp((s - start) / lengths[e], 0.0, 1.0) : 0.0;
        points.append(polygon[e] + (polygon[e + 1] - polygon[e]) * u);
    }
    return points;
}

} // namespace borders
