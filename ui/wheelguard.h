#pragma once

#include <QObject>

// Keeps the mouse wheel from editing the show by accident: a spin box, combo box or slider takes the wheel only
// while it has the keyboard focus; otherwise the wheel goes on to what holds it (the panel scrolls). Such
// controls no longer take the focus from the wheel either. Installed once on the application.
class WheelGuard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Installs one guard on the running application (further calls do nothing).
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
