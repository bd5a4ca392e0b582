#pragma once

// The reference drawing of a program frame: the straightforward way, one painter drawing everything in turn with
// nothing kept (the scene, the transition's blend, the overlay, then the zones). Slow on purpose; the engine's fast
// paths are compared with it by the tests.

#include "model/project.h"

#include <QImage>
#include <QString>

class MediaPool;

namespace reference {

// What is on air: the live scene taken at liveStart (seconds on the show's clock), and during a transition the
// outgoing scene taken at outgoingStart, mixed by kind from transitionStart over transitionSeconds; an overlay
// layer (not owned) drawn over both.
struct Program
{
    QString live;
    double liveStart = 0;
    QString outgoing; // empty: no transition
    double outgoingStart = 0;
    QString kind;
    double transitionStart = 0;
    double transitionSeconds = 1;
    const Layer *overlay = nullptr;
};

// The program frame at time t, at the project's output size. pool may be null (no pictures).
QImage programFrame(const Project &project, MediaPool *pool, const Program &program, double t);

} // namespace reference
