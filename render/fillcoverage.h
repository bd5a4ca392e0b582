#pragma once

// The coverage of a filled outline worked out from the area each of its edges sweeps in every pixel, for outlines
// whose rows hold many edges: Qt's antialiasing rasteriser keeps a row's cells in a list searched for every edge it
// meets and walks every edge again for each band of rows its small pool holds, so an outline whose edges criss-cross
// the frame (scattered points, a sunburst of deep rays) costs hundreds of milliseconds to fill or clip to. Here the
// cost follows the edges' length and the pixels. The same area arithmetic as Qt's, in floating point: pixels agree
// with Qt's but for a level or two where edges pass.

#include "render/coverage.h"

#include <QPainterPath>
#include <QRect>
#include <QTransform>

namespace coverage {

// True when path, mapped through transform, crosses its rows so often on average that Qt's rasteriser is slow on it.
bool crowded(const QPainterPath &path, const QTransform &transform);

// The mask of path filled by its fill rule, mapped through transform, over the device pixels of area.
Mask filled(const QPainterPath &path, const QTransform &transform, const QRect &area);

} // namespace coverage
