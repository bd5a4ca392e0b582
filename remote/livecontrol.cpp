/*
 * Compares two live states field by field and keeps the list of handlers that every frame tick
 * calls, each known by the key it was added under.
 */
#include "remote/livecontrol.h"

bool LiveState::operator==(const LiveState &o) const
{
    if (scenes.size() != o.scenes.size())
        return false;
    // Order counts: the same scenes in another order make the states differ.
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        if (scenes.at(i).id != o.scenes.at(i).id || scenes.at(i).name != o.scenes.at(i).name)
            return false;
    }
    return program == o.program && preview == o.preview && transition == o.transition &&
           transitionMs == o.transitionMs && runningTransition == o.runningTransition &&
           transitionProgress == o.transitionProgress && blackout == o.blackout && freeze == o.freeze &&
           quickTextOn == o.quickTextOn && quickText == o.quickText && quickTextEffect == o.quickTextEffect &&
           testPattern == o.testPattern && led == o.led && matrix == o.matrix && fps == o.fps;
}

int LiveControl::addTickHandler(std::function<void()> handler)
{
    const int key = nextKey++;
    handlers.append({key, std::move(handler)});
    return key;
}

void LiveControl::removeTickHandler(int key)
{
    handlers.removeIf([key](const Handler &h) { return h.key == key; });
}

void LiveControl::notifyTick()
{
    // A handler may remove itself (or another) while running: run a copy.
    const QList<Handler> now = handlers;
    // A handler added during this loop first runs at the next tick; one removed during it still
    // runs this once.
    for (const Handler &h : now)
        h.run();
}
