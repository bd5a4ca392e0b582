/*
 * Sums the work and the overruns of ticks until a second has passed, then turns them into one
 * report and starts the next window at that tick's end.
 */
#include "render/framemeter.h"

#include "render/frameclock.h"

namespace {

constexpr qint64 kReportNs = 1000000000;
constexpr qint64 kBudgetNs = qint64(kFrameTickMs) * 1000000;

} // namespace

bool FrameMeter::addTick(qint64 workNs, qint64 endNs)
{
    if (windowStartNs < 0 || endNs < windowStartNs) {
        // The first tick only starts the clock: the time before it is no tick's.
        windowStartNs = endNs;
        workSumNs = 0;
        ticks = 0;
        overruns = 0;
        return false;
    }
    workSumNs += qMax<qint64>(0, workNs);
    ++ticks;
    overruns += workNs > kBudgetNs;
    const qint64 elapsed = endNs - windowStartNs;
    if (elapsed < kReportNs)
        return false;
    last.frameMs = workSumNs / 1e6 / ticks;
    last.framesPerSecond = ticks * 1e9 / elapsed;
    // With the mean within budget, 3 late ticks of 30 pass (30 > 30 is false) and 4 do not.
    last.overrun = workSumNs > kBudgetNs * ticks || overruns * 10 > ticks;
    windowStartNs = endNs;
    workSumNs = 0;
    ticks = 0;
    overruns = 0;
    return true;
}
