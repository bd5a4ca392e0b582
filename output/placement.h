#pragma once

#include "model/project.h"

#include <QRect>

// The output window's geometry, in device-independent pixels, for the project on a screen at screenGeometry with
// the given device pixel ratio (1 when not positive). The project's size and offsets are physical pixels, so the
// window covers exactly that many LED processor pixels.
QRect outputPlacement(const Project &project, const QRect &screenGeometry, double ratio);
