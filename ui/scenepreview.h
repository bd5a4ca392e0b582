#pragma once

#include <QElapsedTimer>
#include <QWidget>

class MediaPool;
struct Project;

// The edited scene drawn letter-boxed with placeholders for missing media. Stands where the editing canvas goes.
class ScenePreview : public QWidget
{
    Q_OBJECT
public:
    explicit ScenePreview(MediaPool *pool, QWidget *parent = nullptr);

    // The project is not owned; the scene is addressed by index because the list may change under it.
    void setProject(const Project *project, int sceneIndex);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MediaPool *pool;
    const Project *project = nullptr;
    int sceneIndex = 0;
    QElapsedTimer sceneClock; // animation time of the edited scene
};
