#pragma once

#include <QtGlobal>

// The frame clock's arithmetic, kept apart from the window so it can be checked on its own.

// Render scale while the output window is hidden: tied to the program monitor's width (never below 320 pixels
// across, never above full size), and at least 640 pixels across (or full size) while the matrix is fed.
double frameRenderScale(int monitorWidth, int outputWidth, bool matrixSending);
// Interval to the next tick after one that took elapsedMs: the rest of the 33 ms budget, never under 8 ms.
int nextTickInterval(qint64 elapsedMs);
