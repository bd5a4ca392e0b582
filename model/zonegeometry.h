#pragma once

#include "model/project.h"

#include <QList>
#include <QPainterPath>
#include <QStringList>

// A zone's outline in output-frame pixels; used for drawing, clipping, mapping and hit-testing.
QPainterPath zonePath(const Zone &zone);

// The six layout preset names as Vietnamese source texts, in index order (translate before showing).
QStringList layoutPresetNames();
// The zones of preset index for a width × height frame, newly created and named from 1.
// An index outside 0 … 5 yields an empty list.
QList<Zone> layoutPresetZones(int index, int width, int height);
