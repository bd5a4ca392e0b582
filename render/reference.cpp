/*
 * Draws a program frame in a fixed order: the live scene, its blend with the outgoing one, the
 * overlay, then the mapping to zones. Each scene gets its own picture and its own clock, counted
 * from when it was taken, while the overlay and the zones use t itself. Each step works on the
 * finished picture of the step before.
 */
#include "render/reference.h"

#include "render/caches.h"
#include "render/compositor.h"
#include "render/drawingmode.h"
#include "render/transitions.h"

#include <QPainter>

namespace reference {

namespace {

// Scene id as drawn on its own at time t on a black picture of the project's size.
QImage scenePicture(const Project &project, MediaPool *pool, const QString &id, double t)
{
    QImage image(project.width, project.height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; the fill also makes an unknown id come out black.
    image.fill(Qt::black);
    QPainter p(&image);
    for (const Scene &scene : project.scenes) {
        if (scene.id == id)
            drawScene(p, scene, pool, t, false);
    }
    return image;
}

} // namespace

QImage programFrame(const Project &project, MediaPool *pool, const Program &program, double t)
{
    // These must last until the return, so they are named locals; temporaries would be gone before
    // the first drawing call.
    const caches::Off off;
    const drawing::UseReference reference;
    QImage picture = scenePicture(project, pool, program.live, t - program.liveStart);
    // With a start of 10 and 2 seconds, t = 11 gives 0.5; from 12 on the outgoing scene is not
    // drawn.
    const double progress = (t - program.transitionStart) / program.transitionSeconds;
    if (!program.outgoing.isEmpty() && progress < 1) {
        const QImage outgoing = scenePicture(project, pool, program.outgoing, t - program.outgoingStart);
        QImage blended(picture.size(), QImage::Format_RGB32);
        QPainter p(&blended);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        blendTransition(p, outgoing, picture, program.kind, progress);
        p.end();
        picture = blended;
    }
    if (program.overlay) {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawLayer(p, *program.overlay, pool, t, false);
    }
    return mapToZones(project, picture, t);
}

} // namespace reference
