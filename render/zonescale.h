#pragma once

// The resampler that places the program picture into the zones: an opaque RGB32 picture scaled (bilinear) onto a
// rectangle of a 32-bit image and seen through a zone's outline mask. It does what drawing the picture through
// the outline as an antialiased clip does, for the one case the zone mapping needs, at a fraction of the general
// path's cost: rows are mixed first, then columns with weights and byte shuffles computed once per call.
// Pictures stay within a level or two of that general drawing, which remains the reference (tests compare them).

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

namespace coverage {
struct Mask;
}

namespace zonescale {

// Draws picture (RGB32) scaled over target onto image (RGB32 or premultiplied ARGB32), where frame pixel (x, y) is
// image pixel (x + shift.x(), y + shift.y()) and target, mask and clip are in frame pixels. Pixels the mask covers
// within clip get the picture mixed by their coverage (fully covered ones are replaced); the rest stay as they are.
// A null mask covers all of clip. Picture pixels are sampled at pixel centres and its edges repeated outwards.
void drawThrough(QImage &image, QPoint shift, const QRect &clip, const QImage &picture, const QRectF &target,
                 const coverage::Mask *mask);

} // namespace zonescale
