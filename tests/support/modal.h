#pragma once

// Answering the modal boxes and dialogs a widget test brings up (they run their own event loop).

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace support {

// Runs act on the next modal widget as soon as it is up; gives up after three seconds.
inline void onNextModal(const std::function<void(QWidget *)> &act)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, tries = 0]() mutable {
        QWidget *w = QApplication::activeModalWidget();
        if (w || ++tries >= 300) {
            timer->stop();
            timer->deleteLater();
        }
        if (w)
            act(w);
    });
    timer->start(10);
}

// Clicks button on the next message box.
inline void answerBox(QMessageBox::StandardButton button)
{
    onNextModal([button](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->button(button)->click();
    });
}

} // namespace support
