// The language button of the top bar and the switch, which rebuilds the whole window in the new language.
#include "ui/mainwindow.h"

#include "app/languagelook.h"
#include "i18n/i18n.h"
#include "media/mediapool.h"
#include "output/matrixsender.h"
#include "remote/remotecontrol.h"
#include "ui/panelwidgets.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <utility>

QPushButton *MainWindow::buildLanguageButton(QWidget *parent)
{
    auto *button =
        makeButton(QStringLiteral("🌐 %1").arg(i18n::currentLanguage().toUpper()), parent, {}, i18n::tr("Ngôn ngữ"));
    button->setObjectName(QStringLiteral("language"));
    auto *menu = new QMenu(button);
    auto *group = new QActionGroup(menu);
    for (const auto &language : i18n::languages()) {
        QAction *action = menu->addAction(language.second);
        action->setData(language.first);
        action->setCheckable(true);
        action->setChecked(language.first == i18n::currentLanguage());
        group->addAction(action);
        const QString code = language.first;
        // Deferred: the window that owns the menu is replaced by the switch.
        connect(action, &QAction::triggered, this,
                [this, code] { QTimer::singleShot(0, this, [this, code] { changeLanguage(code); }); });
    }
    button->setMenu(menu);
    return button;
}

MainWindow *MainWindow::changeLanguage(const QString &code)
{
    if (code == i18n::currentLanguage())
        return this;
    if (ledButton->isChecked() || matrixSender->isActive()) {
        const auto answer = QMessageBox::question(
            this, i18n::tr("Ngôn ngữ"), i18n::tr("Đổi ngôn ngữ sẽ tắt màn LED và LED Matrix đang chạy. Tiếp tục?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            // The exclusive group has already moved the check mark: put it back.
            if (auto *button = findChild<QPushButton *>(QStringLiteral("language"))) {
                for (QAction *action : button->menu()->actions())
                    action->setChecked(action->data().toString() == i18n::currentLanguage());
            }
            return this;
        }
    }
    ledButton->setChecked(false);
    stopMatrix();
    frameTimer->stop();
    pool->sync(nullptr, nullptr, nullptr);

    i18n::applyLanguage(code);
    applyLanguageLook([](const QFont &font) { QApplication::setFont(font); });
    QSettings().setValue(QStringLiteral("language"), i18n::currentLanguage());

    auto *next = new MainWindow;
    next->setAttribute(Qt::WA_DeleteOnClose, testAttribute(Qt::WA_DeleteOnClose));
    if (dirty || !filePath.isEmpty() || history.canUndo() || history.canRedo()) {
        next->loadProject(project, filePath);
        next->scenesList->setCurrentRow(currentScene);
        // The steps go along: their names are translated when shown.
        next->history = history;
        next->dirty = dirty;
        next->updateTitle();
        next->updateUndoButtons();
    }
    next->quickTextEdit->setText(quickTextEdit->text());
    next->restoreGeometry(saveGeometry());
    // The remote control stays on, with its clients, now driving the new window.
    if (remote) {
        remote->setParent(next);
        remote->setControl(next);
        next->remote = std::exchange(remote, nullptr);
    }
    if (isVisible())
        next->show();
    hide();
    deleteLater();
    return next;
}
