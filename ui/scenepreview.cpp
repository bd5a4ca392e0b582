/*
 * Paints one scene of a project, scaled to fit the widget, with the zone outlines on top.
 * setProject() stores the pointer and the index and asks for a repaint. paintEvent() checks both
 * each time, so an index past the list leaves just the empty frame. The project must stay alive
 * for as long as it is set here.
 */
#include "ui/scenepreview.h"

#include "i18n/i18n.h"
#include "model/project.h"
#include "model/zonegeometry.h"
#include "render/compositor.h"
#include "render/palette.h"

#include <QPainter>

ScenePreview::ScenePreview(MediaPool *pool, QWidget *parent) : QWidget(parent), pool(pool)
{
    setMinimumSize(260, 160);
    // Qt does not clear an opaque widget, so paintEvent() has to fill the whole rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    sceneClock.start();
}

void ScenePreview::setProject(const Project *p, int index)
{
    project = p;
    sceneIndex = index;
    sceneClock.restart();
    update();
}

void ScenePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(palette::kPanel));
    if (!project || project->width <= 0 || project->height <= 0)
        return;
    const QRectF target = fitRect(QSizeF(project->width, project->height), QRectF(8, 8, width() - 16, height() - 16));
    painter.fillRect(target, Qt::black);
    if (sceneIndex < 0 || sceneIndex >= project->scenes.size())
        return;
    painter.save();
    painter.setClipRect(target);
    painter.translate(target.topLeft());
    // From here on drawing uses project units: a 1920 wide project in a 480 wide target is scaled
    // by 0.25. The zero width pen below stays one pixel wide at any scale.
    painter.scale(target.width() / project->width, target.height() / project->height);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawScene(painter, project->scenes.at(sceneIndex), pool, sceneClock.elapsed() / 1000.0, true);
    // Zone outlines, so the operator sees where the picture will land.
    painter.setPen(QPen(QColor(palette::kLive), 0));
    painter.setBrush(Qt::NoBrush);
    for (const Zone &zone : project->zones)
        painter.drawPath(zonePath(zone));
    painter.restore();
    const Scene &scene = project->scenes.at(sceneIndex);
    if (scene.layers.isEmpty()) {
        painter.setPen(QColor(palette::kHint));
        painter.drawText(target, Qt::AlignCenter, i18n::tr("Kéo ảnh / video vào đây\nhoặc nhấp đúp một hiệu ứng"));
    }
}
