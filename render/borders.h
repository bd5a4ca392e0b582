#pragma once

#include "model/project.h"

#include <QPainter>
#include <QPainterPath>

namespace borders {

// Draws one zone's border along the inside of path (the zone outline in painter coordinates) at time t in seconds.
// Style "none" draws nothing. Leaves the painter as it found it.
void draw(QPainter &painter, const QPainterPath &path, const Border &border, double t);

} // namespace borders
