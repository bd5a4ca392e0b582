#pragma once

#include "model/project.h"

#include <QPointF>
#include <QRect>
#include <QSize>

// Where a new media layer lands on a frame of frame pixels. An image of picture pixels (invalid when unknown) is
// shrunk to fit the frame if larger and centred on pos, or on the frame centre when pos.x() is negative; a video
// covers the frame; an audio strip sits near the bottom-left. The result is widened to whole pixels.
QRect mediaLayerRect(LayerType kind, const QSize &picture, const QPointF &pos, const QSize &frame);
