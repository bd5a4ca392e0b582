// The frame clock: one render per tick, shared by every view and the matrix.
#include "ui/mainwindow.h"

#include "output/matrixsender.h"
#include "output/monitor.h"
#include "output/outputwindow.h"
#include "render/engine.h"
#include "ui/frameclock.h"
#include "ui/scenepreview.h"

#include <QElapsedTimer>
#include <QTimer>

void MainWindow::onFrameTimer()
{
    QElapsedTimer elapsed;
    elapsed.start();
    frameTick();
    frameTimer->start(nextTickInterval(elapsed.elapsed()));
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
