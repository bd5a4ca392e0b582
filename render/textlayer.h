#pragma once

#include "model/project.h"

#include <QPainter>

// Draws a text layer into its rectangle at animation time t (seconds). Leaves the painter as it found it.
void drawTextLayer(QPainter &painter, const Layer &layer, double t);
