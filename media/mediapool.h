#pragma once

#include "media/videodecoder.h"
#include "model/project.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;

// One player for one video or audio layer. A video is decoded by a decoder of its own and heard through a sound
// player made once the file turns out to have sound (and only while it is heard); an audio layer has a sound player.
struct PlayerEntry
{
    std::unique_ptr<VideoDecoder> decoder; // video layers within the players' bound
    QMediaPlayer *player = nullptr;        // sound; null for a silent or unheard video
    QAudioOutput *audio = nullptr;         // volume and mute, for the sound player whenever there is one
    QString path;                          // the file the player was created for
    bool video = false;
    bool audible = false; // the layer belongs to the program scene
    bool loop = true;
    bool running = false;       // the clock runs: a video, or an audio layer that was started
    double startedAt = 0;       // the pool's time at which the clip was (re)started from 0
    double soundMovedAt = -1e9; // the pool's time at which the sound was last moved to the picture
    bool soundLanding = false;  // the first look after that move is still to come
    double soundAim = 0;        // how far ahead of the picture a move aims: what the last move landed behind by
    ClipProblem refused = ClipProblem::None; // a layer given no player at all
    QSize box;                               // the largest size its picture was asked for since boxSince
    double boxSince = 0;
};

// The current pictures of image and video layers and the sound of the program scene. Still images are decoded
// once per path; every video or audio layer of the program, outgoing and edited scenes has a player of its own, up
// to a fixed number of each (the rest show their placeholder with the reason). Called on the GUI thread only;
// videos are decoded on threads of their own and never make it wait.
class QTimer;

class MediaPool : public QObject
{
    Q_OBJECT

public:
    // Seconds on some clock that only moves forwards.
    using TimeSource = std::function<double()>;

    explicit MediaPool(QObject *parent = nullptr);
    ~MediaPool() override;

    // Replaces the pool's own clock, for tools that pick the instant of each frame (as the engine's).
    void setTimeSource(TimeSource source);
    double now() const;
    // For a caller whose frames come from a frame clock of periodSeconds: each frame's pictures are those of the
    // instant it was due (beginFrame), and clips started from then on are set half a period off the clock's grid.
    // Ticks one period apart then always fall mid-frame of a clip of the same rate: a tick that runs a little late
    // or early never shows a video frame twice and skips the next.
    void followFrameClock(double periodSeconds);
    // A frame is drawn now that was due lateSeconds ago (never negative); its pictures are of that instant.
    void beginFrame(double lateSeconds);

    // The layer's current picture: the decoded still for an image layer, the video frame for the clip's time now,
    // or a null image. scale maps output pixels to the pixels the layer is drawn at: a video is converted to that
    // size (never above its own).
    QImage image(const Layer &layer, double scale = 1.0);
    // Why a video layer shows nothing, in the interface language, for the editor's placeholder; empty while there
    // is no reason (yet).
    QString problemText(const Layer &layer) const;
    // The same as a code and its detail, for the command-line tools; false while the layer may still play.
    bool problem(const Layer &layer, ClipProblem *problem, QString *detail) const;
    // Makes the players match these scenes (each may be null); only the program scene is heard.
    void sync(const Scene *program, const Scene *edited, const Scene *outgoing);
    // Rewinds every existing player of the scene's layers to 0 and plays it.
    void restart(const Scene &scene);
    // The global mute (blackout): applies to audible players only.
    void setMuted(bool on);
    bool isMuted() const { return muted; }
    // For tools drawing one frame: waits up to ms for every video of the scene to have its frame for now at scale
    // (or to fail). Blocks the caller.
    void settle(const Scene &scene, double scale, int ms);

    // The player of a layer, or null. Valid until the next sync.
    const PlayerEntry *entry(const QString &layerId) const { return players.value(layerId); }
    QList<QString> playerIds() const { return players.keys(); }

signals:
    // After every new video frame.
    void updated();

private:
    PlayerEntry *createEntry(const Layer &layer, bool refused);
    void destroyEntry(PlayerEntry *entry);
    void ensure(QSet<QString> &wanted, const Scene &scene, bool audible, int *videos, int *sounds);
    void decoderOpened(const QString &layerId);
    void startSound(PlayerEntry *entry);
    void soundIfHeard(PlayerEntry *entry);
    // Seconds the clip has run; a clip started for the next frame of a followed clock has not begun yet.
    double clipTime(const PlayerEntry &entry) const { return std::max(0.0, now() - entry.startedAt); }
    // The clip time the pictures of the frame being drawn stand for; a clip started for the next frame shows its
    // first picture until then.
    double pictureTime(const PlayerEntry &entry) const
    {
        return std::max(0.0, (frameDue ? *frameDue : now()) - entry.startedAt);
    }
    // Where a clip started now begins: now, or half a period before the next frame of a followed clock is due.
    double startTime() const;
    void keepSoundInStep();

    QHash<QString, PlayerEntry *> players; // by layer id
    QHash<QString, QImage> images;         // by path as written in the layer; null when decoding failed
    bool muted = false;
    QElapsedTimer clock;
    TimeSource timeSource;
    double framePeriod = 0;         // the frame clock's, once followed
    std::optional<double> frameDue; // the instant the latest frame was due, on now()'s clock
    QTimer *soundCheck = nullptr;
};
