#pragma once

#include <QtGlobal>

// What the frame clock achieves, summed up about once a second for the operator: the mean time a tick's work took,
// the ticks per second actually run, and whether ticks overrun the 33 ms budget (the machine cannot keep 30 frames
// a second with this show). Plain arithmetic on times the caller measures, so it is checked on its own.
class FrameMeter
{
public:
    struct Report
    {
        double frameMs = 0;         // mean work of a tick, in milliseconds
        double framesPerSecond = 0; // ticks run per second of wall time
        bool overrun = false;       // the mean tick overran the budget, or more than one tick in ten did
    };

    // Notes a tick whose work took workNs and ended at endNs (nanoseconds on one monotonic clock). True when a
    // second or more has passed since the current report began: report() then holds the new figures and the next
    // second begins.
    bool addTick(qint64 workNs, qint64 endNs);
    const Report &report() const { return last; }

private:
    qint64 windowStartNs = -1;
    qint64 workSumNs = 0;
    int ticks = 0;
    int overruns = 0;
    Report last;
};
