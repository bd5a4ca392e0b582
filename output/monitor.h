#pragma once

#include <QWidget>

class Engine;

// The program monitor: the engine's last frame letter-boxed inside the main window, with a red frame around it.
// It never renders; the frame clock asks it to repaint.
class Monitor : public QWidget
{
    Q_OBJECT
public:
    explicit Monitor(Engine *engine, QWidget *parent = nullptr);
    void setEngine(Engine *e) { engine = e; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Engine *engine;
};
