/*
 * Turns widths in pixels into render scales and nanosecond deadlines into timer waits; it keeps no
 * state, so the caller passes in the deadline each wait is reckoned from.
 */
#include "render/frameclock.h"

#include <algorithm>

double frameRenderScale(int monitorWidth, int outputWidth, bool matrixSending)
{
    const double w = std::max(1, outputWidth);
    double s = std::min(1.0, std::max(kMinMonitorRenderPx, monitorWidth) / w);
    if (matrixSending)
        s = std::max(s, std::min(1.0, kMatrixRenderPx / w));
    return s;
}

double matrixOnlyRenderScale(int outputWidth)
{
    return std::min(1.0, double(kMatrixRenderPx) / std::max(1, outputWidth));
}

qint64 nextTickDeadline(qint64 scheduledNs, qint64 nowNs)
{
    return std::max(scheduledNs + kFramePeriodNs, nowNs + qint64(kMinTickPauseMs) * 1000000);
}

int millisecondsUntil(qint64 deadlineNs, qint64 nowNs)
{
    const qint64 ns = deadlineNs - nowNs;
    // Rounded up, so 1 ns left waits 1 ms instead of firing early.
    return ns <= 0 ? 0 : int((ns + 999999) / 1000000);
}
