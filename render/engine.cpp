#include "render/engine.h"

#include "i18n/i18n.h"
#include "media/mediapool.h"
#include "model/limits.h"
#include "render/caches.h"
#include "render/compositor.h"
#include "render/testpattern.h"
#include "render/transitions.h"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>

#include <cmath>

namespace {

// Frames larger than this are not shown by any display or LED processor; allocating them would only stall the
// frame clock or fail. Both sides shrink in proportion, keeping the aspect ratio.
constexpr double kMaxPixels = double(limits::kFrameMaxPixels);

// The inputs of a program render of scene when nothing in it moves by itself. Text and effect layers animate, so
// their scenes are drawn every frame; audio draws nothing in the program; pictures enter by their cache key, which
// a new video frame changes.
bool staticSceneKey(const Scene &scene, MediaPool *pool, const QSize &size, double scale, QByteArray *key)
{
    QDataStream s(key, QIODevice::WriteOnly);
    s << scene.id << size << scale;
    for (const Layer &layer : scene.layers) {
        if (!layer.visible || layer.type == LayerType::Audio)
            continue;
        if (layer.type != LayerType::Image && layer.type != LayerType::Video)
            return false;
        const QImage picture = pool ? pool->image(layer) : QImage();
        s << qint32(layer.type) << layer.rect << layer.opacity << picture.cacheKey();
    }
    return true;
}

// The inputs of the zone mapping of picture, unless a border animates it.
bool zoneKey(const Project &project, const QImage &picture, QByteArray *key)
{
    QDataStream s(key, QIODevice::WriteOnly);
    s << picture.cacheKey() << picture.size() << project.width << project.height << qint32(project.fill);
    for (const Zone &zone : project.zones) {
        if (zone.border.style != QLatin1String("none"))
            return false;
        s << qint32(zone.shape) << zone.rect << zone.radius << zone.points;
    }
    return true;
}

} // namespace

Engine::Engine(const Project *project, MediaPool *pool, QObject *parent) : QObject(parent), project(project), pool(pool)
{
    clock.start();
}

void Engine::setTimeSource(TimeSource source)
{
    timeSource = std::move(source);
}

double Engine::now() const
{
    return timeSource ? timeSource() : clock.elapsed() / 1000.0;
}

void Engine::take(const QString &sceneId, const QString &transition, int ms)
{
    const bool wanted = transition != QLatin1String("cut") && ms > 0 && !program.isEmpty() && program != sceneId;
    previous = wanted ? program : QString();
    previousStartSeconds = programStartSeconds;
    program = sceneId;
    programStartSeconds = now();
    kind = transition;
    transitionDuration = ms / 1000.0;
}

void Engine::reset()
{
    program.clear();
    previous.clear();
    overlay.reset();
    frozen = QImage();
}

const Scene *Engine::findScene(const QString &id) const
{
    if (!project || id.isEmpty())
        return nullptr;
    for (const Scene &scene : project->scenes) {
        if (scene.id == id)
            return &scene;
    }
    return nullptr;
}

QSize Engine::frameSize(double scale) const
{
    if (!project)
        return QSize(1, 1);
    // Far beyond any real scale, and keeps the products below finite.
    const double s = std::min(scale, 1e6);
    double w = project->width * s;
    double h = project->height * s;
    if (!(w >= 0.5))
        w = 1;
    if (!(h >= 0.5))
        h = 1;
    if (w * h > kMaxPixels) {
        const double shrink = std::sqrt(kMaxPixels / (w * h));
        w = std::max(1.0, w * shrink);
        h = std::max(1.0, h * shrink);
    }
    return QSize(int(std::lround(w)), int(std::lround(h)));
}

QImage Engine::blackFrame(const QSize &size)
{
    if (black.size() != size) {
        black = QImage(size, QImage::Format_RGB32);
        if (black.isNull())
            black = QImage(1, 1, QImage::Format_RGB32); // out of memory: still a frame
        black.fill(Qt::black);
    }
    return black;
}

QImage Engine::renderScene(const QString &sceneId, double start, const QSize &size, double scale)
{
    return renderSceneAt(sceneId, start, size, scale, now());
}

QImage Engine::renderSceneAt(const QString &sceneId, double start, const QSize &size, double scale, double time)
{
    const Scene *scene = findScene(sceneId);
    if (!scene)
        return blackFrame(size);
    QByteArray key;
    const bool memo = caches::enabled() && staticSceneKey(*scene, pool, size, scale, &key);
    if (memo) {
        for (int i = 0; i < sceneMemos.size(); ++i) {
            if (sceneMemos.at(i).key == key) {
                sceneMemos.move(i, 0);
                return sceneMemos.first().image;
            }
        }
    }
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        drawScene(painter, *scene, pool, time - start, false);
    }
    if (memo) {
        sceneMemos.prepend({key, image});
        while (sceneMemos.size() > 2)
            sceneMemos.removeLast();
    }
    return image;
}

QImage Engine::patternFrame(const QSize &size, double scale)
{
    QByteArray key;
    {
        QDataStream s(&key, QIODevice::WriteOnly);
        s << qint32(testPattern) << size << scale << project->width << project->height << project->cabinetW
          << project->cabinetH << i18n::tr("H%1-C%2");
    }
    if (caches::enabled() && key == patternMemo.key)
        return patternMemo.image;
    // A frame of its own, not a copy of the kept black one: at the largest sizes every frame-sized allocation
    // costs a noticeable pause in fresh pages.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return blackFrame(size);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        drawTestPattern(painter, *project, testPattern);
    }
    if (caches::enabled())
        patternMemo = {key, image};
    return image;
}

QImage Engine::zoneFrame(const QImage &picture, double time)
{
    if (project->zones.isEmpty())
        return picture;
    QByteArray key;
    const bool memo = caches::enabled() && zoneKey(*project, picture, &key);
    if (memo && key == zoneMemo.key)
        return zoneMemo.image;
    const QImage frame = mapToZones(*project, picture, time);
    if (memo)
        zoneMemo = {key, frame};
    return frame;
}

QImage Engine::renderFrame(double scale)
{
    const QSize size = frameSize(scale);
    if (blackout || !project)
        return blackFrame(size);
    if (!frozen.isNull()) {
        return frozen.size() == size ? frozen : frozen.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // Painting uses the scale the frame really got, which differs from the asked one only for absurd sizes.
    const double w = project->width * scale;
    const double paintScale =
        std::abs(w - size.width()) <= 0.5 || project->width <= 0 ? scale : double(size.width()) / project->width;
    if (testPattern != TestPattern::Off)
        return patternFrame(size, paintScale);

    const double time = now();
    QImage picture = renderSceneAt(program, programStartSeconds, size, paintScale, time);
    if (transitionDuration > 0 && !previous.isEmpty()) {
        const double progress = (time - programStartSeconds) / transitionDuration;
        if (progress < 1) {
            const QImage outgoing = renderSceneAt(previous, previousStartSeconds, size, paintScale, time);
            QImage blended(size, QImage::Format_RGB32);
            if (!blended.isNull()) {
                QPainter painter(&blended);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                blendTransition(painter, outgoing, picture, kind, progress);
                painter.end();
                picture = blended;
            }
        }
    }
    if (overlay) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(paintScale, paintScale);
        // The overlay runs on the engine clock, so editing the quick text does not restart its animation.
        drawLayer(painter, *overlay, pool, time, false);
    }
    if (picture.isNull())
        return blackFrame(size);
    return zoneFrame(picture, time);
}

void Engine::setFrozen(bool on)
{
    frozen = QImage();
    if (on) {
        const bool wasBlack = blackout;
        blackout = false;
        frozen = renderFrame(1.0);
        blackout = wasBlack;
    }
}

void Engine::advance(double scale)
{
    if (!previous.isEmpty() && now() - programStartSeconds >= transitionDuration) {
        previous.clear();
        emit transitionFinished();
    }
    lastFrame = renderFrame(scale);
}
