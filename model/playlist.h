#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The playlist of an unattended show: scenes that follow each other by themselves. Times are milliseconds since the
// epoch (UTC) on a clock the caller supplies, so a test can run a week without waiting for it.

struct PlaylistEntry
{
    QString scene;       // scene id
    double seconds = 10; // time on air; 0 or less makes the entry unplayable
    QString transition;  // empty: the project's transition
    qint32 ms = -1;      // transition duration; negative: the project's
};

struct Playlist
{
    bool loop = true;
    bool shuffle = false;
    QList<PlaylistEntry> entries;
};

// The playing order of one pass over the playable entries (indices into entries). Without shuffle it is their
// order. With shuffle it is a permutation drawn from seed and cycle in which no scene follows itself, nor
// previousScene (the last one of the pass before), unless the entries leave no other choice.
QList<int> playlistOrder(const Playlist &playlist, const QList<bool> &playable, quint32 seed, int cycle,
                         const QString &previousScene);

// Where a playlist stands: the pass, its order, the step in it and when that entry went on air.
struct PlaylistPosition
{
    quint32 seed = 0;
    int cycle = 0;
    QList<int> order;
    int step = -1; // -1: nothing started yet
    qint64 entryStartMs = 0;
    QString scene; // the scene of the entry on air, to recognise it in an edited playlist
};

// Plays a playlist on a supplied clock. Entries follow each other at exact multiples of their durations from the
// first start, whatever moment the caller looks, so no drift accumulates.
class PlaylistCursor
{
public:
    PlaylistCursor() = default;
    // playable says which entries may be played (a deleted scene, no time on air); the others are skipped.
    PlaylistCursor(const Playlist &playlist, const QList<bool> &playable, quint32 seed);

    // Starts the entry after the current one (the first when none has played) at atMs.
    void startNext(qint64 atMs);
    // Moves through every entry that has ended by nowMs. True when the entry on air changed.
    bool advance(qint64 nowMs);

    // The entry on air (index into the playlist's entries), or -1 before the start or without playable entries.
    int entry() const;
    qint64 entryStartMs() const { return pos.entryStartMs; }
    // When the entry on air ends; -1 when it stays (the last entry of a playlist that does not loop).
    qint64 entryEndMs() const;
    bool finished() const { return done; }
    bool isEmpty() const { return playableCount == 0; }

    const PlaylistPosition &position() const { return pos; }
    // Continues from a saved position. When the playlist changed since, the entry on air goes on if it is still
    // there (same index, same scene, playable), with the rest of a new pass after it. False (and nothing changed)
    // when it cannot be found.
    bool restore(const PlaylistPosition &saved);

private:
    qint64 durationMs(int entryIndex) const;
    void beginCycle(int cycle, const QString &previousScene);

    Playlist list;
    QList<bool> usable;
    int playableCount = 0;
    PlaylistPosition pos;
    bool done = false;
};
