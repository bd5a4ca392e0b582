#include "ui/mainwindow.h"

#include "i18n/i18n.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), project(Project::createNew())
{
    // A plain overview until the editing panels exist.
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    summaryLabel = new QLabel(central);
    summaryLabel->setObjectName(QStringLiteral("head"));
    sceneList = new QListWidget(central);
    layout->addWidget(summaryLabel);
    layout->addWidget(sceneList, 1);
    setCentralWidget(central);
    resize(1280, 800);
    loadProject(project, QString());
}

void MainWindow::loadProject(const Project &p, const QString &path)
{
    project = p;
    filePath = path;
    programId.clear();
    refreshOverview();
    dirty = false;
    updateTitle();
}

void MainWindow::markDirty()
{
    dirty = true;
    updateTitle();
}

void MainWindow::updateTitle()
{
    const QString name = filePath.isEmpty() ? i18n::tr("Dự án mới") : QFileInfo(filePath).completeBaseName();
    setWindowTitle(QStringLiteral("%1%2 — %3")
                       .arg(name, dirty ? QStringLiteral(" *") : QString(), QStringLiteral("Lumivane by KORVELLE")));
    QString playing = i18n::tr("(chưa phát cảnh nào)");
    for (const Scene &scene : project.scenes) {
        if (scene.id == programId) {
            playing = scene.name;
            break;
        }
    }
    statusBar()->showMessage(i18n::tr("Khung xuất %1 × %2 px   •   %3 vùng LED   •   Đang phát: %4")
                                 .arg(project.width)
                                 .arg(project.height)
                                 .arg(project.zones.size())
                                 .arg(playing));
}

void MainWindow::refreshOverview()
{
    summaryLabel->setText(QStringLiteral("%1 × %2 px").arg(project.width).arg(project.height));
    sceneList->clear();
    for (int i = 0; i < project.scenes.size(); ++i) {
        const Scene &scene = project.scenes.at(i);
        sceneList->addItem(QStringLiteral("F%1  %2  (%3)").arg(i + 1).arg(scene.name).arg(scene.layers.size()));
    }
}
