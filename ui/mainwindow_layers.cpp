// Layer operations of the edited scene that more than one panel reaches.
#include "ui/mainwindow.h"

#include "ui/canvas.h"

void MainWindow::deleteLayer()
{
    if (currentScene < 0 || currentScene >= project.scenes.size())
        return;
    Scene &scene = project.scenes[currentScene];
    const int index = scene.indexOfLayer(canvas->selectedLayer());
    if (index < 0)
        return;
    scene.layers.removeAt(index);
    canvas->setSelectedLayer(QString());
    refreshLayers();
    syncInspector();
    // The layer's player goes with it.
    syncMedia();
    markDirty(QStringLiteral("Xóa"));
}
