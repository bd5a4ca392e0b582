// The frame clock: one render per tick, shared by every view and the matrix.
#include "ui/mainwindow.h"

#include "output/matrixsender.h"
#include "output/monitor.h"
#include "output/outputwindow.h"
#include "render/engine.h"
#include "render/frameclock.h"
#include "ui/canvas.h"

#include <QElapsedTimer>
#include <QTimer>

void MainWindow::onFrameTimer()
{
    if (!tickClock.isValid())
        tickClock.start();
    // Against the deadline the tick was due at, not the moment the timer fired: lateness does not add up.
    const qint64 scheduled = tickDeadlineNs >= 0 ? tickDeadlineNs : tickClock.nsecsElapsed();
    frameTick();
    const qint64 now = tickClock.nsecsElapsed();
    tickDeadlineNs = nextTickDeadline(scheduled, now);
    frameTimer->start(millisecondsUntil(tickDeadlineNs, now));
}

void MainWindow::frameTick()
{
    if (outputWindow->isVisible()) {
        engine->advance(1.0);
        outputWindow->update();
    } else {
        engine->advance(frameRenderScale(monitor->width(), project.width, matrixSender->isActive()));
    }
    const bool minimized = isMinimized();
    feedMatrix(!minimized);
    if (minimized)
        return;
    monitor->update();
    canvas->update();
}
