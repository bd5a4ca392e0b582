// Undo and redo: every edit ends in a step of the history; taking one back restores the whole project state and
// refreshes every view, while the live controls (program, freeze, blackout, overlay, test pattern, LED output)
// stay exactly as they are.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "output/matrixdialog.h"
#include "output/outputwindow.h"
#include "render/transitions.h"
#include "ui/canvas.h"
#include "ui/showplandialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

void MainWindow::markDirty()
{
    markDirty(QString());
}

void MainWindow::markDirty(const QString &step, const void *gesture)
{
    const EditView after = currentView();
    history.record(project, step, gesture, viewBefore, after);
    viewBefore = after;
    dirty = !history.isSaved();
    updateTitle();
    updateUndoButtons();
    thumbTimer->start();
}

void MainWindow::endGesture()
{
    history.endGesture();
}

void MainWindow::undo()
{
    EditView view;
    if (const Project *state = history.undo(&view))
        restoreState(*state, view);
}

void MainWindow::redo()
{
    EditView view;
    if (const Project *state = history.redo(&view))
        restoreState(*state, view);
}

EditView MainWindow::currentView() const
{
    EditView view;
    if (currentScene >= 0 && currentScene < project.scenes.size())
        view.sceneId = project.scenes.at(currentScene).id;
    view.layerId = canvas->selectedLayer();
    view.zoneId = canvas->selectedZone();
    return view;
}

void MainWindow::noteView()
{
    // Another selection: the next edit is a step of its own even through the same control.
    history.endGesture();
    viewBefore = currentView();
}

void MainWindow::restoreState(const Project &state, const EditView &view)
{
    const EditView now = currentView();
    const bool placementChanged = state.width != project.width || state.height != project.height ||
                                  state.offsetX != project.offsetX || state.offsetY != project.offsetY ||
                                  state.screen != project.screen;
    // The live scene is found by id on the next frame, so the program shows the restored scene without a take.
    project = state;

    // The edit's own view when its items exist, else what was shown when they still do, else nothing.
    auto sceneIndex = [this](const QString &id) {
        for (int i = 0; i < project.scenes.size(); ++i) {
            if (!id.isEmpty() && project.scenes.at(i).id == id)
                return i;
        }
        return -1;
    };
    int scene = sceneIndex(view.sceneId);
    if (scene < 0)
        scene = sceneIndex(now.sceneId);
    if (scene < 0)
        scene = qBound(0, currentScene, int(project.scenes.size()) - 1);
    currentScene = scene;
    const Scene *edited = scene < project.scenes.size() ? &project.scenes.at(scene) : nullptr;
    auto layerExists = [edited](const QString &id) { return edited && edited->layerById(id); };
    canvas->setSelectedLayer(layerExists(view.layerId)  ? view.layerId
                             : layerExists(now.layerId) ? now.layerId
                                                        : QString());
    canvas->setSelectedZone(project.zoneById(view.zoneId)  ? view.zoneId
                            : project.zoneById(now.zoneId) ? now.zoneId
                                                           : QString());

    refreshViews();
    // The LED window keeps its state; only its place follows the restored screen setup.
    if (placementChanged && ledButton->isChecked())
        outputWindow->showOn(outputScreen());
    thumbTimer->stop();
    noteView();
    dirty = !history.isSaved();
    updateTitle();
    updateUndoButtons();
}

void MainWindow::refreshViews()
{
    canvas->setProject(&project, currentScene);

    const bool was = updating;
    updating = true;
    const int transitionIndex = transitionCombo->findData(project.transition, Qt::UserRole, Qt::MatchExactly);
    transitionCombo->setCurrentIndex(transitionIndex < 0 ? 0 : transitionIndex);
    transitionSpin->setValue(project.transitionMs);
    fillModeCombo->setCurrentIndex(int(project.fill));
    updating = was;

    thumbnailsReusable = true;
    refreshScenes();
    thumbnailsReusable = false;
    refreshLibrary();
    refreshLayers();
    syncInspector();
    refreshZoneList();
    // The quick-text overlay is sized after the output frame.
    updateOverlay();
    if (matrixDialog)
        matrixDialog->showSettings();
    if (showPlanDialog)
        showPlanDialog->showPlan(project);
    syncMedia();
    updateTitle();
}

void MainWindow::updateUndoButtons()
{
    const QString undoName = history.undoStep();
    const QString redoName = history.redoStep();
    undoButton->setEnabled(history.canUndo());
    redoButton->setEnabled(history.canRedo());
    undoButton->setToolTip(history.canUndo() && !undoName.isEmpty()
                               ? i18n::tr("Hoàn tác: %1").arg(i18n::translate(undoName))
                               : i18n::tr("Hoàn tác"));
    redoButton->setToolTip(history.canRedo() && !redoName.isEmpty()
                               ? i18n::tr("Làm lại: %1").arg(i18n::translate(redoName))
                               : i18n::tr("Làm lại"));
}

QScreen *MainWindow::outputScreen() const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return project.screen >= 0 && project.screen < screens.size() ? screens.at(project.screen) : screens.value(0);
}
