#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "i18n/makertexts.h"
#include "media/mediapool.h"
#include "output/matrixsender.h"
#include "output/monitor.h"
#include "output/outputwindow.h"
#include "remote/remotecontrol.h"
#include "render/caches.h"
#include "render/compositor.h"
#include "render/engine.h"
#include "render/frameclock.h"
#include "ui/canvas.h"
#include "ui/wheelguard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    WheelGuard::install();
    pool = new MediaPool(this);
    pool->followFrameClock(kFramePeriodNs / 1e9);
    engine = new Engine(&project, pool, this);
    canvas = new Canvas(pool);
    canvas->setProject(&project, 0);
    monitor = new Monitor(engine);
    outputWindow = new OutputWindow(engine, &project);
    matrixSender = new MatrixSender(this);
    matrixSender->setUniverseDiscovery(true);

    thumbTimer = new QTimer(this);
    thumbTimer->setSingleShot(true);
    thumbTimer->setInterval(600);
    connect(thumbTimer, &QTimer::timeout, this, &MainWindow::refreshSceneThumbnail);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildTopBar());
    auto *splitter = new QSplitter(Qt::Horizontal, central);
    QWidget *stage = buildStage();
    leftTabs = new QTabWidget;
    leftTabs->addTab(buildLibrary(), i18n::tr("Thư viện"));
    leftTabs->addTab(buildEffects(), i18n::tr("Hiệu ứng"));
    leftTabs->addTab(buildZones(), i18n::tr("Vùng && Viền"));
    leftTabs->setMinimumWidth(270);
    // The canvas edits zones exactly while the zones tab is showing.
    connect(leftTabs, &QTabWidget::currentChanged, this, [this](int index) {
        canvas->setZoneMode(index == 2);
        selectToolButton->setChecked(true);
    });
    QWidget *inspector = buildInspector();
    splitter->addWidget(leftTabs);
    splitter->addWidget(stage);
    splitter->addWidget(inspector);
    splitter->setStretchFactor(1, 1);
    // The preview and program monitors letter-box their pictures: the inspector's editors get the width.
    splitter->setSizes({300, 820, 320});
    splitter->setChildrenCollapsible(false);
    column->addWidget(splitter, 1);
    column->addWidget(buildScenes(), 0);
    setCentralWidget(central);

    statusLabel = new QLabel;
    statusBar()->addWidget(statusLabel);
    buildFrameMeter();
    statusBar()->addPermanentWidget(
        new QLabel(QStringLiteral("%1  •  %2  •  Hotline %3")
                       .arg(QCoreApplication::organizationName().isEmpty() ? QStringLiteral("KORVELLE")
                                                                           : QCoreApplication::organizationName(),
                            QString::fromUtf8(i18n::kMakerWeb), QString::fromUtf8(i18n::kMakerHotline))));

    // The library and the inspector take the layer selection, the dropped files and the text edit request.
    connect(canvas, &Canvas::selectionChanged, this, [this] {
        refreshLayers();
        syncInspector();
        noteView();
    });
    // A drag or a held arrow key on the canvas is one step, ended when the mouse or the key is released.
    connect(canvas, &Canvas::geometryChanged, this, [this] {
        syncInspector();
        markDirty(canvas->isResizing() ? QStringLiteral("Đổi cỡ lớp") : QStringLiteral("Di chuyển lớp"), canvas);
    });
    connect(canvas, &Canvas::filesDropped, this, [this](const QStringList &paths, const QPointF &pos) {
        addToLibrary(paths);
        addMediaLayers(paths, pos);
    });
    connect(canvas, &Canvas::editTextRequested, this, [this] {
        auto *text = propertiesBox->findChild<QPlainTextEdit *>(QStringLiteral("textEdit"));
        text->setFocus(Qt::OtherFocusReason);
        text->selectAll();
    });
    connect(canvas, &Canvas::zoneSelected, this, [this] {
        refreshZoneList();
        noteView();
    });
    connect(canvas, &Canvas::zonesChanged, this, [this] {
        refreshZoneList();
        if (project.zones.size() > history.current().zones.size())
            markDirty(QStringLiteral("Vẽ vùng"));
        else
            markDirty(canvas->isResizing() ? QStringLiteral("Đổi cỡ vùng") : QStringLiteral("Di chuyển vùng"), canvas);
    });
    connect(canvas, &Canvas::gestureFinished, this, &MainWindow::endGesture);
    // Typing into a field or turning a control ends when the focus moves on.
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::endGesture);
    connect(canvas, &Canvas::toolFinished, this, [this] { selectToolButton->setChecked(true); });
    connect(canvas, &Canvas::deleteRequested, this, [this] {
        if (canvas->isZoneMode())
            deleteSelectedZone();
        else
            deleteLayer();
    });
    connectOutputs();
    // Any display going away may be the LED display: take the output down rather than leave it stranded.
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { ledButton->setChecked(false); });

    // A number typed in is one step, committed by Enter or by leaving the field.
    for (QAbstractSpinBox *spin : findChildren<QAbstractSpinBox *>())
        connect(spin, &QAbstractSpinBox::editingFinished, this, &MainWindow::endGesture);

    buildShortcuts();
    resize(1440, 860);
    loadProject(Project::createNew(), QString());

    frameTimer = new QTimer(this);
    frameTimer->setTimerType(Qt::PreciseTimer);
    frameTimer->setSingleShot(true);
    connect(frameTimer, &QTimer::timeout, this, &MainWindow::onFrameTimer);
    frameTimer->start(kFrameTickMs);
}

void MainWindow::connectOutputs()
{
    connect(engine, &Engine::transitionFinished, this, &MainWindow::syncMedia);
    connect(outputWindow, &OutputWindow::closeRequested, this, [this] { ledButton->setChecked(false); });
}

MainWindow::~MainWindow()
{
    // Children going away move the focus and finish their editing: nothing may reach this window once its members
    // are gone.
    disconnect(qApp, nullptr, this, nullptr);
    // The remote control drives this window's live controls: it goes before they do.
    delete remote;
    remote = nullptr;
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // Closing the window must not leave the LEDs lit with the last picture; a window replaced by a language switch
    // has handed its outputs on and has none left.
    if (matrixSender)
        stopMatrix();
    delete outputWindow;
}

void MainWindow::loadProject(const Project &p, const QString &path)
{
    stopAuto();
    stopMatrix();
    pool->sync(nullptr, nullptr, nullptr);
    ledButton->setChecked(false);
    freezeButton->setChecked(false);
    overlayButton->setChecked(false);
    engine->reset();
    // Nothing kept for the old show can serve the new one; a language switch keeps the show (and the running
    // engine that uses them).
    if (!carryingShowOver)
        caches::clearAll();

    project = p;
    filePath = path;
    currentScene = 0;
    canvas->setSelectedLayer(QString());
    canvas->setSelectedZone(QString());
    // A loaded or new project starts a history of its own.
    history.reset(project);
    noteView();

    refreshViews();
    dirty = false;
    updateTitle();
    updateUndoButtons();
}

void MainWindow::updateTitle()
{
    const QString name = filePath.isEmpty() ? i18n::tr("Dự án mới") : QFileInfo(filePath).completeBaseName();
    setWindowTitle(QStringLiteral("%1%2 — %3")
                       .arg(name, dirty ? QStringLiteral(" *") : QString(), QStringLiteral("Lumivane by KORVELLE")));
    QString playing = i18n::tr("(chưa phát cảnh nào)");
    if (const Scene *live = engine->findScene(engine->programId()))
        playing = live->name;
    statusLabel->setText(i18n::trn("Khung xuất %1 × %2 px   •   %3 vùng LED   •   Đang phát: %4", project.zones.size())
                             .arg(project.width)
                             .arg(project.height)
                             .arg(project.zones.size())
                             .arg(playing));
}

void MainWindow::refreshZoneList()
{
    const bool was = updating;
    updating = true;
    zoneList->clear();
    for (const Zone &zone : project.zones) {
        auto *item = new QListWidgetItem(zone.name, zoneList);
        item->setData(Qt::UserRole, zone.id);
        if (zone.id == canvas->selectedZone())
            zoneList->setCurrentItem(item);
    }
    updating = was;
    refreshZoneEditor();
    updateTitle();
}

QPixmap MainWindow::sceneThumbnail(const Scene &scene)
{
    QImage image(112, 63, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.scale(112.0 / qMax(1, project.width), 63.0 / qMax(1, project.height));
    drawScene(painter, scene, pool, 2.0, true);
    painter.end();
    return QPixmap::fromImage(image);
}

void MainWindow::refreshSceneThumbnail()
{
    if (QListWidgetItem *item = scenesList->item(currentScene); item && currentScene < project.scenes.size())
        item->setData(Qt::DecorationRole, QIcon(sceneThumbnail(project.scenes.at(currentScene))));
}
