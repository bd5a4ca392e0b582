#pragma once

#include <QtGlobal>

// The frame clock's timing and render scale, shared by the window's tick and the headless sender so both feed
// the LEDs alike. Plain arithmetic, checked on its own.

// The frame rate every clock of the render path keeps: the period below is derived from it, and nothing else
// writes it again.
inline constexpr int kFramesPerSecond = 30;
// Ticks are scheduled against absolute deadlines one period apart, so a timer that fires late does not add its
// lateness to every later frame: over any long run the clock keeps kFramesPerSecond.
inline constexpr qint64 kFramePeriodNs = 1000000000 / kFramesPerSecond;
// The period in whole milliseconds (33): a timer's first wait and the budget a frame is measured against.
inline constexpr int kFrameTickMs = int(kFramePeriodNs / 1000000);
// The window never waits less than this between ticks, so a slow frame still leaves the interface time to react.
inline constexpr int kMinTickPauseMs = 8;
// Time before the next tick that a step of readying a cued scene needs: steps are taken only while one fits easily.
inline constexpr qint64 kReadyRoomNs = 20'000'000;
// Narrowest render while the output window is hidden, and the width the matrix needs to sample from.
inline constexpr int kMinMonitorRenderPx = 320;
inline constexpr int kMatrixRenderPx = 640;

// Render scale while the output window is hidden: tied to the program monitor's width (never below 320 pixels
// across, never above full size), and at least 640 pixels across (or full size) while the matrix is fed.
double frameRenderScale(int monitorWidth, int outputWidth, bool matrixSending);
// Render scale when only the matrix is fed and nothing is on screen: 640 pixels across, or full size.
double matrixOnlyRenderScale(int outputWidth);
// The deadline of the tick after the one scheduled for scheduledNs, when its work ended at nowNs (both on one
// monotonic clock, in nanoseconds): one period after the last deadline, but never sooner than 8 ms from now. A tick
// that overran is therefore followed by the minimum pause, not by a burst catching up on the missed deadlines.
qint64 nextTickDeadline(qint64 scheduledNs, qint64 nowNs);
// Whole milliseconds a timer started at nowNs waits to fire at or after deadlineNs (0 when it is due).
int millisecondsUntil(qint64 deadlineNs, qint64 nowNs);
