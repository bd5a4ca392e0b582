/*
 * Stateless clamps for frame size and tick timing.
 */
#include "ui/frameclock.h"

#include <algorithm>

double frameRenderScale(int monitorWidth, int outputWidth, bool matrixSending)
{
    const double w = std::max(1, outputWidth);
    double s = std::min(1.0, std::max(320, monitorWidth) / w);
    // Monitor 480, output 1920: 0.25 rises to about 0.33.
    if (matrixSending)
        s = std::max(s, std::min(1.0, 640 / w));
    return s;
}

int nextTickInterval(qint64 elapsedMs)
{
    // A 30 ms tick leaves 3, raised to 8.
    return int(std::clamp<qint64>(33 - elapsedMs, 8, 33));
}
