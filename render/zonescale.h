#pragma once

// The resampler that places the program picture into the zones: an opaque RGB32 picture scaled (bilinear) onto a
// rectangle of a 32-bit image and seen through a zone's outline mask. It does what drawing the picture through
// the outline as an antialiased clip does, for the one case the zone mapping needs, at a fraction of the general
// path's cost: rows are mixed first, then columns, through the render path's one scaler (render/scaler.h).
// Pictures stay within a level or two of that general drawing, which remains the reference (tests compare them).

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include "render/coverage.h"

namespace zonescale {

// A zone outline's coverage as the resampler uses it: the runs it covers wholly (their values are not kept) and the
// partly covered pixels, each a coverage::Mask in frame pixels.
struct Cover
{
    coverage::Mask full;
    coverage::Mask edges;
};
// mask split into wholly and partly covered runs.
Cover split(const coverage::Mask &mask);

// Draws picture (RGB32) scaled over target onto image (RGB32 or premultiplied ARGB32), where frame pixel (x, y) is
// image pixel (x + shift.x(), y + shift.y()) and target, cover and clip are in frame pixels. Pixels the cover covers
// within clip get the picture mixed by their coverage (fully covered ones are replaced); the rest stay as they are.
// A null cover covers all of clip. Picture pixels are sampled at pixel centres and its edges repeated outwards.
// overBlack mixes the partly covered pixels with black instead of what they hold.
void drawThrough(QImage &image, QPoint shift, const QRect &clip, const QImage &picture, const QRectF &target,
                 const Cover *cover, double opacity = 1, bool overBlack = false);

// The picture rows drawThrough reads, first to last, for frame row y when it draws picture (of this size) over
// target.
void rowsRead(const QSize &picture, const QRectF &target, int y, int *first, int *last);

// Black on the pixels within reach (frame pixels) that cover does not touch, on image as drawThrough addresses it.
void clearAround(QImage &image, QPoint shift, const QRect &reach, const Cover &cover);

// The image painter draws on, when the resampler may write it directly: a 32-bit image of its own (a shared one
// would be copied on the first write, away from what the painter draws on) at device pixel ratio 1, painted in
// source-over with smooth pictures and no clip. Null otherwise.
QImage *directTarget(QPainter &painter);

// picture (RGB32) drawn smoothly scaled over target on painter at its opacity, as drawImage(target, picture) draws
// it, when the painter allows: a 32-bit image moved from painter coordinates by whole pixels, source-over, no clip,
// no antialiasing. False, with nothing drawn, otherwise.
bool drawScaled(QPainter &painter, const QImage &picture, const QRectF &target);

} // namespace zonescale
