#pragma once

#include "remote/livecontrol.h"

#include <QJsonObject>
#include <QString>

// The command set of the remote control, shared by OSC and HTTP: each checks its values, then calls the live
// control. Scene numbers count from 1, as the F-keys do.
struct CommandResult
{
    int status = 200; // 200 done, 400 bad value, 404 no such scene, 409 could not be done (matrix)
    QString error;    // a short English reason for scripts, empty when done
    QString field;    // the value at fault, when one is

    bool ok() const { return status == 200; }
    static CommandResult failed(int status, const QString &error, const QString &field = QString());
};

namespace remotecommands {

// The most characters a quick text may have.
inline constexpr int kQuickTextMax = 500;

// transition empty = the show's own, ms < 0 = the show's own duration.
CommandResult takeScene(LiveControl &control, int number, const QString &transition, int ms);
CommandResult editScene(LiveControl &control, int number);
CommandResult take(LiveControl &control);
CommandResult cut(LiveControl &control);
CommandResult fade(LiveControl &control);
// which: "blackout", "freeze", "led" or "matrix".
CommandResult setSwitch(LiveControl &control, const QString &which, bool on);
// Empty text clears; an empty effect keeps the chosen one.
CommandResult setQuickText(LiveControl &control, const QString &text, const QString &effect);
CommandResult clearQuickText(LiveControl &control);
CommandResult setTestPattern(LiveControl &control, int code);

// The live state as JSON: scenes, program and preview by number (from 1), id and name; the transition with its
// progress; the switches; the quick text; the test pattern; frames per second.
QJsonObject stateJson(const LiveState &state);

} // namespace remotecommands
