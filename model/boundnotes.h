#pragma once

// What of a project lies beyond the bounds of what is drawn (model/limits.h): it stays in the project and its file,
// and the editor and the command-line tool say once, on opening, what is left out.

#include "model/project.h"

#include <QList>
#include <QString>

struct BoundNote
{
    enum class Kind {
        SceneLayers,  // a scene with more layers than are drawn; name is the scene's
        SceneEffects, // a scene with more generated-effect layers than are drawn; name is the scene's
        Zones,        // more zones than are drawn; name is the first zone left out
        ZonePoints,   // a polygon zone with more points than are drawn (it is thinned); name is the zone's
    };
    Kind kind;
    QString name;
    qsizetype count = 0; // what the project holds
    int bound = 0;       // what is drawn
    int others = 0;      // further scenes or zones beyond the same bound, not named
};

// One note per kind that applies, naming the first offender.
QList<BoundNote> boundNotes(const Project &project);

// Whether any count of project lies beyond what is drawn.
bool beyondBounds(const Project &project);
// The part of project that is drawn: the first zones and each scene's first layers up to their bounds.
Project drawnPart(const Project &project);
