#pragma once

#include "model/history.h"
#include "model/project.h"
#include "model/showdirector.h"
#include "remote/livecontrol.h"
#include "remote/remotesettings.h"
#include "render/framemeter.h"
#include "render/testpattern.h"
#include "service/servicenotify.h"
#include "ui/panelwidgets.h"
#include "ui/properties.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPixmap>

#include <functional>

class Canvas;
class Engine;
class LibraryList;
class MatrixDialog;
class MatrixPreview;
class MatrixSender;
class MediaPool;
class Monitor;
class OutputWindow;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QScreen;
class QSpinBox;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class QWidget;
class ShowPlanDialog;
class RemoteControl;
class ThumbnailLoader;

// The name a layer's row shows in the layers list: its own, or for a nameless one (a hand-written file) what a new
// layer of its kind is called: the file's name, the effect's name, the text's first line.
QString layerListName(const Layer &layer);

// The editor's only window. It owns the one project by value and every runtime object; panels reach each other
// only through its fields and operations. Its live controls are the ones every other driver uses.
class MainWindow : public QMainWindow, public LiveControl
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // --- Shell
    // Replaces the open project and refreshes every panel; live output, freeze and overlay go off.
    void loadProject(const Project &p, const QString &path);
    // Every edit of the project ends here: modified flag, title, debounced thumbnail, and a step of the history.
    // Prefer the named form: an unnamed step shows no name on the undo and redo buttons.
    void markDirty();
    // The same for a named edit: step is the untranslated name of the edit; consecutive calls with the same
    // non-null gesture (a slider dragged, a spin box typed into) belong to one continuous edit.
    void markDirty(const QString &step, const void *gesture = nullptr);
    // The continuous edit in progress is over (mouse released, slider let go, editing finished, focus moved).
    void endGesture();
    // Takes back the last step of the history, or does it again. Live controls are never part of it.
    void undo();
    void redo();
    // Shows the project as it is in every view (canvas, panels, scenes strip with thumbnails, zone editor, matrix
    // dialog, media players) without touching the live controls. Shared by loading and undo.
    void refreshViews();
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
    // Applies change to the selected zone and marks the document modified with step (gesture as for markDirty);
    // nothing while filling widgets.
    void editSelectedZone(const std::function<void(Zone &)> &change, const QString &step,
                          const void *gesture = nullptr);
    void applyLayoutPreset(int index);
    void deleteSelectedZone();
    void deleteAllZones();

    // --- Library and effects
    // Rebuilds the library grid from the project's media; pictures arrive as their thumbnails are decoded.
    void refreshLibrary();
    // Appends the recognised paths the library does not hold yet (exact comparison).
    void addToLibrary(const QStringList &paths);
    // Removes the library's current entry; layers using the file keep it.
    void removeFromLibrary();
    // Adds a layer for the file to the edited scene, on top and selected; pos in frame coordinates, or a negative
    // x for none. An unsupported file only gets a status-bar message.
    // With a valid cell, the layer is placed within that rectangle of the frame instead (pos is then unused).
    void addMediaLayer(const QString &path, const QPointF &pos, const QRect &cell = QRect());
    // addMediaLayer for each path, up to a bound per call; the rest only stay in the library.
    void addMediaLayers(const QStringList &paths, const QPointF &pos);
    // Pictures chosen together: each in its own cell of a grid over the frame, so that none hides another.
    void addMediaGrid(const QStringList &paths);
    // Where the media file dialogs open: the folder last chosen from, else the project's, else the pictures folder.
    QString mediaFolder() const;
    // Adds effect id to the edited scene under the run of text layers on top; an unknown id does nothing.
    void addEffectLayer(const QString &id);

    // --- Layers and inspector
    // The edited scene's layer selected on the canvas, or null.
    Layer *selectedLayer();
    void refreshLayers();
    // Shows the editors that fit the selected layer, filled with its values.
    void syncInspector();
    // Applies change to the selected layer and marks the document modified; nothing while filling widgets.
    void editLayer(const std::function<void(Layer &)> &change, const QString &step, const void *gesture = nullptr);
    // +1 one place towards the top of the stack, -1 towards the bottom.
    void moveLayer(int step);
    void deleteLayer();

    // --- Live controls
    // The single way a scene goes live; kind empty means the project's own transition, ms < 0 its own duration.
    void takeLive(int index, const QString &kind, int ms = -1);
    // Players for the program, outgoing and edited scenes; mutes while blacked out.
    void syncMedia();
    void setLedOutput(bool on);
    // The live controls as other drivers reach them (mainwindow_live.cpp); each goes through the window's own
    // buttons and functions.
    bool takeScene(int index, const QString &transition, int ms) override;
    bool editScene(int index) override;
    void takeEdited() override;
    void cut() override;
    void fade() override;
    void setBlackout(bool on) override;
    void setFreeze(bool on) override;
    void setQuickText(const QString &text, const QString &effect) override;
    void clearQuickText() override;
    void setTestPattern(int code) override;
    void showLedOutput(bool on) override;
    bool setMatrixSending(bool on, QString *error) override;
    LiveState liveState() const override;
    QImage sceneThumbnail(int index, const QSize &size) override;
    // Shows the LED matrix dialog, building it on first use.
    void openMatrixDialog();
    // The LED matrix dialog, built (hidden) on first use.
    MatrixDialog *ensureMatrixDialog();
    void stopMatrix();

    // --- Unattended show (AUTO)
    // Show mode: opens path without asking anything, puts the output on the project's display and starts AUTO;
    // whatever fails goes to the status bar and the window stays usable. resume continues from the state file.
    void startShow(const QString &path, bool resume);
    // AUTO on: the schedule (or the playlist when there is none) takes the scenes; resume continues where the
    // state file says the last run of this show stood.
    void startAuto(bool resume = false);
    void stopAuto();
    // While AUTO runs, a hand take of sceneId holds it; pressing AUTO again continues with the next entry.
    void holdAuto(const QString &sceneId);
    void resumeAuto();
    bool isAutoRunning() const { return autoOn; }
    bool isAutoHeld() const { return autoOn && director.isHeld(); }
    // The playlist and schedule editor ("Lịch phát"), built on first use.
    void openShowPlan();
    // Replaces the project's playlist and schedule: one undoable edit; a running AUTO follows the new plan.
    void setShowPlan(const Playlist &playlist, const Schedule &schedule);
    // Where the playback state is kept (the user's state folder unless set) and the wall clock AUTO runs on (ms
    // since the epoch; the system clock unless set), for tests.
    void setShowStatePath(const QString &path) { showStatePath = path; }
    void setShowClock(const std::function<qint64()> &clock) { showClock = clock; }
    QPushButton *autoToggle() const { return autoButton; }
    QLabel *autoStatusText() const { return autoLabel; }
    ShowPlanDialog *showPlanEditor() const { return showPlanDialog; }

    // --- Stage
    void updateOverlay();
    void addTextLayer(const QString &text, const QString &textFx);

    // --- Scenes strip
    void refreshScenes();
    void selectScene(int row);
    // Readies the selected scene, the one a take sends, for the output's scale and the show's transition.
    void readySelected();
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

    // --- Remote control
    // Runs the remote control as settings say (stops it when they are off). False with the reason when it cannot.
    bool startRemote(const RemoteSettings &settings, QString *error);
    void openRemoteDialog();
    RemoteControl *remoteControl() const { return remote; }

    // --- Language
    // Applies code and, unless it is the language in force, replaces this window by a new one built in that
    // language, carrying the project, its path, modified flag, history, edited scene, selection, quick text,
    // geometry and everything live (program and outgoing scenes, freeze, blackout, overlay, test pattern, the LED
    // window and the matrix, which go on undisturbed) over. Returns the window in charge afterwards.
    MainWindow *changeLanguage(const QString &code);

    // --- Frame clock
    void frameTick();
    // The scale the program frame is drawn at: the output's own size while it is shown, else what the monitor
    // and the matrix need.
    double outputScale() const;
    // Shows what the frame clock achieved: frame time and frames per second, in the warning colour on overrun.
    void showFrameReport(const FrameMeter::Report &report);

    // Read access for tests and tools.
    const Project &currentProject() const { return project; }
    const QString &currentFilePath() const { return filePath; }
    bool isDirty() const { return dirty; }
    const History &editHistory() const { return history; }
    QPushButton *undoControl() const { return undoButton; }
    QPushButton *redoControl() const { return redoButton; }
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
    LibraryList *library() const { return libraryList; }
    QListWidget *effectsGrid() const { return effectsList; }
    QListWidget *layerList() const { return layersList; }
    ThumbnailLoader *thumbnails() const { return thumbnailLoader; }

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
    // The engine's and the output window's signals that this window answers.
    void connectOutputs();
    // Takes the running engine, media players, LED window and matrix sender of from (being replaced by this
    // window), with the live controls' state, so that nothing on the wall changes.
    void takeOverOutputs(MainWindow *from);
    void buildAutoControls(QWidget *bar, QHBoxLayout *row);
    // Once per frame tick: AUTO's clock, its takes and its status line.
    void autoTick();
    // The one place AUTO acts on the live controls.
    void applyShowCue(const ShowCue &cue);
    void writeShowState();
    void updateAutoControls();
    qint64 showNow() const;
    void onFrameTimer();
    // Samples the frame for the matrix once and hands it to the sender and, when shown, the preview.
    void feedMatrix(bool repaintPreview);
    // The top bar's matrix button: its name, marked while sending.
    void showMatrixSending(bool sending);
    void donate();
    // The fields of rows, in their order, built into box with their captions and groups. A grid whose rows
    // 0 to gridRow - 1 are taken may be handed over for the first rows to continue.
    template <typename Record>
    QList<QWidget *> buildProperties(const QList<Property<Record>> &rows, QWidget *parent, QVBoxLayout *box,
                                     QGridLayout *grid = nullptr, int gridRow = 0);
    // The X, Y, width and height of the selected layer or zone (see addRectSpins), each change one step named step.
    template <typename Record>
    RectSpins buildRectEditor(QGridLayout *grid, QWidget *parent, const QString &prefix, int minSize, const char *step);
    // Fills the rectangle editor and fields (built from rows) with record's values; groups that do not apply to it
    // hide.
    template <typename Record>
    void showProperties(const QList<Property<Record>> &rows, const QList<QWidget *> &fields, const RectSpins &rect,
                        const Record &record);
    // editLayer or editSelectedZone, as Record says.
    template <typename Record>
    void editSelected(const std::function<void(Record &)> &change, const QString &step, const void *gesture);
    // One edit through a field: the selected layer or zone takes value, as a step named after the property.
    template <typename Record>
    void editProperty(const Property<Record> &row, const QVariant &value, const void *gesture);
    template <typename Record> void chooseColour(const Property<Record> &row);
    // The display the LED output goes to: the project's, or the first when that one is not connected.
    QScreen *outputScreen() const;
    EditView currentView() const;
    // The selection the next step starts from; kept up to date as the operator selects.
    void noteView();
    void restoreState(const Project &state, const EditView &view);
    void updateUndoButtons();

    // Set while a language switch builds the window that takes the show over.
    static inline bool carryingShowOver = false;

    Project project;
    QString filePath;
    QString lastMediaFolder;
    bool dirty = false;
    bool updating = false;
    int currentScene = 0;
    History history;
    EditView viewBefore;
    struct SceneThumb
    {
        QList<Layer> layers; // keeps the drawn layers' storage alive, so a match cannot be a reused address
        QSize frame;
        QPixmap picture;
    };
    QHash<QString, SceneThumb> thumbs; // by scene id, as last drawn for the strip
    // While set, refreshScenes keeps the thumbnail of a scene whose layers are the very ones drawn before (shared
    // storage is identical content) at the same frame size.
    bool thumbnailsReusable = false;

    MediaPool *pool = nullptr;
    Engine *engine = nullptr;
    Canvas *canvas = nullptr; // created without parent, placed by the stage
    Monitor *monitor = nullptr;
    OutputWindow *outputWindow = nullptr; // top level, deleted by the destructor
    MatrixSender *matrixSender = nullptr;
    QTimer *frameTimer = nullptr;
    QElapsedTimer tickClock;
    qint64 tickDeadlineNs = -1; // when the next tick is due, on tickClock
    qint64 tickDueNs = -1;      // when the tick being run was due, on tickClock; -1 outside the clock's ticks
    FrameMeter frameMeter;
    QTimer *thumbTimer = nullptr;
    MatrixDialog *matrixDialog = nullptr;
    MatrixPreview *matrixPreview = nullptr;
    RemoteControl *remote = nullptr; // made on first use; goes along to the window of a language switch

    QTabWidget *leftTabs = nullptr;
    LibraryList *libraryList = nullptr;
    ThumbnailLoader *thumbnailLoader = nullptr;
    QListWidget *effectsList = nullptr;
    QListWidget *layersList = nullptr;
    QWidget *propertiesBox = nullptr;
    QScrollArea *propertiesScroll = nullptr;
    RectSpins layerRect;
    QList<QWidget *> layerFields; // built from layerProperties(), in its order
    QListWidget *scenesList = nullptr;
    QListWidget *zoneList = nullptr;
    QPushButton *selectToolButton = nullptr;
    QComboBox *fillModeCombo = nullptr;
    QWidget *zoneEditor = nullptr;
    QComboBox *presetCombo = nullptr;
    RectSpins zoneRect;
    QList<QWidget *> zoneFields; // built from zoneProperties(), in its order
    QComboBox *transitionCombo = nullptr;
    QSpinBox *transitionSpin = nullptr;
    QLineEdit *quickTextEdit = nullptr;
    QComboBox *quickFxCombo = nullptr;
    QPushButton *overlayButton = nullptr;

    QPushButton *undoButton = nullptr;
    QPushButton *redoButton = nullptr;
    QPushButton *ledButton = nullptr;
    QPushButton *blackoutButton = nullptr;
    QPushButton *freezeButton = nullptr;
    QPushButton *testButton = nullptr;
    QPushButton *matrixButton = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *frameLabel = nullptr; // frame time and frames per second achieved
    void buildFrameMeter();

    ShowDirector director;
    bool autoOn = false;
    QList<ShowScene> autoToReady; // the scenes AUTO may take, readied in turn while nothing else is
    bool autoBlack = false;       // AUTO plays black: the picture stays dark whatever the blackout button says
    qint32 autoBrightness = -1;   // scheduled brightness for the controllers, or -1
    QString heldScene;            // the hand take that holds AUTO
    QString showStatePath;
    std::function<qint64()> showClock;
    qint64 autoStatusSecond = -1; // the status line is redrawn once a second
    QPushButton *autoButton = nullptr;
    QLabel *autoLabel = nullptr;
    ShowPlanDialog *showPlanDialog = nullptr;
    service::Notifier serviceNotifier; // readiness and the watchdog, when a service manager runs the window
};
