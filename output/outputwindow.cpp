/*
 * Shows the engine's last frame in a frameless window that stays on top, placed on a chosen screen
 * by showOn. Escape and close requests only emit closeRequested, leaving the receiver to take the
 * window down.
 */
#include "output/outputwindow.h"

#include "i18n/i18n.h"
#include "output/placement.h"
#include "render/engine.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

OutputWindow::OutputWindow(Engine *engine, const Project *project, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), engine(engine), project(project)
{
    setCursor(Qt::BlankCursor);
    // Qt won't clear the background, so paintEvent has to cover the whole window, with black when
    // there is no frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(i18n::tr("%1 - Màn LED").arg(QStringLiteral("Lumivane by KORVELLE")));
}

void OutputWindow::showOn(QScreen *screen)
{
    if (screen && project) {
        // Tell the window system the target display first, so a ratio change there is applied to the geometry.
        if (windowHandle())
            windowHandle()->setScreen(screen);
        setGeometry(outputPlacement(*project, screen->geometry(), screen->devicePixelRatio()));
    }
    show();
    raise();
}

void OutputWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!engine || engine->lastFrame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The frame is stretched to the window without keeping its proportions.
    painter.drawImage(rect(), engine->lastFrame);
}

void OutputWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OutputWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open; calling close() from the receiver would only end
    // up here again.
    event->ignore();
    emit closeRequested();
}
