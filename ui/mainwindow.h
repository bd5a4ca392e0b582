#pragma once

#include "model/project.h"
#include "render/testpattern.h"

#include <QMainWindow>
#include <QPixmap>

class Engine;
class MatrixDialog;
class MatrixPreview;
class MatrixSender;
class MediaPool;
class Monitor;
class OutputWindow;
class ScenePreview;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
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
    // Window title and status line.
    void updateTitle();
    void refreshZoneList();
    // A 112 × 63 picture of scene for the scenes strip.
    QPixmap sceneThumbnail(const Scene &scene);
    void refreshSceneThumbnail();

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

    // --- Frame clock
    void frameTick();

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
    QTimer *frameClock() const { return frameTimer; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildTopBar();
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

    Project project;
    QString filePath;
    bool dirty = false;
    bool updating = false;
    int currentScene = 0;

    MediaPool *pool = nullptr;
    Engine *engine = nullptr;
    ScenePreview *canvas = nullptr; // the editing view; a plain preview until the canvas exists
    Monitor *monitor = nullptr;
    OutputWindow *outputWindow = nullptr; // top level, deleted by the destructor
    MatrixSender *matrixSender = nullptr;
    QTimer *frameTimer = nullptr;
    QTimer *thumbTimer = nullptr;
    MatrixDialog *matrixDialog = nullptr;
    MatrixPreview *matrixPreview = nullptr;
    Project matrixFeed; // only its matrix settings: the sender's view of an already sampled grid

    QTabWidget *leftTabs = nullptr;
    QListWidget *scenesList = nullptr;
    QListWidget *zonesList = nullptr;
    QComboBox *fillCombo = nullptr;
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
};
