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

int nextTickInterval(qint64 elapsedMs)
{
    return int(std::clamp<qint64>(kFrameTickMs - elapsedMs, kMinTickPauseMs, kFrameTickMs));
}

qint64 headlessTickPause(qint64 elapsedMs, qint64 remainingMs)
{
    return std::min<qint64>(kFrameTickMs - elapsedMs, remainingMs);
}
