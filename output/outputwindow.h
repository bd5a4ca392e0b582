#pragma once

#include "model/project.h"

#include <QWidget>

class Engine;
class QScreen;

// The borderless, always-on-top window over the display that feeds the LED processor. Shows the engine's last
// frame pixel for pixel; the operator can only ask to close it (closeRequested), never destroy it.
class OutputWindow : public QWidget
{
    Q_OBJECT
public:
    OutputWindow(Engine *engine, const Project *project, QWidget *parent = nullptr);

    // Places the window on screen at the project's size and offsets (physical pixels; see outputPlacement),
    // shows and raises it.
    void showOn(QScreen *screen);
    // The project whose size and placement the window follows (a window taking over the outputs).
    void setProject(const Project *p) { project = p; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Engine *engine;
    const Project *project;
};
