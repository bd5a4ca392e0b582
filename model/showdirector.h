#pragma once

#include "model/playlist.h"
#include "model/project.h"
#include "model/schedule.h"

#include <QList>
#include <QStringList>
#include <QTimeZone>

// What an unattended show should have on air: a scene (with the transition to take it with) or black, and the
// controllers' brightness.
struct ShowCue
{
    PlayTarget::Kind kind = PlayTarget::Black; // Black or Scene
    QString scene;
    QString transition;     // empty: the project's
    qint32 ms = -1;         // negative: the project's
    qint32 brightness = -1; // percent of the controllers' own; negative: unchanged
    int rule = -1;          // schedule rule in force, or -1
    int entry = -1;         // playlist entry on air, or -1
    qint64 sinceMs = 0;     // when it went on air (ms since the epoch)
    qint64 untilMs = -1;    // the next change known, or -1
};

// A scene the show may take, with the transition its first take uses.
struct ShowScene
{
    QString scene;
    QString transition;
};

// The scenes a project's playlist and schedule may take, each once: the playlist's in order, then the schedule's.
// An unattended wall readies them while it idles, so that no take costs more than a frame.
QList<ShowScene> scenesToReady(const Project &project);

// Runs the schedule and the playlist of a project on a clock the caller supplies (ms since the epoch, UTC): the
// window, the headless player and the tests all tick it the same way. Pure logic: it never takes a scene itself,
// it says what should be on air and when that changed.
class ShowDirector
{
public:
    enum Change { None = 0, Take = 1, Brightness = 2 };

    // Plans the project's playlist and schedule in zone; entries and rules that cannot play are skipped, each with
    // a translated line in problems(). seed draws the shuffled orders. Nothing is on air until the first tick.
    void setProject(const Project &project, const QTimeZone &zone, quint32 seed, qint64 nowMs);
    const QStringList &problems() const { return issues; }

    // Continues the playlist from a saved position at the first tick (entries that ended meanwhile are passed
    // over at their exact ends). False, and a fresh start, when the position does not fit this playlist.
    bool restorePlaylist(const PlaylistPosition &position);
    PlaylistPosition playlistPosition() const { return cursor.position(); }

    // Moves to nowMs: returns Change bits; cue() then says what should be on air. A change that fell between two
    // ticks is dated at its own instant, so the playlist keeps its exact times.
    int tick(qint64 nowMs);
    const ShowCue &cue() const { return current; }

    // A hand take holds the show: ticks report no takes while held (brightness still follows the schedule).
    // Releasing continues with what the schedule has now, the playlist with the entry after the one held.
    void hold();
    int release(qint64 nowMs);
    bool isHeld() const { return held; }

private:
    void plan(qint64 fromMs);
    ShowCue cueFor(const TimelineSpan &span) const;

    Project project;
    QTimeZone zone;
    QStringList issues;
    QList<bool> usable;
    PlaylistCursor cursor;
    bool restored = false;
    bool held = false;

    QList<TimelineSpan> spans;
    qint64 windowEndMs = 0;
    int spanIndex = -1;
    bool started = false;
    qint64 lastTickMs = 0;
    TimelineSpan onSpan;
    ShowCue current;
};

// What the project plays from fromMs to toMs in zone: the schedule's timeline with the usable rules, or the
// playlist all the time when there are no rules at all. The player and the dry run both read it from here.
QList<TimelineSpan> showTimeline(const Project &project, const QList<bool> &usable, qint64 fromMs, qint64 toMs,
                                 const QTimeZone &zone);

// The matrix settings with a scheduled brightness applied: percent of the configured brightness, none when
// negative. One place, so that every controller the project feeds is dimmed alike.
MatrixConfig scheduledMatrix(const MatrixConfig &config, qint32 brightnessPercent);
// Every controller as the schedule drives it (scheduledMatrix of each).
QList<MatrixConfig> scheduledControllers(const QList<MatrixConfig> &controllers, qint32 brightnessPercent);
