/*
 * Works out antialiased coverage masks of stroked polylines by arithmetic, without a painter.
 * Lines are first cut into convex quads and triangles, which are then swept row by row, each pixel
 * keeping the largest coverage a piece gives it, multiplied by a clip mask where one is passed.
 * Dashes come about in two ways: a polygon can be cut into separate lines that are stroked like
 * others, or a finished band can be given arc lengths per pixel and then faded by them, so that a
 * moving phase needs no new geometry. The arc lengths are indexed by the band's value offsets, so
 * both steps must be given the same band. Nothing is kept between calls.
 */
#include "render/borderstyles/strokecoverage.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace borders::strokecoverage {

namespace {

// A convex piece of a stroke: its edges as lines nx·x + ny·y = c with outward normals.
struct Piece
{
    // Can be less than nv, because edges of no length are dropped while their vertices stay. The
    // arrays below are filled to four whatever n is.
    int n = 0;  // edges
    int nv = 0; // vertices
    float nx[4], ny[4], c[4];
    QPointF v[4];
    // The extent of the bare vertices; the ramp of antialiasing reaches beyond it, so whoever
    // picks rows by these must add a margin.
    double top, bottom;
};

// Fills piece from n (3 or 4) corners of a convex shape, wound either way. Returns false for
// shapes without usable area, and piece may then be partly overwritten, so it must not be used.
bool makePiece(const QPointF *v, int n, Piece *piece)
{
    // Twice the signed area by the shoelace sum. Only its size matters, and the negated comparison
    // below also turns away NaN.
    double area = 0;
    QPointF centre(0, 0);
    for (int i = 0; i < n; ++i) {
        const QPointF &a = v[i], &b = v[(i + 1) % n];
        area += a.x() * b.y() - b.x() * a.y();
        centre += a;
    }
    centre /= n;
    if (!(std::abs(area) > 1e-4) || !std::isfinite(area))
        return false;
    piece->n = 0;
    piece->nv = n;
    piece->top = piece->bottom = v[0].y();
    for (int i = 0; i < n; ++i) {
        const QPointF &a = v[i], &b = v[(i + 1) % n];
        piece->v[i] = a;
        piece->top = std::min(piece->top, a.y());
        piece->bottom = std::max(piece->bottom, a.y());
        const double dx = b.x() - a.x(), dy = b.y() - a.y(), len = std::hypot(dx, dy);
        if (!(len > 1e-9))
            continue;
        double nx = dy / len, ny = -dx / len;
        // The normal must point away from the centre, whichever way the corners wind: the sweep
        // takes a negative distance to mean inside. This holds because the piece is convex, so its
        // centre lies inside every edge.
        if (nx * (centre.x() - a.x()) + ny * (centre.y() - a.y()) > 0) {
            nx = -nx;
            ny = -ny;
        }
        const int k = piece->n++;
        piece->nx[k] = float(nx);
        piece->ny[k] = float(ny);
        piece->c[k] = float(nx * a.x() + ny * a.y());
    }
    if (piece->n < 3)
        return false;
    // Four edges always, so the per-pixel loop has no count to follow: a triangle repeats its first.
    for (int k = piece->n; k < 4; ++k) {
        // Repeating an edge is harmless, since the sweep takes the maximum of the four distances
        // and a duplicate cannot change it.
        piece->nx[k] = piece->nx[0];
        piece->ny[k] = piece->ny[0];
        piece->c[k] = piece->c[0];
    }
    return true;
}

// The pieces of one polyline stroked radius r either side; round joins as fans of triangles.
void piecesOf(const QPolygonF &line, bool closed, double r, bool square, bool round, std::vector<Piece> *out)
{
    // Drops points that are not finite or that repeat the one before, so that unit() below never
    // divides by a zero length.
    QPolygonF p;
    p.reserve(line.size());
    for (const QPointF &q : line) {
        if (!std::isfinite(q.x()) || !std::isfinite(q.y()))
            continue;
        if (p.isEmpty() || QLineF(p.last(), q).length() > 1e-6)
            p.append(q);
    }
    // A closed line may repeat its first point at the end. The repeat goes, because the closing
    // segment is made by the index wrapping round and would otherwise have no length.
    if (closed && p.size() > 2 && QLineF(p.first(), p.last()).length() <= 1e-6)
        p.removeLast();
    const int n = int(p.size());
    if (n < 2)
        return;
    // With two points left, a closed line has one segment, not one there and one back.
    const int segments = closed && n > 2 ? n : n - 1;
    auto unit = [&](int i) {
        const QPointF d = p.at((i + 1) % n) - p.at(i);
        return d / std::hypot(d.x(), d.y());
    };
    Piece piece;
    for (int i = 0; i < segments; ++i) {
        const QPointF u = unit(i), nrm(-u.y() * r, u.x() * r);
        QPointF a = p.at(i), b = p.at((i + 1) % n);
        // Ends at a join reach half a pixel on under the next piece: two pieces meeting edge to edge would each
        // give the pixels on that edge half their coverage, a seam across the stroke.
        const bool joinedAtStart = closed || i > 0, joinedAtEnd = closed || i < segments - 1;
        // Square caps lengthen the line by r at its free ends only; a flat free end stays where it
        // is.
        if (joinedAtStart)
            a -= u * 0.5;
        else if (square)
            a -= u * r;
        if (joinedAtEnd)
            b += u * 0.5;
        else if (square)
            b += u * r;
        const QPointF quad[4] = {a + nrm, b + nrm, b - nrm, a - nrm};
        if (makePiece(quad, 4, &piece))
            out->push_back(piece);
    }
    // Bevel joins: the triangle on the outer side of each turn.
    for (int i = closed && n > 2 ? 0 : 1; i < (closed && n > 2 ? n : n - 1); ++i) {
        const QPointF u1 = unit((i - 1 + n) % n), u2 = unit(i);
        const double cross = u1.x() * u2.y() - u1.y() * u2.x();
        // A line running straight on leaves no wedge to fill. A line doubling back also has a
        // cross product near zero, but its directions oppose, so it goes on and gets its join.
        if (std::abs(cross) < 1e-9 && u1.x() * u2.x() + u1.y() * u2.y() > 0)
            continue;
        // The normal (-u.y, u.x) lies on the side a positive cross product turns towards, so the
        // outer side is the opposite one. For u1 = (1, 0) and u2 = (0, 1) the cross is 1, side is
        // -r, and the outer corners lie at (0, -r) and (r, 0) from the vertex.
        const double side = cross > 0 ? -r : r;
        const QPointF &at = p.at(i);
        if (!round) {
            const QPointF tri[3] = {at, at + side * QPointF(-u1.y(), u1.x()), at + side * QPointF(-u2.y(), u2.x())};
            if (makePiece(tri, 3, &piece))
                out->push_back(piece);
            continue;
        }
        // The arc from one side's normal to the other's in steps whose chords stay within a tenth of a pixel of it;
        // each triangle reaches a pixel into the next, so that no seam shows where two meet.
        const double from = std::atan2(side * u1.x(), -side * u1.y());
        double turn = std::atan2(side * u2.x(), -side * u2.y()) - from;
        // Brings the turn into (-π, π], so the fan takes the short way round whatever side of
        // atan2's jump the two angles fell on.
        turn -= 2 * M_PI * std::floor(turn / (2 * M_PI));
        if (turn > M_PI)
            turn -= 2 * M_PI;
        // A chord over angle s strays r(1 - cos(s/2)) from its arc, which is solved here for 0.1.
        // With r = 5 a step may be about 0.40, so a quarter turn of 1.57 takes 4 steps, each
        // overlapping its neighbours by 1/5 radian, a pixel at the rim. The max keeps acos in its
        // domain for tiny radii.
        const double most = 2 * std::acos(std::max(-1.0, 1 - 0.1 / r));
        const int steps = std::clamp(int(std::ceil(std::abs(turn) / most)), 1, 64);
        // Never more than one step, and carrying the turn's sign, so that it widens the triangle
        // in both directions of turning.
        const double overlap = std::copysign(std::min(1 / r, std::abs(turn) / steps), turn);
        for (int k = 0; k < steps; ++k) {
            const double a0 = from + turn * k / steps - (k > 0 ? overlap : 0);
            const double a1 = from + turn * (k + 1) / steps + (k + 1 < steps ? overlap : 0);
            // Out to the arc's chord and a little past it, so that the chord's middle reaches the circle.
            const double reach = r / std::cos(std::min(std::abs(a1 - a0) / 2, 1.5));
            const QPointF tri[3] = {at, at + reach * QPointF(std::cos(a0), std::sin(a0)),
                                    at + reach * QPointF(std::cos(a1), std::sin(a1))};
            if (makePiece(tri, 3, &piece))
                out->push_back(piece);
        }
    }
}

// The x range a piece can cover on the row whose centre is py (pixels within the one-pixel ramp included).
bool rowRange(const Piece &piece, double py, double *lo, double *hi)
{
    // The piece cut to the slab py ± 1: its vertices inside and its edges' crossings of the slab's lines.
    double a = INFINITY, b = -INFINITY;
    const double y0 = py - 1, y1 = py + 1;
    const int n = piece.nv;
    for (int i = 0; i < n; ++i) {
        const QPointF &p = piece.v[i], &q = piece.v[(i + 1) % n];
        if (p.y() >= y0 && p.y() <= y1) {
            a = std::min(a, p.x());
            b = std::max(b, p.x());
        }
        for (const double y : {y0, y1}) {
            // Strictly opposite signs mean a true crossing, so the division below cannot be by
            // zero. A vertex lying exactly on a slab line was already taken by the test above.
            if ((p.y() - y) * (q.y() - y) < 0) {
                const double x = p.x() + (y - p.y()) * (q.x() - p.x()) / (q.y() - p.y());
                a = std::min(a, x);
                b = std::max(b, x);
            }
        }
    }
    *lo = a - 1;
    *hi = b + 1;
    return a <= b;
}

} // namespace

// Holds the cut geometry apart from any clip or limit, so one set can be swept several times. It
// is handed out as const, which keeps the order the sweep relies on.
class Pieces
{
public:
    std::vector<Piece> list; // by their top rows
};

std::shared_ptr<const Pieces> pieces(const QList<QPolygonF> &lines, bool closed, double width, Qt::PenCapStyle cap,
                                     Qt::PenJoinStyle join)
{
    auto made = std::make_shared<Pieces>();
    // Pens thinner than a pixel are drawn one pixel wide, as the raster engine draws them.
    const double r = std::max(width, 1.0) / 2;
    // Written negated so that a NaN width, which passes through std::max, also ends with no pieces
    // rather than with broken geometry.
    if (!(r < 1e6))
        return made;
    for (const QPolygonF &line : lines)
        piecesOf(line, closed, r, cap == Qt::SquareCap, join == Qt::RoundJoin, &made->list);
    // The sweep takes pieces in with an index that only moves forward, so they must come by rising
    // top; in another order some would join late and lose their upper rows.
    std::sort(made->list.begin(), made->list.end(), [](const Piece &a, const Piece &b) { return a.top < b.top; });
    return made;
}

coverage::Mask stroke(const QList<QPolygonF> &lines, bool closed, double width, Qt::PenCapStyle cap,
                      const coverage::Mask *clip, const QRect &limit, Qt::PenJoinStyle join)
{
    return stroke(*strokecoverage::pieces(lines, closed, width, cap, join), clip, limit);
}

// Sweeps the rows within limit, and within the clip's bounds if there is one, from top to bottom.
// The runs come out by row, then by column, each with one value per pixel and none of them zero.
// Without coverage the result is a default Mask.
coverage::Mask stroke(const Pieces &made, const coverage::Mask *clip, const QRect &limit)
{
    coverage::Mask mask;
    const std::vector<Piece> &pieces = made.list;
    if (pieces.empty() || limit.isEmpty())
        return mask;
    size_t next = 0;

    QRect rows = limit;
    if (clip) {
        if (clip->rect.isEmpty())
            return mask;
        rows &= clip->rect;
    }
    // Where each of the clip's rows starts among its runs.
    std::vector<qsizetype> clipRow;
    if (clip) {
        // One entry more than there are rows, so that row r's runs are always clipRow[r] up to
        // clipRow[r + 1]. This needs the clip's runs sorted by row.
        clipRow.assign(size_t(clip->rect.height()) + 1, clip->runs.size());
        for (qsizetype i = clip->runs.size() - 1; i >= 0; --i)
            clipRow[size_t(clip->runs.at(i).y - clip->rect.top())] = i;
        // Rows without runs take the start of the next row, which makes their range empty. Runs on
        // rows 0, 0 and 2 of a clip three rows high give 0, 2, 2, 3: row 1 goes from 2 to 2.
        for (qsizetype y = qsizetype(clipRow.size()) - 2; y >= 0; --y)
            clipRow[size_t(y)] = std::min(clipRow[size_t(y)], clipRow[size_t(y) + 1]);
    }
    std::vector<float> row(size_t(rows.width()), 0.0f);
    // Shifted so that cov is indexed by device column; only columns within rows may be touched.
    float *cov = row.data() - rows.left();
    std::vector<const Piece *> active;
    std::vector<std::pair<int, int>> spans; // columns the row's pieces reach, merged
    std::vector<uchar> values;
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    // Lays pixels x0 .. x1 - 1 of row y: coverage times the clip's (scale per pixel, or 255 for all).
    auto lay = [&](int y, int x0, int x1, const uchar *scale) {
        int x = x0;
        while (x < x1) {
            auto value = [&](int at) {
                // Rounded to the nearest of 0 to 255. Testing this rounded and clipped value, not
                // the float, is what keeps zeros out of the runs.
                const int k = int(cov[at] * 255.0f + 0.5f);
                return scale ? (k * scale[at - x0] + 127) / 255 : k;
            };
            while (x < x1 && value(x) == 0)
                ++x;
            if (x >= x1)
                break;
            const int start = x;
            const qint32 offset = qint32(values.size());
            for (int v; x < x1 && (v = value(x)) > 0; ++x)
                values.push_back(uchar(v));
            mask.runs.append({start, y, x - start, offset});
            left = std::min(left, start);
            right = std::max(right, x - 1);
            top = std::min(top, y);
            bottom = y;
        }
    };
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        const double py = y + 0.5;
        // The 1.5 pixels taken in here and below are wider than the slab of 1 that rowRange uses,
        // so no piece is missed; rowRange makes the exact choice.
        while (next < pieces.size() && pieces[next].top <= py + 1.5)
            active.push_back(&pieces[next++]);
        active.erase(
            std::remove_if(active.begin(), active.end(), [py](const Piece *p) { return p->bottom < py - 1.5; }),
            active.end());
        if (active.empty()) {
            // A gap between pieces is passed over, but once none is left to come the sweep can
            // end.
            if (next >= pieces.size())
                break;
            continue;
        }
        spans.clear();
        const float fy = float(py);
        for (const Piece *piece : active) {
            double a, b;
            if (!rowRange(*piece, py, &a, &b))
                continue;
            const int x0 = std::max(rows.left(), int(std::floor(a)));
            const int x1 = std::min(rows.right() + 1, int(std::ceil(b)) + 1);
            if (x0 >= x1)
                continue;
            // These columns are noted before they are written, as the end of the row clears just
            // the noted ones.
            spans.emplace_back(x0, x1);
            // The edges' distances at this row's centre, so each pixel adds only its column's part.
            float base[4], nx[4];
            for (int e = 0; e < 4; ++e) {
                base[e] = piece->ny[e] * fy - piece->c[e];
                nx[e] = piece->nx[e];
            }
            for (int x = x0; x < x1; ++x) {
                const float fx = float(x) + 0.5f;
                const float d0 = nx[0] * fx + base[0], d1 = nx[1] * fx + base[1];
                const float d2 = nx[2] * fx + base[2], d3 = nx[3] * fx + base[3];
                const float d01 = d0 > d1 ? d0 : d1, d23 = d2 > d3 ? d2 : d3;
                // The largest signed distance to the four edge lines: negative inside the piece,
                // positive as soon as the centre is outside one edge.
                const float d = d01 > d23 ? d01 : d23;
                // A ramp one pixel wide centred on the edge: a pixel centre on the edge gets 0.5,
                // one 0.25 outside gets 0.25, and one half a pixel inside gets 1.
                float k = 0.5f - d;
                k = k < 0.0f ? 0.0f : k;
                k = k > 1.0f ? 1.0f : k;
                // The maximum, not the sum, so the overlaps made at joins and between fan
                // triangles do not darken the stroke.
                cov[x] = cov[x] > k ? cov[x] : k;
            }
        }
        if (spans.empty())
            continue;
        // Sorted by start, overlapping or touching spans can be joined in one pass: [2, 6) and [6,
        // 9) become [2, 9). Without this an overlap would be laid twice, as two runs over the same
        // pixels.
        std::sort(spans.begin(), spans.end());
        size_t merged = 0;
        for (size_t i = 1; i < spans.size(); ++i) {
            if (spans[i].first <= spans[merged].second)
                spans[merged].second = std::max(spans[merged].second, spans[i].second);
            else
                spans[++merged] = spans[i];
        }
        spans.resize(merged + 1);
        if (!clip) {
            for (const auto &span : spans)
                lay(y, span.first, span.second, nullptr);
        } else {
            const size_t at = size_t(y - clip->rect.top());
            size_t k = 0;
            for (qsizetype i = clipRow[at]; i < clipRow[at + 1]; ++i) {
                const coverage::Run &run = clip->runs.at(i);
                // Spans and the row's clip runs both go left to right, so a span that ended before
                // this run cannot meet a later one. A span reaching past the run is kept, and j
                // walks on separately, because it may meet the next run too.
                while (k < spans.size() && spans[k].second <= run.x)
                    ++k;
                for (size_t j = k; j < spans.size() && spans[j].first < run.x + run.length; ++j) {
                    const int x0 = std::max(spans[j].first, run.x), x1 = std::min(spans[j].second, run.x + run.length);
                    if (x0 >= x1)
                        continue;
                    // A solid run has no stored values and leaves the coverage as it is. Otherwise
                    // the pointer is moved on to the value for x0, since lay counts its scale from
                    // there.
                    lay(y, x0, x1,
                        run.offset == coverage::kSolidRun
                            ? nullptr
                            : reinterpret_cast<const uchar *>(clip->values.constData()) + run.offset + (x0 - run.x));
                }
            }
        }
        // The buffer must be all zero when the next row starts, because coverage is merged into it
        // by maximum; clearing the spans is enough and cheaper than the whole width.
        for (const auto &span : spans)
            std::fill(cov + span.first, cov + span.second, 0.0f);
    }
    mask.values = QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size()));
    if (bottom >= top)
        mask.rect = QRect(left, top, right - left + 1, bottom - top + 1);
    else
        mask = coverage::Mask();
    return mask;
}

// Cuts a polygon into its dashes. Dash, gap and offset count in units of pw, as in a QPen's
// pattern. The polygon is walked as an open line, so a closing edge is dashed only if the last
// point repeats the first.
QList<QPolygonF> dashes(const QPolygonF &polygon, double pw, double dash, double gap, double offset)
{
    QList<QPolygonF> out;
    const double on = dash * pw, period = (dash + gap) * pw;
    // A period above on means a gap above zero. With both lengths positive, left stays above zero
    // and the loop below always moves forward.
    if (!(on > 0) || !(period > on) || !std::isfinite(period) || polygon.size() < 2)
        return out;
    // Where the pattern stands at the polygon's start, in [0, period).
    double phase = std::fmod(offset * pw, period);
    if (phase < 0)
        phase += period;
    QPolygonF current;
    bool inDash = phase < on;
    double left = inDash ? on - phase : period - phase; // length to the pattern's next change
    if (inDash)
        current.append(polygon.first());
    for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
        const QPointF a = polygon.at(i), b = polygon.at(i + 1);
        const double length = QLineF(a, b).length();
        if (!std::isfinite(length))
            return {};
        double at = 0;
        // One segment can hold many changes. A segment of no length never enters, since left is
        // positive, so at / length is not a division by zero.
        while (length - at >= left) {
            at += left;
            const QPointF p = a + (b - a) * (at / length);
            if (inDash) {
                current.append(p);
                out.append(current);
                current.clear();
                left = gap * pw;
            } else {
                current.append(p);
                left = on;
            }
            inDash = !inDash;
        }
        // What is left of the dash or gap carries over to the next segment, so the pattern runs on
        // round corners, and a dash under way takes the corner as a point.
        left -= length - at;
        if (inDash)
            current.append(b);
    }
    if (inDash && current.size() > 1)
        out.append(current);
    return out;
}

// Gives each stored value of the band the distance along its line at the nearest point, in the
// same order as band.values. Solid runs have no values and get nothing; pixels that no segment
// comes near keep 0. Lengths start again from 0 on each line.
QList<float> arcLengths(const coverage::Mask &band, const QList<QPolygonF> &lines, double reach)
{
    const QRect box = band.rect;
    QList<float> arc(band.values.size(), 0.0f);
    if (box.isEmpty() || !(reach > 0) || !std::isfinite(reach))
        return arc;
    // Nearest distance and its arc length over the band's box, one segment at a time.
    const size_t cells = size_t(box.width()) * size_t(box.height());
    // The nearest distances are kept squared, which orders them the same and spares a root per
    // pixel.
    std::vector<float> nearest(cells, INFINITY), along(cells, 0.0f);
    reach = std::min(reach, double(std::max(box.width(), box.height()))) + 2;
    for (const QPolygonF &line : lines) {
        double start = 0;
        for (qsizetype i = 0; i + 1 < line.size(); ++i) {
            const QPointF a = line.at(i), b = line.at(i + 1);
            const double dx = b.x() - a.x(), dy = b.y() - a.y(), len2 = dx * dx + dy * dy, len = std::sqrt(len2);
            if (!(len > 1e-9) || !std::isfinite(len)) {
                continue;
            }
            // Pixels near the segment: its band as wide as the stroke can reach, the ends grown as much.
            const double r = reach;
            const QPointF u(dx / len, dy / len), n(-u.y() * r, u.x() * r);
            const QPointF quad[4] = {a - u * r + n, b + u * r + n, b + u * r - n, a - u * r - n};
            Piece piece;
            if (makePiece(quad, 4, &piece)) {
                const int y0 = std::max(box.top(), int(std::floor(piece.top))),
                          y1 = std::min(box.bottom(), int(std::ceil(piece.bottom)));
                for (int y = y0; y <= y1; ++y) {
                    double lo, hi;
                    if (!rowRange(piece, y + 0.5, &lo, &hi))
                        continue;
                    const int x0 = std::max(box.left(), int(std::floor(lo)));
                    const int x1 = std::min(box.right(), int(std::ceil(hi)));
                    const float qy = float(y + 0.5 - a.y());
                    float *d = nearest.data() + size_t(y - box.top()) * size_t(box.width()) - box.left();
                    float *s = along.data() + size_t(y - box.top()) * size_t(box.width()) - box.left();
                    for (int x = x0; x <= x1; ++x) {
                        const float qx = float(x + 0.5 - a.x());
                        // The nearest point of the segment as a fraction, held to its ends. For
                        // (0, 0) to (10, 0) with 20 already walked, the pixel centre (3.5, 1.5)
                        // gives t = 0.35, a squared distance of 2.25 and an arc length of 23.5.
                        const float t = std::clamp(float((qx * dx + qy * dy) / len2), 0.0f, 1.0f);
                        const float ex = qx - t * float(dx), ey = qy - t * float(dy);
                        const float e = ex * ex + ey * ey;
                        // On a tie the earlier segment keeps the pixel, so at a shared corner the
                        // result does not depend on rounding further on.
                        if (e < d[x]) {
                            d[x] = e;
                            s[x] = float(start + t * len);
                        }
                    }
                }
            }
            start += len;
        }
    }
    for (const coverage::Run &run : band.runs) {
        if (run.offset == coverage::kSolidRun)
            continue;
        const float *s = along.data() + size_t(run.y - box.top()) * size_t(box.width()) - box.left();
        for (int k = 0; k < run.length; ++k)
            arc[run.offset + k] = s[run.x + k];
    }
    return arc;
}

// Fades a band into dashes. Dash, gap and phase are in the units of arc, not multiples of a pen
// width, and arc must hold one entry per value of this band. Bad lengths or a null arc give an
// empty mask.
coverage::Mask dashed(const coverage::Mask &band, const float *arc, double dash, double gap, double phase,
                      const QRect &limit)
{
    coverage::Mask mask;
    const double period = dash + gap;
    if (!(dash > 0) || !(gap > 0) || !std::isfinite(period) || !std::isfinite(phase) || !arc)
        return mask;
    const float on = float(dash), whole = float(period), inverse = float(1 / period);
    // Brings the phase into one period from either sign: with dash 6 and gap 4, a phase of -3
    // becomes 7. The wrap in the loop needs it not to be negative.
    const float shift = float(phase - std::floor(phase / period) * period);
    std::vector<uchar> values;
    values.reserve(size_t(band.values.size()));
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    const uchar *cover = reinterpret_cast<const uchar *>(band.values.constData());
    std::vector<uchar> row;
    for (const coverage::Run &run : band.runs) {
        // Solid runs have no entries in arc to look up; stroke() stores a value for each pixel of
        // its runs, so its bands pass whole.
        if (run.y < limit.top() || run.y > limit.bottom() || run.offset == coverage::kSolidRun)
            continue;
        const int x0 = std::max(run.x, limit.left()), x1 = std::min(run.x + run.length, limit.right() + 1);
        if (x0 >= x1)
            continue;
        // The run's values first, in a loop the compiler can widen: arc lengths and the phase are not negative, so
        // truncation is the floor.
        const int n = x1 - x0;
        row.resize(size_t(n));
        const float *a = arc + run.offset + (x0 - run.x);
        const uchar *c = cover + run.offset + (x0 - run.x);
        for (int k = 0; k < n; ++k) {
            float p = a[k] + shift;
            p -= whole * float(int(p * inverse));
            // Distance into the dash (positive) or out of it (negative), one pixel of ramp across its ends.
            const float in = std::min(p, on - p), out = std::min(p - on, whole - p);
            // With dash 6 and gap 4, p = 5.75 is 0.25 inside and keeps 0.75 of the cover, so 200
            // becomes 150; p = 6.25 is 0.25 outside and keeps 0.25, so 50.
            const float inside = p < on ? in : -out;
            const float f = std::clamp(inside + 0.5f, 0.0f, 1.0f);
            row[size_t(k)] = uchar(int(float(c[k]) * f + 0.5f));
        }
        int k = 0;
        // Splits the row at its zeros, so the gaps between dashes cost neither runs nor values,
        // and each new offset counts into this mask's own values, not the band's.
        while (k < n) {
            while (k < n && row[size_t(k)] == 0)
                ++k;
            if (k >= n)
                break;
            const int start = k;
            while (k < n && row[size_t(k)] != 0)
                ++k;
            mask.runs.append({x0 + start, run.y, k - start, qint32(values.size())});
            values.insert(values.end(), row.begin() + start, row.begin() + k);
            left = std::min(left, x0 + start);
            right = std::max(right, x0 + k - 1);
            top = std::min(top, run.y);
            bottom = std::max(bottom, run.y);
        }
    }
    if (bottom < top)
        return coverage::Mask();
    mask.values = QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size()));
    mask.rect = QRect(left, top, right - left + 1, bottom - top + 1);
    return mask;
}

} // namespace borders::strokecoverage
