#pragma once

// The one bilinear scaler of the render path, for the zones (render/zonescale.h) and the effects' pictures
// (render/effects/raster.h): the horizontal filter of a placement (source columns and weights, computed once and
// kept by each thread under the cache owner) and the mixing of pixels across and down. Columns are weighed in 64ths,
// rounded (the wide kernels multiply bytes by signed bytes, so a weight and its complement must both fit in 0..127);
// rows in 256ths, truncated. The kernels of every instruction set give the same pixels.

#include "render/pixelmath.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace scaler {

// Target columns [x0, x0 + n) of a picture sourceWidth pixels wide whose left edge lands at left, step picture
// pixels a column, sampled at picture position (column centre) * step - centre. Without smoothing the nearest
// pixel on the left (with centre 0, the one the column centre falls on).
struct Placement
{
    int x0 = 0;
    int n = 0;
    int sourceWidth = 0;
    double left = 0;
    double step = 1;
    double centre = 0.5;
    bool smooth = true;

    bool operator==(const Placement &o) const
    {
        return x0 == o.x0 && n == o.n && sourceWidth == o.sourceWidth && left == o.left && step == o.step &&
               centre == o.centre && smooth == o.smooth;
    }
};

// The horizontal filter: for every target column the first of its two source columns (the second is the next one,
// so each column's pair is one 64-bit load; the last column of a picture is taken wholly as the second of the pair
// before it) and the weight of the second in 64ths. Past the picture's edges the edge pixel alone.
struct Columns
{
    std::vector<int> from;
    std::vector<quint8> weight;
    int sourceWidth = 0;

    // Per group of four columns, what the wide kernels load.
    struct alignas(32) Group
    {
        qint8 weights[32]; // (64 - w, w) for each channel of each column, as byte multipliers
        qint32 pairs[8];   // the group's pixel pairs as source pixels from first on
        int first;         // the group's first source pixel
        int span;          // the pairs lie within span pixels from first
    };
    std::vector<Group> groups;
    // Per group, (64 - w) and w of columns 0, 1 and of columns 2, 3 as 16-bit lanes (kernels without byte
    // multiplies); apart from the groups, which the widest kernels read row after row.
    struct alignas(16) Lanes
    {
        qint16 lanes[4][8];
    };
    std::vector<Lanes> lanes;

    qint64 bytes() const;
};

Columns makeColumns(const Placement &p);
// makeColumns, kept by the calling thread under the cache owner (render/caches.h): every band of every frame shows
// the same zones and effects at the same places.
std::shared_ptr<const Columns> columnsFor(const Placement &p);

// Source rows a and b mixed with weight f of b into out[0 .. n).
void mixRowsInto(quint32 *out, const quint32 *a, const quint32 *b, int n, quint32 f);

// Columns [begin, end) of source row src mixed across into out (indexed by column), every source pixel ORed with
// alpha first (0xff000000 forces an RGB32 picture's alpha). src holds the picture's sourceWidth pixels; padded: it
// holds eight more past the last pair any column reads.
void across(const quint32 *src, quint32 alpha, const Columns &cols, int begin, int end, quint32 *out, bool padded);

// Columns [begin, end) of rows a and b mixed across, then down with weight f of b, into out (indexed by column): for
// a picture shrunk several times across, where mixing whole source rows first would mix many pixels no column uses.
void acrossBoth(const quint32 *a, const quint32 *b, const Columns &cols, int begin, int end, quint32 f, quint32 *out);

} // namespace scaler
