#include "render/fillcoverage.h"

#include <QPolygonF>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace coverage {

namespace {

// Crossings per row above which Qt's rasteriser takes tens of milliseconds on a frame-sized outline: a drawn shape
// crosses its rows a few times; fifty deep rays cross them a hundred.
constexpr double kCrowdedCrossings = 16;

// Rows worked on at a time: the edges that cross them are found once, and their sums stay in the cache.
constexpr int kBandRows = 32;

struct Edge
{
    double x0, y0, x1, y1; // y0 < y1
    double dxdy;
    float dir; // +1 going down in the outline's order, -1 going up
};

std::vector<Edge> edgesOf(const QPainterPath &path, const QTransform &transform, double originX, double originY)
{
    std::vector<Edge> edges;
    for (const QPolygonF &polygon : path.toSubpathPolygons(transform)) {
        const qsizetype n = polygon.size();
        for (qsizetype i = 0; i < n; ++i) {
            // Every figure is closed for filling, as Qt closes it.
            const QPointF a = polygon.at(i) - QPointF(originX, originY);
            const QPointF b = polygon.at((i + 1) % n) - QPointF(originX, originY);
            if (!(std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x()) && std::isfinite(b.y())) ||
                a.y() == b.y())
                continue;
            const bool down = a.y() < b.y();
            const QPointF &top = down ? a : b;
            const QPointF &bottom = down ? b : a;
            edges.push_back({top.x(), top.y(), bottom.x(), bottom.y(), (bottom.x() - top.x()) / (bottom.y() - top.y()),
                             down ? 1.0f : -1.0f});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.y0 < b.y0; });
    return edges;
}

// The signed area a straight piece from (xa, .) to (xb, .) lays in the cells of one row, d its height with its
// direction's sign, both ends in [0, width]: each cell gets what the piece leaves of it to the right, less what the
// cell before got, so that the sum along the row is each pixel's coverage.
inline void deposit(float *acc, double xa, double xb, double d)
{
    const double x0 = std::min(xa, xb), x1 = std::max(xa, xb);
    const int x0i = int(std::floor(x0));
    const int x1i = int(std::ceil(x1));
    if (x1i <= x0i + 1) {
        const double middle = 0.5 * (xa + xb) - x0i;
        acc[x0i] += float(d - d * middle);
        acc[x0i + 1] += float(d * middle);
        return;
    }
    const double s = 1 / (x1 - x0);
    const double x0f = x0 - x0i;
    const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
    const double x1f = x1 - x1i + 1;
    const double am = 0.5 * s * x1f * x1f;
    acc[x0i] += float(d * a0);
    if (x1i == x0i + 2) {
        acc[x0i + 1] += float(d * (1 - a0 - am));
    } else {
        const double a1 = s * (1.5 - x0f);
        acc[x0i + 1] += float(d * (a1 - a0));
        for (int xi = x0i + 2; xi < x1i - 1; ++xi)
            acc[xi] += float(d * s);
        const double a2 = a1 + (x1i - x0i - 3) * s;
        acc[x1i - 1] += float(d * (1 - a2 - am));
    }
    acc[x1i] += float(d * am);
}

// A piece of one row from (xa, ya) to (xb, yb), cut where it leaves [0, width]: left of the row it counts for every
// pixel, right of it for none.
inline void lay(float *acc, int width, double xa, double ya, double xb, double yb, float dir)
{
    auto piece = [&](double u0, double u1) {
        const double pa = xa + (xb - xa) * u0, pb = xa + (xb - xa) * u1;
        const double d = (yb - ya) * (u1 - u0) * dir;
        deposit(acc, std::clamp(pa, 0.0, double(width)), std::clamp(pb, 0.0, double(width)), d);
    };
    double cuts[4] = {0, 0, 0, 0};
    int count = 1;
    if (xa != xb) {
        for (double edge : {0.0, double(width)}) {
            const double u = (edge - xa) / (xb - xa);
            if (u > 0 && u < 1)
                cuts[count++] = u;
        }
    }
    if (count == 3 && cuts[1] > cuts[2])
        std::swap(cuts[1], cuts[2]);
    cuts[count++] = 1;
    for (int i = 0; i + 1 < count; ++i) {
        if (cuts[i + 1] > cuts[i])
            piece(cuts[i], cuts[i + 1]);
    }
}

} // namespace

bool crowded(const QPainterPath &path, const QTransform &transform)
{
    // From the elements as they are, curves by their control points: asked for every border on every frame, and
    // an estimate of the crossings is all it needs.
    double rise = 0;
    double top = INFINITY, bottom = -INFINITY;
    double start = 0, last = 0;
    const int n = path.elementCount();
    const bool affine = transform.isAffine();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        const double y = affine ? transform.m12() * e.x + transform.m22() * e.y + transform.dy()
                                : transform.map(QPointF(e.x, e.y)).y();
        if (e.isMoveTo()) {
            rise += std::abs(start - last); // the figure before closes
            start = y;
        } else {
            rise += std::abs(y - last);
        }
        last = y;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    rise += std::abs(start - last);
    return bottom > top && std::isfinite(rise) && rise / (bottom - top) > kCrowdedCrossings;
}

Mask filled(const QPainterPath &path, const QTransform &transform, const QRect &area)
{
    Mask mask;
    if (area.isEmpty())
        return mask;
    const std::vector<Edge> edges = edgesOf(path, transform, area.x(), area.y());
    const int width = area.width();
    const bool oddEven = path.fillRule() == Qt::OddEvenFill;
    std::vector<float> acc;
    acc.reserve(size_t(width + 2) * kBandRows);
    std::vector<const Edge *> active;
    std::vector<char> values;
    size_t next = 0;
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int band = 0; band < area.height(); band += kBandRows) {
        const int rows = std::min(kBandRows, area.height() - band);
        acc.assign(size_t(width + 2) * size_t(rows), 0.0f);
        active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge *e) { return e->y1 <= band; }),
                     active.end());
        while (next < edges.size() && edges[next].y0 < band + rows) {
            if (edges[next].y1 > band)
                active.push_back(&edges[next]);
            ++next;
        }
        for (const Edge *e : active) {
            const int first = std::max(band, int(std::floor(e->y0)));
            const int last = std::min(band + rows - 1, int(std::ceil(e->y1)) - 1);
            for (int row = first; row <= last; ++row) {
                const double ya = std::max(e->y0, double(row)), yb = std::min(e->y1, double(row + 1));
                if (!(yb > ya))
                    continue;
                lay(acc.data() + size_t(row - band) * size_t(width + 2), width, e->x0 + (ya - e->y0) * e->dxdy, ya,
                    e->x0 + (yb - e->y0) * e->dxdy, yb, e->dir);
            }
        }
        for (int r = 0; r < rows; ++r) {
            const float *line = acc.data() + size_t(r) * size_t(width + 2);
            const int y = area.y() + band + r;
            float sum = 0;
            int start = -1;
            for (int x = 0; x <= width; ++x) {
                int value = 0;
                if (x < width) {
                    sum += line[x];
                    float a = std::abs(sum);
                    if (oddEven) {
                        a -= 2 * std::floor(a / 2);
                        if (a > 1)
                            a = 2 - a;
                    }
                    // As Qt's rasteriser: a 256th of a pixel at a time, whole coverage as 255.
                    value = std::min(255, int(a * 256));
                }
                if (value > 0) {
                    if (start < 0) {
                        start = x;
                        mask.runs.append({area.x() + x, y, 0, qint32(values.size())});
                    }
                    values.push_back(char(value));
                } else if (start >= 0) {
                    mask.runs.last().length = x - start;
                    left = std::min(left, area.x() + start);
                    right = std::max(right, area.x() + x - 1);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    start = -1;
                }
            }
        }
    }
    mask.values = QByteArray(values.data(), qsizetype(values.size()));
    if (bottom >= top)
        mask.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    return mask;
}

} // namespace coverage
