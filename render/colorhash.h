#pragma once

#include <QColor>

// The deterministic hash behind every random-looking choice of effects, borders and the random-blocks transition:
// the same (i, k) gives the same value in [0, 1] on every run.
double hash01(int i, int k);

// a + (b - a) * f per red, green and blue channel, truncated; f is clamped to [0, 1] (NaN counts as 0).
// The result is opaque whatever the alpha of a and b.
QColor mixColor(const QColor &a, const QColor &b, double f);
