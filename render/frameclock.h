#pragma once

#include <QtGlobal>

// The frame clock's timing and render scale, shared by the window's tick and the headless sender so both feed
// the LEDs alike. Plain arithmetic, checked on its own.

// One tick every 33 ms: about 30 frames a second.
inline constexpr int kFrameTickMs = 33;
// The window never waits less than this between ticks, so a slow frame still leaves the interface time to react.
inline constexpr int kMinTickPauseMs = 8;
// Narrowest render while the output window is hidden, and the width the matrix needs to sample from.
inline constexpr int kMinMonitorRenderPx = 320;
inline constexpr int kMatrixRenderPx = 640;

// Render scale while the output window is hidden: tied to the program monitor's width (never below 320 pixels
// across, never above full size), and at least 640 pixels across (or full size) while the matrix is fed.
double frameRenderScale(int monitorWidth, int outputWidth, bool matrixSending);
// Render scale when only the matrix is fed and nothing is on screen: 640 pixels across, or full size.
double matrixOnlyRenderScale(int outputWidth);
// Interval to the next tick after one that took elapsedMs: the rest of the 33 ms budget, never under 8 ms.
int nextTickInterval(qint64 elapsedMs);
// Headless pause after a tick that took elapsedMs with remainingMs of the run left: the rest of the 33 ms budget,
// cut short by the end of the run. No floor: without an interface to keep alive, a late frame goes straight on.
// Zero or less means no pause.
qint64 headlessTickPause(qint64 elapsedMs, qint64 remainingMs);
