#pragma once

// Coverage of thick polylines worked out per pixel, for the border strokes that change shape every frame (the
// electric arc, the marching dashes of a many-vertex outline). Qt's antialiasing rasteriser keeps a row's cells in
// a list searched for every edge it meets, so a stroke whose rows hold hundreds of edges (a jagged arc along a zone's
// side, thousands of dashes round a gear) costs milliseconds to seconds a frame. Here each straight piece of the
// stroke (a segment's band, a bevel join's triangle, a square end) is a convex polygon, and a pixel's coverage is the
// largest of its pieces': the distance from the pixel's centre to the piece with a one-pixel ramp. Where Qt draws the
// same stroke, pixels agree but for a few levels on slanted edges; cost follows the stroke's area.

#include "render/coverage.h"

#include <QList>
#include <QPolygonF>
#include <QRect>

#include <memory>

namespace borders::strokecoverage {

// The convex pieces of lines (in mask pixels) each stroked width wide, bevel or round joins, flat or square ends
// (closed lines have none), in the order the rows take them: made once and laid on every band of a frame.
class Pieces;
std::shared_ptr<const Pieces> pieces(const QList<QPolygonF> &lines, bool closed, double width, Qt::PenCapStyle cap,
                                     Qt::PenJoinStyle join = Qt::BevelJoin);

// The union of pieces, multiplied by clip's coverage when clip is given, over the pixels of limit only.
coverage::Mask stroke(const Pieces &pieces, const coverage::Mask *clip, const QRect &limit);
// The same, the pieces made on the way.
coverage::Mask stroke(const QList<QPolygonF> &lines, bool closed, double width, Qt::PenCapStyle cap,
                      const coverage::Mask *clip, const QRect &limit, Qt::PenJoinStyle join = Qt::BevelJoin);

// For each pixel of band (a mask with a value for every pixel, none compacted), the arc length along its subpath of
// the nearest point of lines (in mask pixels; each line's length counted from its start), looking reach pixels
// around each segment (the band's half width and a little): a field from which the pattern of dashes along the lines
// can be worked out per pixel.
QList<float> arcLengths(const coverage::Mask &band, const QList<QPolygonF> &lines, double reach);

// band with each pixel's coverage cut to the dashes (dash on, gap off, period dash + gap, all in the field's units)
// of a pattern standing at phase where each line starts, with a one-pixel ramp at each dash's ends; within limit.
coverage::Mask dashed(const coverage::Mask &band, const float *arc, double dash, double gap, double phase,
                      const QRect &limit);

// The dashes of a dash pattern (dash, gap, in pen widths) along polygon, a pen width pw, the pattern moved by offset
// pen widths, as Qt's dasher lays them: each subpath starts the pattern anew.
QList<QPolygonF> dashes(const QPolygonF &polygon, double pw, double dash, double gap, double offset);

} // namespace borders::strokecoverage
