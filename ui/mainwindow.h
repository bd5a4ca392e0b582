#pragma once

#include "model/project.h"
#include "render/framemeter.h"
#include "render/testpattern.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>

#include <functional>

class Canvas;
class Engine;
class MatrixDialog;
class MatrixPreview;
class MatrixSender;
class MediaPool;
class Monitor;
class OutputWindow;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QWidget;

// The editor's only window. It owns the one project by value and every runtime object; panels reach each other
// only through its fields and operations.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // --- Shell
    // Replaces the open project and refreshes every panel; live output, freeze and overlay go off.
    void loadProject(const Project &p, const QString &path);
    // Every edit of the project ends here: modified flag, title, debounced thumbnail.
    void markDirty();
    // The same for a named edit: step is the untranslated name of the edit; consecutive calls with the same
    // non-null gesture (a slider dragged, a spin box typed into) belong to one continuous edit.
    void markDirty(const QString &step, const void *gesture = nullptr);
    // Window title and status line.
    void updateTitle();
    void refreshZoneList();
    // A 112 × 63 picture of scene for the scenes strip.
    QPixmap sceneThumbnail(const Scene &scene);
    void refreshSceneThumbnail();

    // --- Zones panel
    // The project zone selected on the canvas, or null.
    Zone *selectedZone();
    void refreshZoneEditor();
    // Applies change to the selected zone and marks the document modified; nothing while filling widgets.
    void editSelectedZone(const std::function<void(Zone &)> &change);
    void applyLayoutPreset(int index);
    void deleteSelectedZone();
    void deleteAllZones();

    // --- Layers
    void deleteLayer();

    // --- Live controls
    // The single way a scene goes live; kind empty means the project's own transition.
    void takeLive(int index, const QString &kind);
    // Players for the program, outgoing and edited scenes; mutes while blacked out.
    void syncMedia();
    void setLedOutput(bool on);
    // Shows the LED matrix dialog, building it on first use.
    void openMatrixDialog();
    void stopMatrix();

    // --- Stage
    void updateOverlay();
    void addTextLayer(const QString &text, const QString &textFx);

    // --- Scenes strip
    void refreshScenes();
    void selectScene(int row);
    void addScene(bool duplicate);
    void renameScene();
    void deleteScene();

    // --- Lifecycle
    void newProject();
    bool openProject(const QString &path);
    void openProjectDialog();
    bool save();
    bool saveTo(const QString &path);
    // True when the open project may be replaced or discarded (asks to save unsaved changes).
    bool maybeSave();

    void editScreenSetup();

    // --- Language
    // Applies code and, unless it is the language in force (or the operator declines turning the running
    // outputs off), replaces this window by a new one built in that language, carrying the project, its path,
    // modified flag, edited scene, quick text and geometry over. Returns the window in charge afterwards.
    MainWindow *changeLanguage(const QString &code);

    // --- Frame clock
    void frameTick();
    // Shows what the frame clock achieved: frame time and frames per second, in the warning colour on overrun.
    void showFrameReport(const FrameMeter::Report &report);

    // Read access for tests and tools.
    const Project &currentProject() const { return project; }
    const QString &currentFilePath() const { return filePath; }
    bool isDirty() const { return dirty; }
    int currentSceneIndex() const { return currentScene; }
    Engine *liveEngine() const { return engine; }
    MediaPool *mediaPool() const { return pool; }
    MatrixSender *matrix() const { return matrixSender; }
    OutputWindow *output() const { return outputWindow; }
    Monitor *programMonitor() const { return monitor; }
    QPushButton *ledToggle() const { return ledButton; }
    QPushButton *blackoutToggle() const { return blackoutButton; }
    QPushButton *freezeToggle() const { return freezeButton; }
    QPushButton *testPatternButton() const { return testButton; }
    QPushButton *matrixToggle() const { return matrixButton; }
    MatrixDialog *ledMatrixDialog() const { return matrixDialog; }
    QPushButton *overlayToggle() const { return overlayButton; }
    QLineEdit *quickText() const { return quickTextEdit; }
    QListWidget *scenesStrip() const { return scenesList; }
    QLabel *statusText() const { return statusLabel; }
    QLabel *frameTimeText() const { return frameLabel; }
    QTimer *frameClock() const { return frameTimer; }
    Canvas *editCanvas() const { return canvas; }
    QTabWidget *sideTabs() const { return leftTabs; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildTopBar();
    QPushButton *buildLanguageButton(QWidget *parent);
    void buildShortcuts();
    QWidget *buildStage();
    QWidget *buildScenes();
    QWidget *buildLibrary();
    QWidget *buildEffects();
    QWidget *buildZones();
    QWidget *buildInspector();
    void setTestPattern(TestPattern code, const QString &label);
    void onFrameTimer();
    // Samples the frame for the matrix once and hands it to the sender and, when shown, the preview.
    void feedMatrix(bool repaintPreview);
    void donate();
    void chooseBorderColor(bool second);

    Project project;
    QString filePath;
    bool dirty = false;
    bool updating = false;
    int currentScene = 0;

    MediaPool *pool = nullptr;
    Engine *engine = nullptr;
    Canvas *canvas = nullptr; // created without parent, placed by the stage
    Monitor *monitor = nullptr;
    OutputWindow *outputWindow = nullptr; // top level, deleted by the destructor
    MatrixSender *matrixSender = nullptr;
    QTimer *frameTimer = nullptr;
    QElapsedTimer tickClock;
    qint64 tickDeadlineNs = -1; // when the next tick is due, on tickClock
    FrameMeter frameMeter;
    QTimer *thumbTimer = nullptr;
    MatrixDialog *matrixDialog = nullptr;
    MatrixPreview *matrixPreview = nullptr;
    Project matrixFeed; // only its matrix settings: the sender's view of an already sampled grid

    QTabWidget *leftTabs = nullptr;
    QListWidget *scenesList = nullptr;
    QListWidget *zoneList = nullptr;
    QPushButton *selectToolButton = nullptr;
    QComboBox *fillModeCombo = nullptr;
    QWidget *zoneEditor = nullptr;
    QComboBox *presetCombo = nullptr;
    QSpinBox *zoneXSpin = nullptr;
    QSpinBox *zoneYSpin = nullptr;
    QSpinBox *zoneWSpin = nullptr;
    QSpinBox *zoneHSpin = nullptr;
    QSpinBox *zoneRadiusSpin = nullptr;
    QComboBox *borderStyleCombo = nullptr;
    QSpinBox *borderWidthSpin = nullptr;
    QSlider *borderSpeedSlider = nullptr;
    QPushButton *borderColorAButton = nullptr;
    QPushButton *borderColorBButton = nullptr;
    QComboBox *transitionCombo = nullptr;
    QSpinBox *transitionSpin = nullptr;
    QLineEdit *quickTextEdit = nullptr;
    QComboBox *quickFxCombo = nullptr;
    QPushButton *overlayButton = nullptr;

    QPushButton *ledButton = nullptr;
    QPushButton *blackoutButton = nullptr;
    QPushButton *freezeButton = nullptr;
    QPushButton *testButton = nullptr;
    QPushButton *matrixButton = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *frameLabel = nullptr; // frame time and frames per second achieved
    void buildFrameMeter();
};
