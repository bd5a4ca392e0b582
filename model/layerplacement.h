#pragma once

#include "model/project.h"

#include <QPointF>
#include <QRect>
#include <QSize>

// Where a new media layer lands on a frame of frame pixels. An image of picture pixels (invalid when unknown) is
// shrunk to fit the frame if larger and centred on pos, or on the frame centre when pos.x() is negative; a video
// covers the frame; an audio strip sits near the bottom-left. The result is widened to whole pixels.
QRect mediaLayerRect(LayerType kind, const QSize &picture, const QPointF &pos, const QSize &frame);
// count equal cells covering frame, row by row, in as many columns as the square root of count rounds up to: where
// several pictures chosen at once go, so that none hides another. Whole pixels; empty for count < 1.
QList<QRect> gridCells(int count, const QSize &frame);
