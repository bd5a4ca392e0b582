#pragma once

#include "model/project.h"

#include <QFont>
#include <QPainter>

// Draws test pattern code in output-frame pixels over the whole frame, ignoring zones: 1 (or any code other than
// 0 and 2 to 5) the numbered cabinet grid, 2 red, 3 green, 4 blue, 5 white; 0 draws nothing. The caller has
// scaled the painter to its render size.
void drawTestPattern(QPainter &painter, const Project &project, int code);

// The font of the grid's labels for the project's cabinet size.
QFont testPatternFont(const Project &project);
