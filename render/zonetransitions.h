#pragma once

// Transitions between two still pictures drawn on what the zones show of them instead of on the pictures. The zone
// contents of a still are kept, so a frame of such a transition costs a blend or a copy of the parts that changed,
// not a blend of the pictures followed by placing the blend into every zone. Pixels stay within a level or two of
// placing the blend, except along the edges of what a revealing transition has opened, which land on whole pixels
// of the frame instead of being resampled with the picture.

#include "model/project.h"

#include <QImage>
#include <QPainter>
#include <QString>

namespace zonetransitions {

// The two sides of a transition: each picture and its zone contents (the picture placed into the zones, black
// outside them, no borders), all of one size. whiteZones is the zone contents of a white picture, which only the
// kinds for which needsWhite is true look at.
struct Sides
{
    QImage outgoing;
    QImage incoming;
    QImage outgoingZones;
    QImage incomingZones;
    QImage whiteZones;
};

bool needsWhite(const QString &kind);

// Paints kind at progress (as blendTransition takes them) between the sides, as placed into the project's zones,
// onto painter: its device is the frame or a part of it, its transform maps frame pixels to the device by whole
// pixels. The zones must keep apart (zonesApart), so that each one's pixels are its own.
void draw(QPainter &painter, const Project &project, const QString &kind, double progress, const Sides &sides);

} // namespace zonetransitions
