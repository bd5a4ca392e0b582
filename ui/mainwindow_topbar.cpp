// The top bar, the live controls behind it and the application-wide shortcuts.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "lumivane/version.h"
#include "media/mediapool.h"
#include "output/matrixdialog.h"
#include "output/matrixsender.h"
#include "output/outputwindow.h"
#include "render/engine.h"
#include "ui/aboutdialog.h"
#include "ui/panelwidgets.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>

// Builds the bar and keeps the buttons that other methods need as members. The frozen, blackout
// and LED states show as the checked state of three buttons, and the work hangs on their toggled
// signal, so a click, a shortcut and a call from code all run the same handler.
QWidget *MainWindow::buildTopBar()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("topbar"));
    auto *outer = new QHBoxLayout(bar);
    // Two rows beside the logo: the show's files and settings above, the live controls below, so that every
    // button keeps its whole name in every language at the default window width.
    auto *rows = new QVBoxLayout;
    rows->setSpacing(4);
    auto *row = new QHBoxLayout;
    auto *live = new QHBoxLayout;
    rows->addLayout(row);
    rows->addLayout(live);

    auto *logo = new QLabel(bar);
    logo->setPixmap(QPixmap(QStringLiteral(":/logo.png")).scaledToHeight(42, Qt::SmoothTransformation));
    outer->addWidget(logo);
    outer->addSpacing(6);
    auto *title = new QLabel(QStringLiteral("LUMIVANE"), bar);
    title->setObjectName(QStringLiteral("title"));
    outer->addWidget(title);
    outer->addSpacing(14);
    // Stretch 1 hands all the spare width to the two rows; the logo and the title keep their own
    // size.
    outer->addLayout(rows, 1);

    // The last argument is only the tooltip: it names the key but does not bind it. The binding is
    // made in buildShortcuts, so the two have to be changed together.
    row->addWidget(makeButton(
        i18n::tr("Mới"), bar, [this] { newProject(); }, QStringLiteral("Ctrl+N")));
    row->addWidget(makeButton(
        i18n::tr("Mở"), bar, [this] { openProjectDialog(); }, QStringLiteral("Ctrl+O")));
    row->addWidget(makeButton(
        i18n::tr("Lưu"), bar, [this] { save(); }, QStringLiteral("Ctrl+S")));
    // The tooltips name the step each would take (updateUndoButtons).
    undoButton = makeButton(QStringLiteral("↶"), bar, [this] { undo(); });
    undoButton->setObjectName(QStringLiteral("undo"));
    // The button's text is just an arrow, so screen readers need a name of their own for it.
    undoButton->setAccessibleName(i18n::tr("Hoàn tác"));
    redoButton = makeButton(QStringLiteral("↷"), bar, [this] { redo(); });
    redoButton->setObjectName(QStringLiteral("redo"));
    redoButton->setAccessibleName(i18n::tr("Làm lại"));
    row->addWidget(undoButton);
    row->addWidget(redoButton);
    row->addWidget(makeButton(i18n::tr("Cài đặt màn LED"), bar, [this] { editScreenSetup(); }));
    matrixButton = makeButton(
        i18n::tr("LED Matrix"), bar, [this] { openMatrixDialog(); }, QStringLiteral("Art-Net, sACN, DDP (WLED)"));
    row->addWidget(matrixButton);
    QPushButton *remoteButton = makeButton(
        i18n::tr("Điều khiển từ xa"), bar, [this] { openRemoteDialog(); }, QStringLiteral("OSC, HTTP, WebSocket"));
    remoteButton->setObjectName(QStringLiteral("remote"));
    row->addWidget(remoteButton);
    row->addStretch();
    row->addWidget(buildLanguageButton(bar));
    row->addWidget(makeButton(i18n::tr("Giới thiệu"), bar, [this] {
        // exec() blocks until the dialog closes. The delete then frees it at once; as a child of
        // the window it would otherwise stay until the window itself is destroyed, one more for
        // every opening.
        QDialog *about = makeAboutDialog(this);
        about->exec();
        delete about;
    }));

    live->addStretch();
    buildAutoControls(bar, live);
    testButton =
        makeButton(i18n::tr("TEST MÀN"), bar, {}, i18n::tr("Lưới cabinet và màu thuần để cân màn, tìm điểm chết"));
    auto *testMenu = new QMenu(testButton);
    // One menu entry for each row of the table. The lambda holds copies of the code and the
    // translated label, so it does not depend on the loop variables once the loop is over.
    for (const testpatterns::TestPatternInfo &pattern : testpatterns::table()) {
        const QString label = i18n::tr(pattern.label);
        QAction *action = testMenu->addAction(label);
        action->setData(int(pattern.pattern));
        connect(action, &QAction::triggered, this,
                [this, code = pattern.pattern, label] { setTestPattern(code, label); });
    }
    testButton->setMenu(testMenu);
    live->addWidget(testButton);

    // These three get no click action: they are wired to toggled below, which also fires when
    // toggle() or setChecked() changes them from code, where clicked would stay silent.
    freezeButton = makeButton(i18n::tr("ĐÓNG BĂNG"), bar, {}, i18n::tr("Ctrl+F - giữ nguyên hình trên màn LED"));
    blackoutButton = makeButton(i18n::tr("TẮT ĐEN"), bar, {}, i18n::tr("Ctrl+B - đen màn và tắt tiếng"));
    ledButton = makeButton(i18n::tr("BẬT MÀN LED"), bar, {}, i18n::tr("Ctrl+L - nhấn ESC trên cửa sổ LED để đóng"));
    for (QPushButton *b : {freezeButton, blackoutButton, ledButton}) {
        b->setCheckable(true);
        live->addWidget(b);
    }
    connect(freezeButton, &QPushButton::toggled, this, [this](bool on) { engine->setFrozen(on); });
    // Releasing the button does not lift a black that autoBlack still asks for: with on false and
    // autoBlack true, the engine stays black. syncMedia then passes the new button state on as the
    // mute.
    connect(blackoutButton, &QPushButton::toggled, this, [this](bool on) {
        engine->blackout = on || autoBlack;
        syncMedia();
    });
    connect(ledButton, &QPushButton::toggled, this, &MainWindow::setLedOutput);
    return bar;
}

// label arrives already translated and becomes part of the button's text, so the operator sees
// which pattern is up. For Off it is ignored and the plain caption returns.
void MainWindow::setTestPattern(TestPattern code, const QString &label)
{
    engine->testPattern = code;
    testButton->setText(code == TestPattern::Off ? i18n::tr("TEST MÀN") : i18n::tr("TEST: %1").arg(label));
}

// Application context makes the keys work while another window of the program, such as the LED
// output, has the focus. Blackout, freeze and LED go through their buttons, so that the checked
// state and the engine cannot drift apart.
void MainWindow::buildShortcuts()
{
    auto add = [this](const QKeySequence &keys, const std::function<void()> &action) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [action] { action(); });
    };
    // Keys count from 1 and scenes from 0: F1 takes scene 0 and F12 scene 11. A key beyond the
    // last scene does nothing, because takeLive checks the index.
    for (int n = 1; n <= 12; ++n)
        add(QKeySequence(Qt::Key_F1 + (n - 1)), [this, n] { takeLive(n - 1, QString()); });
    add(QKeySequence(QStringLiteral("Ctrl+Return")), [this] { takeLive(currentScene, QString()); });
    add(QKeySequence(QStringLiteral("Ctrl+B")), [this] { blackoutButton->toggle(); });
    add(QKeySequence(QStringLiteral("Ctrl+F")), [this] { freezeButton->toggle(); });
    add(QKeySequence(QStringLiteral("Ctrl+L")), [this] { ledButton->toggle(); });
    add(QKeySequence::Save, [this] { save(); });
    add(QKeySequence::New, [this] { newProject(); });
    add(QKeySequence::Open, [this] { openProjectDialog(); });
    add(QKeySequence(QStringLiteral("Ctrl+Z")), [this] { undo(); });
    // Redo answers to two key sequences, each with a shortcut object of its own.
    add(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), [this] { redo(); });
    add(QKeySequence(QStringLiteral("Ctrl+Y")), [this] { redo(); });
}

// Puts a scene on the output. An empty kind or a negative ms falls back to the project's
// transition settings; an ms of 0 is a real value and is passed on as 0. An index outside the list
// is ignored.
void MainWindow::takeLive(int index, const QString &kind, int ms)
{
    if (index < 0 || index >= project.scenes.size())
        return;
    holdAuto(project.scenes.at(index).id);
    // Unchecking fires toggled, which unfreezes the engine before the take. If the button was not
    // checked, no signal is sent.
    freezeButton->setChecked(false);
    const Scene &scene = project.scenes.at(index);
    engine->take(scene.id, kind.isEmpty() ? project.transition : kind, ms < 0 ? project.transitionMs : ms);
    // Has to follow the take, because syncMedia asks the engine which scenes are now live and
    // outgoing.
    syncMedia();
    pool->restart(project.scenes.at(index));
    // Only the live mark moves: redrawing every scene's picture would hold the window at the moment of the take.
    thumbnailsReusable = true;
    refreshScenes();
    thumbnailsReusable = false;
    updateTitle();
}

// Tells the media pool which scenes matter now: the live one, the one being edited and the one
// being left. The edited pointer leads into project.scenes, so it is good only until that list
// changes, and it is null when currentScene is out of range.
void MainWindow::syncMedia()
{
    const Scene *outgoing = engine->findScene(engine->previousId());
    const Scene *program = engine->findScene(engine->programId());
    const Scene *edited =
        currentScene >= 0 && currentScene < project.scenes.size() ? &project.scenes.at(currentScene) : nullptr;
    pool->sync(program, edited, outgoing);
    pool->setMuted(blackoutButton->isChecked());
}

// Slot of the LED button. The caption names what the next press will do, so it reads "off" while
// the output is on.
void MainWindow::setLedOutput(bool on)
{
    if (!on) {
        ledButton->setText(i18n::tr("BẬT MÀN LED"));
        outputWindow->hide();
        return;
    }
    ledButton->setText(i18n::tr("TẮT MÀN LED"));
    // AUTO decides what is live, black included.
    if (engine->programId().isEmpty() && !autoOn)
        takeLive(currentScene, QString());
    // Comes after the possible take above, so that a scene has been sent to the engine before the
    // window appears.
    outputWindow->showOn(outputScreen());
    // With one screen the LED window gets the focus, so that ESC reaches it. With two or more, the
    // focus returns to this window and the operator can go on working.
    if (QGuiApplication::screens().size() < 2) {
        outputWindow->activateWindow();
        statusBar()->showMessage(i18n::tr("Chỉ có 1 màn hình — nhấn ESC để đóng cửa sổ LED."), 8000);
    } else {
        activateWindow();
    }
}

void MainWindow::stopMatrix()
{
    matrixSender->stop();
    matrixSender->setWiringCheck(false);
    // Deleting null does nothing, so this may run when no dialog was opened. Both pointers are
    // then cleared, so that later checks do not find a dead dialog or preview.
    delete matrixDialog;
    matrixDialog = nullptr;
    matrixPreview = nullptr;
    showMatrixSending(false);
}
