#pragma once

#include "model/playlist.h"

#include <QString>

// Where an unattended show stood, so that a restart continues it: written whole on every change (a crash or a
// power cut leaves either the previous state or the new one), read once at the start.
struct ShowState
{
    QString project;           // canonical path of the show file
    qint64 savedMs = 0;        // when it was written (ms since the epoch)
    PlaylistPosition playlist; // the entry on air and when it started
    bool held = false;         // a hand take held the show
    QString heldScene;         // the scene taken by hand
    bool blackout = false;     // blacked out by hand
};

enum class ShowStateRead { Ok, Missing, Unreadable, OtherProject, Future };

// Where the state lives unless a caller names a file: the user's state folder.
QString defaultShowStatePath();

// Writes atomically (the old state stays until the new one is complete). False with the reason on failure.
bool saveShowState(const ShowState &state, const QString &path, QString *error = nullptr);
// Reads the state for the show at projectPath. Anything but Ok leaves *state untouched and, except for a missing
// file, fills *message with a translated line: a state that is truncated or malformed, that belongs to another
// show, or that was written later than nowMs (a clock set back, a file from elsewhere) is not used.
ShowStateRead loadShowState(const QString &path, const QString &projectPath, qint64 nowMs, ShowState *state,
                            QString *message = nullptr);
