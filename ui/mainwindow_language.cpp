// The language button of the top bar and the switch, which rebuilds the whole window in the new language.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "i18n/languagelook.h"
#include "media/mediapool.h"
#include "output/matrixdialog.h"
#include "output/matrixsender.h"
#include "output/monitor.h"
#include "output/outputwindow.h"
#include "remote/remotecontrol.h"
#include "render/engine.h"
#include "ui/canvas.h"
#include "ui/panelwidgets.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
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
    // Only the window is rebuilt: the wall keeps its picture, so there is nothing to ask.
    frameTimer->stop();
    thumbTimer->stop();

    i18n::applyLanguage(code);
    applyLanguageLook([](const QFont &font) { QApplication::setFont(font); });
    QSettings().setValue(QStringLiteral("language"), i18n::currentLanguage());

    carryingShowOver = true;
    auto *next = new MainWindow;
    next->setAttribute(Qt::WA_DeleteOnClose, testAttribute(Qt::WA_DeleteOnClose));
    const bool live = !engine->programId().isEmpty() || !engine->previousId().isEmpty();
    if (dirty || !filePath.isEmpty() || history.canUndo() || history.canRedo() || live) {
        next->loadProject(project, filePath);
        next->scenesList->setCurrentRow(currentScene);
        // The steps go along: their names are translated when shown.
        next->history = history;
        next->viewBefore = viewBefore;
        next->dirty = dirty;
        next->leftTabs->setCurrentIndex(leftTabs->currentIndex());
        next->canvas->setSelectedZone(canvas->selectedZone());
        next->canvas->setSelectedLayer(canvas->selectedLayer());
        next->refreshLayers();
        next->syncInspector();
        next->refreshZoneList();
        next->updateUndoButtons();
    }
    carryingShowOver = false;
    next->quickTextEdit->setText(quickTextEdit->text());
    next->quickFxCombo->setCurrentIndex(quickFxCombo->currentIndex());
    next->takeOverOutputs(this);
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

void MainWindow::takeOverOutputs(MainWindow *from)
{
    // This window's own runtime objects are fresh and idle: the running ones replace them.
    delete matrixDialog;
    matrixDialog = nullptr;
    matrixPreview = nullptr;
    delete outputWindow;
    delete engine;
    delete matrixSender;
    delete pool;
    const bool matrixShown = from->matrixDialog && from->matrixDialog->isVisible();
    // The old dialog speaks the old language; deleting it leaves the sender running.
    delete from->matrixDialog;
    from->matrixDialog = nullptr;
    from->matrixPreview = nullptr;

    pool = std::exchange(from->pool, nullptr);
    engine = std::exchange(from->engine, nullptr);
    matrixSender = std::exchange(from->matrixSender, nullptr);
    outputWindow = std::exchange(from->outputWindow, nullptr);
    for (QObject *object : std::initializer_list<QObject *>{pool, engine, matrixSender, outputWindow})
        disconnect(object, nullptr, from, nullptr);
    pool->setParent(this);
    engine->setParent(this);
    matrixSender->setParent(this);
    engine->setProject(&project);
    outputWindow->setProject(&project);
    canvas->setPool(pool);
    monitor->setEngine(engine);
    connectOutputs();

    // The controls show what runs, without acting again.
    const auto show = [](QPushButton *button, bool on) {
        const QSignalBlocker quiet(button);
        button->setChecked(on);
    };
    // As the operator left them (AUTO's black holds the engine dark without the blackout button).
    show(ledButton, from->ledButton->isChecked());
    show(blackoutButton, from->blackoutButton->isChecked());
    show(freezeButton, from->freezeButton->isChecked());
    show(overlayButton, from->overlayButton->isChecked());
    ledButton->setText(ledButton->isChecked() ? i18n::tr("TẮT MÀN LED") : i18n::tr("BẬT MÀN LED"));
    for (const testpatterns::TestPatternInfo &pattern : testpatterns::table()) {
        if (pattern.pattern == engine->testPattern)
            setTestPattern(pattern.pattern, i18n::tr(pattern.label));
    }
    showMatrixSending(matrixSender->isActive());
    // AUTO goes on where it was, with its hold and the schedule's brightness.
    director = from->director;
    autoOn = from->autoOn;
    autoBlack = from->autoBlack;
    autoBrightness = from->autoBrightness;
    heldScene = from->heldScene;
    showStatePath = from->showStatePath;
    showClock = from->showClock;
    updateAutoControls();
    syncMedia();
    refreshScenes();
    updateTitle();
    if (matrixShown)
        openMatrixDialog();
}
