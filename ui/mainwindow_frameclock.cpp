// The frame clock: one render per tick, shared by every view and the matrix.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "media/mediapool.h"
#include "output/matrixsender.h"
#include "output/monitor.h"
#include "output/outputwindow.h"
#include "render/engine.h"
#include "render/frameclock.h"
#include "ui/canvas.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The warning colour of a frame clock that cannot keep 30 frames a second.
const char *const kOverrunStyle = "color:#ffb020; font-weight:700;";

} // namespace

void MainWindow::buildFrameMeter()
{
    frameLabel = new QLabel;
    frameLabel->setObjectName(QStringLiteral("frameMeter"));
    frameLabel->setContentsMargins(0, 0, 16, 0); // apart from the maker's line beside it
    statusBar()->addPermanentWidget(frameLabel);
}

void MainWindow::showFrameReport(const FrameMeter::Report &report)
{
    frameLabel->setText(i18n::tr("Khung hình %1 ms   •   %2 hình/giây")
                            .arg(report.frameMs, 0, 'f', 1)
                            .arg(report.framesPerSecond, 0, 'f', 1));
    frameLabel->setProperty("overrun", report.overrun);
    frameLabel->setStyleSheet(report.overrun ? QString::fromLatin1(kOverrunStyle) : QString());
}

void MainWindow::onFrameTimer()
{
    if (!tickClock.isValid())
        tickClock.start();
    // Against the deadline the tick was due at, not the moment the timer fired: lateness does not add up.
    const qint64 scheduled = tickDeadlineNs >= 0 ? tickDeadlineNs : tickClock.nsecsElapsed();
    const qint64 start = tickClock.nsecsElapsed();
    tickDueNs = scheduled;
    frameTick();
    const qint64 now = tickClock.nsecsElapsed();
    if (frameMeter.addTick(now - start, now))
        showFrameReport(frameMeter.report());
    tickDeadlineNs = nextTickDeadline(scheduled, now);
    // A cued scene is readied in the time left over, one step per tick, and only while a step fits easily.
    // With AUTO on, the scenes it may take are readied in turn whenever nothing else is.
    if (autoOn && !engine->readying() && !autoToReady.isEmpty()) {
        const ShowScene next = autoToReady.takeFirst();
        if (!engine->isProgram(next.scene))
            engine->cue(next.scene, outputScale(), next.transition);
    }
    if (engine->readying() && tickDeadlineNs - now >= kReadyRoomNs)
        engine->readyStep();
    frameTimer->start(millisecondsUntil(tickDeadlineNs, tickClock.nsecsElapsed()));
}

double MainWindow::outputScale() const
{
    return outputWindow->isVisible() ? 1.0
                                     : frameRenderScale(monitor->width(), project.width, matrixSender->isActive());
}

void MainWindow::frameTick()
{
    autoTick();
    // The videos show the instant the tick was due, not the moment it got to run. After AUTO's takes: a clip it
    // starts shows its first picture on this very frame.
    const qint64 due = std::exchange(tickDueNs, -1);
    pool->beginFrame(due >= 0 ? std::max<qint64>(0, tickClock.nsecsElapsed() - due) / 1e9 : 0.0);
    // The views are painted within the tick, not after it: the frame meter then times everything a tick costs the
    // GUI thread, and the views show the frame of their own tick.
    engine->advance(outputScale());
    if (outputWindow->isVisible())
        outputWindow->repaint();
    const bool minimized = isMinimized();
    feedMatrix(!minimized);
    if (!minimized) {
        monitor->repaint();
        canvas->repaint();
    }
    // Drivers of the live controls see this frame's state.
    notifyTick();
}
