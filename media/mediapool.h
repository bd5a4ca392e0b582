#pragma once

#include "model/project.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVideoFrame>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

// One player for one video or audio layer. Owns its player, audio output and sink.
struct PlayerEntry
{
    QMediaPlayer *player = nullptr;
    QAudioOutput *audio = nullptr;
    QVideoSink *sink = nullptr;
    QVideoFrame frame; // the last valid frame the sink delivered
    QImage image;      // frame converted; null until asked for after a new frame
    QString path;      // the file the player was created for
    bool audible = false; // the layer belongs to the program scene
};

// The current pictures of image and video layers and the sound of the program scene. Still images are decoded
// once per path; every video or audio layer of the program, outgoing and edited scenes has a player of its own.
// GUI thread only.
class MediaPool : public QObject
{
    Q_OBJECT

public:
    explicit MediaPool(QObject *parent = nullptr);
    ~MediaPool() override;

    // The layer's current picture: the decoded still for an image layer, the last frame for a video layer
    // (converted at most once per frame), or a null image.
    QImage image(const Layer &layer);
    // Makes the players match these scenes (each may be null); only the program scene is heard.
    void sync(const Scene *program, const Scene *edited, const Scene *outgoing);
    // Rewinds every existing player of the scene's layers to 0 and plays it.
    void restart(const Scene &scene);
    // The global mute (blackout): applies to audible players only.
    void setMuted(bool on);
    bool isMuted() const { return muted; }

    // The player of a layer, or null. Valid until the next sync.
    const PlayerEntry *entry(const QString &layerId) const { return players.value(layerId); }
    QList<QString> playerIds() const { return players.keys(); }

signals:
    // After every valid video frame.
    void updated();

private:
    PlayerEntry *createEntry(const Layer &layer);
    void destroyEntry(PlayerEntry *entry);
    void ensure(QSet<QString> &wanted, const Scene &scene, bool audible);

    QHash<QString, PlayerEntry *> players; // by layer id
    QHash<QString, QImage> images;         // by path as written in the layer; null when decoding failed
    bool muted = false;
};
