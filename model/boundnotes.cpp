/*
 * Compares what a project holds with the drawing limits and never changes the project passed in.
 * boundNotes gathers one record per exceeded limit, while beyondBounds is the quick test for
 * whether drawnPart would cut anything: both look at just the zone count and each scene's layer
 * count. Too many effects or zone points are reported by boundNotes but stay in the result of
 * drawnPart.
 */
#include "model/boundnotes.h"

#include "model/limits.h"
#include "model/zonegeometry.h"

#include <algorithm>

QList<BoundNote> boundNotes(const Project &project)
{
    QList<BoundNote> notes;
    // The first offender of a kind supplies the name and numbers. Scenes with 70, 65 and 80 layers
    // give one note with count 70, bound 64 and others 2.
    auto note = [&notes](BoundNote::Kind kind, const QString &name, qsizetype count, int bound) {
        for (BoundNote &n : notes) {
            if (n.kind == kind) {
                ++n.others;
                return;
            }
        }
        notes.append({kind, name, count, bound, 0});
    };
    for (const Scene &scene : project.scenes) {
        if (scene.layers.size() > limits::kSceneLayersMax)
            note(BoundNote::Kind::SceneLayers, scene.name, scene.layers.size(), limits::kSceneLayersMax);
    }
    for (const Scene &scene : project.scenes) {
        // Effects behind the layer bound are already cut with their layers, so they must not count
        // here too.
        const qsizetype drawn = std::min<qsizetype>(scene.layers.size(), limits::kSceneLayersMax);
        const qsizetype effects =
            std::count_if(scene.layers.cbegin(), scene.layers.cbegin() + drawn,
                          [](const Layer &l) { return l.type == LayerType::Effect && l.visible; });
        if (effects > limits::kSceneEffectsMax)
            note(BoundNote::Kind::SceneEffects, scene.name, effects, limits::kSceneEffectsMax);
    }
    if (project.zones.size() > limits::kZonesMax)
        note(BoundNote::Kind::Zones, project.zones.at(limits::kZonesMax).name, project.zones.size(), limits::kZonesMax);
    for (const Zone &zone : project.zones) {
        // This bound depends on the zone, so the note carries the drawn number instead of a
        // constant.
        const qsizetype drawn = drawnZonePoints(zone);
        if (drawn < zone.points.size())
            note(BoundNote::Kind::ZonePoints, zone.name, zone.points.size(), int(drawn));
    }
    return notes;
}

bool beyondBounds(const Project &project)
{
    if (project.zones.size() > limits::kZonesMax)
        return true;
    for (const Scene &scene : project.scenes) {
        if (scene.layers.size() > limits::kSceneLayersMax)
            return true;
    }
    return false;
}

Project drawnPart(const Project &project)
{
    Project drawn = project;
    if (drawn.zones.size() > limits::kZonesMax)
        drawn.zones.resize(limits::kZonesMax);
    for (qsizetype i = 0; i < drawn.scenes.size(); ++i) {
        // Reads the const original, so drawn.scenes detaches from the shared copy only when a
        // scene really is cut.
        if (project.scenes.at(i).layers.size() > limits::kSceneLayersMax)
            drawn.scenes[i].layers.resize(limits::kSceneLayersMax);
    }
    return drawn;
}
