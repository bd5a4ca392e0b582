#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QList>
#include <QPainterPath>
#include <QStringList>

// A zone's outline in output-frame pixels; used for drawing, clipping, mapping and hit-testing.
QPainterPath zonePath(const Zone &zone);
// Points of a polygon zone's outline that zonePath draws: all of them, or fewer evenly spread when there are more
// than limits::kZonePointsMax or the outline crosses its rows more than limits::kZoneCrossingsMax times on average.
qsizetype drawnZonePoints(const Zone &zone);
// Bytes that tell apart the outlines zonePath draws: the shape, rectangle, corner radius and the points drawn (of a
// thinned outline only those kept). Render caches key on it every frame, so it never reads every point of a
// polygon of a million.
QByteArray zoneShapeKey(const Zone &zone);

// The six layout preset names as Vietnamese source texts, in index order (translate before showing).
QStringList layoutPresetNames();
// The zones of preset index for a width × height frame, newly created and named from 1.
// An index outside 0 … 5 yields an empty list.
QList<Zone> layoutPresetZones(int index, int width, int height);
