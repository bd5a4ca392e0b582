/*
 * Builds and searches the in-memory show: new projects, scene copies, zones, and look-ups by id.
 * Look-ups are linear and the first match wins. Every record made here takes its id from newId,
 * and names that must differ go through uniqueName. Returned pointers and references lead into the
 * lists themselves, so they are for immediate use.
 */
#include "model/project.h"

#include "i18n/i18n.h"

#include <QFileInfo>
#include <QUuid>

int Scene::indexOfLayer(const QString &layerId) const
{
    if (layerId.isEmpty())
        return -1;
    for (int i = 0; i < layers.size(); ++i) {
        if (layers.at(i).id == layerId)
            return i;
    }
    return -1;
}

Layer *Scene::layerById(const QString &layerId)
{
    const int i = indexOfLayer(layerId);
    // The non-const index detaches a list shared with another Scene copy, so an edit through this
    // pointer stays in this scene.
    return i < 0 ? nullptr : &layers[i];
}

const Layer *Scene::layerById(const QString &layerId) const
{
    const int i = indexOfLayer(layerId);
    return i < 0 ? nullptr : &layers.at(i);
}

Project Project::createNew()
{
    Project project;
    Scene scene;
    scene.id = newId();
    scene.name = i18n::tr("Cảnh 1");
    project.scenes.append(scene);
    project.cid = newId();
    return project;
}

Zone *Project::zoneById(const QString &zoneId)
{
    if (zoneId.isEmpty())
        return nullptr;
    for (Zone &zone : zones) {
        if (zone.id == zoneId)
            return &zone;
    }
    return nullptr;
}

const Zone *Project::zoneById(const QString &zoneId) const
{
    if (zoneId.isEmpty())
        return nullptr;
    for (const Zone &zone : zones) {
        if (zone.id == zoneId)
            return &zone;
    }
    return nullptr;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool mediaKindForPath(const QString &path, LayerType *kind)
{
    static const QStringList images = {"png", "jpg", "jpeg", "bmp", "gif", "webp"};
    static const QStringList videos = {"mp4", "mov", "mkv", "avi", "webm", "wmv", "m4v"};
    static const QStringList audios = {"mp3", "wav", "m4a", "aac", "flac", "ogg"};
    // Only the part after the last dot counts, and the contents are not read: "clip.old.MP4" is a
    // video.
    const QString suffix = QFileInfo(path).suffix().toLower();
    LayerType found;
    if (images.contains(suffix))
        found = LayerType::Image;
    else if (videos.contains(suffix))
        found = LayerType::Video;
    else if (audios.contains(suffix))
        found = LayerType::Audio;
    else
        return false;
    if (kind)
        *kind = found;
    return true;
}

Scene duplicateScene(const Scene &scene)
{
    Scene copy = scene;
    copy.id = newId();
    // Iterating by non-const reference detaches the layer list from the original, which therefore
    // keeps its ids.
    for (Layer &layer : copy.layers)
        layer.id = newId();
    return copy;
}

QString uniqueName(const QString &pattern, const QStringList &taken)
{
    // Counting on from the number of names keeps the usual "next number"; a deleted one leaves a gap that is
    // skipped rather than a name used twice.
    qsizetype n = taken.size() + 1;
    // With "Zone 1" and "Zone 3" taken, n starts at 3, is found in use, and "Zone 4" is returned.
    while (taken.contains(pattern.arg(n)))
        ++n;
    return pattern.arg(n);
}

Zone &makeNewZone(QList<Zone> &zones, int frameHeight, ZoneShape shape, const QRectF &rect)
{
    Zone zone;
    zone.id = newId();
    QStringList names;
    for (const Zone &other : zones)
        names.append(other.name);
    zone.name = uniqueName(i18n::tr("Vùng %1"), names);
    zone.shape = shape;
    zone.rect = rect;
    zone.border.style = QStringLiteral("rainbow");
    // A height of 1080 gives 12 pixels and 270 gives 3. Below that the width stays at 2, as the
    // division would shrink it to 0 for very small frames.
    zone.border.width = frameHeight < 270 ? 2 : frameHeight / 90;
    zones.append(zone);
    return zones.last();
}
