#pragma once

#include "model/project.h"

#include <QMainWindow>

class QLabel;
class QListWidget;

// The editor's main window. It owns the one project by value; panels reach each other only through it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    // Reads a project file and loads it; reports a file that cannot be read and missing media.
    bool openProject(const QString &path);
    // Makes p the current project with path as its file (empty for a new project).
    void loadProject(const Project &p, const QString &path);
    // Window title and status line from the project, its path and the modified flag.
    void updateTitle();
    // Every edit ends here: modified flag and title.
    void markDirty();

    const Project &currentProject() const { return project; }
    const QString &currentFilePath() const { return filePath; }
    bool isDirty() const { return dirty; }

private:
    void refreshOverview();

    Project project;
    QString filePath;
    bool dirty = false;
    QString programId; // the scene on air; none until the engine arrives

    QLabel *summaryLabel = nullptr;
    QListWidget *sceneList = nullptr;
};
