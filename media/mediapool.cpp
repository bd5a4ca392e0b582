#include "media/mediapool.h"

#include "model/limits.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaPlayer>
#include <QSet>
#include <QUrl>
#include <QVideoSink>

namespace {

// Stills are drawn every frame: keep them in the two formats the raster engine blits fastest, so nothing is
// converted per frame. Transparency is kept.
QImage drawable(const QImage &image)
{
    if (image.isNull())
        return image;
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return image.format() == format ? image : image.convertToFormat(format);
}

QImage decodeStill(const QString &path)
{
    // Only regular files: opening a FIFO or a device would block the frame clock.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return drawable(reader.read());
}

// Video frames above the largest frame the engine renders are refused: decoding them would take gigabytes for no
// visible gain.
bool tooLarge(const QSize &size)
{
    return qint64(size.width()) * size.height() > limits::kFrameMaxPixels;
}

// Whether a player may be given the file. The back end opens its source on this thread: a FIFO or a device would
// block that open forever. A still picture named as a video is decoded whole by the back end, so a huge one is
// refused from its header (read without decoding).
bool playable(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    QImageReader reader(path);
    return !(reader.canRead() && tooLarge(reader.size()));
}

} // namespace

MediaPool::MediaPool(QObject *parent) : QObject(parent) {}

MediaPool::~MediaPool()
{
    for (PlayerEntry *entry : std::as_const(players))
        destroyEntry(entry);
    players.clear();
}

PlayerEntry *MediaPool::createEntry(const Layer &layer)
{
    auto *entry = new PlayerEntry;
    entry->player = new QMediaPlayer;
    entry->audio = new QAudioOutput;
    entry->sink = new QVideoSink;
    entry->player->setAudioOutput(entry->audio);
    entry->player->setVideoSink(entry->sink);
    connect(entry->sink, &QVideoSink::videoFrameChanged, this, [this, entry](const QVideoFrame &frame) {
        // Invalid frames (end of stream, errors) keep the last good picture; oversized ones are not taken.
        if (!frame.isValid() || tooLarge(frame.size()))
            return;
        entry->frame = frame;
        entry->image = QImage();
        emit updated();
    });
    entry->path = layer.path;
    // A player without a source shows nothing, as a file that cannot be decoded.
    if (playable(layer.path))
        entry->player->setSource(QUrl::fromLocalFile(layer.path));
    return entry;
}

void MediaPool::destroyEntry(PlayerEntry *entry)
{
    if (!entry)
        return;
    // No explicit stop(): on the GStreamer back end it rewinds in pause and waits up to a second for the pipeline
    // to settle, which would freeze the frame clock at the end of every transition. Deleting the player takes
    // its pipeline down at once, sound included.
    delete entry->player;
    delete entry->sink;
    delete entry->audio;
    delete entry;
}

void MediaPool::ensure(QSet<QString> &wanted, const Scene &scene, bool audible)
{
    for (const Layer &layer : scene.layers) {
        if (layer.type != LayerType::Video && layer.type != LayerType::Audio)
            continue;
        if (!audible && wanted.contains(layer.id))
            continue; // the program pass has set it up as audible
        wanted.insert(layer.id);

        PlayerEntry *entry = players.value(layer.id);
        bool isNew = false;
        if (entry && entry->path != layer.path) {
            destroyEntry(entry);
            entry = nullptr;
        }
        if (!entry) {
            entry = createEntry(layer);
            players.insert(layer.id, entry);
            isNew = true;
        }
        entry->audible = audible;
        entry->player->setLoops(layer.loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
        entry->audio->setVolume(float(layer.volume));
        if (audible) {
            entry->audio->setMuted(muted);
            if (isNew)
                entry->player->play();
        } else {
            entry->audio->setMuted(true);
            if (isNew && layer.type == LayerType::Video)
                entry->player->play();
        }
    }
}

void MediaPool::sync(const Scene *program, const Scene *edited, const Scene *outgoing)
{
    QSet<QString> wanted;
    if (program)
        ensure(wanted, *program, true);
    if (outgoing)
        ensure(wanted, *outgoing, false);
    if (edited)
        ensure(wanted, *edited, false);
    for (auto it = players.begin(); it != players.end();) {
        if (wanted.contains(it.key())) {
            ++it;
        } else {
            destroyEntry(it.value());
            it = players.erase(it);
        }
    }
}

void MediaPool::restart(const Scene &scene)
{
    for (const Layer &layer : scene.layers) {
        PlayerEntry *entry = players.value(layer.id);
        if (!entry)
            continue;
        entry->player->setPosition(0);
        entry->player->play();
    }
}

void MediaPool::setMuted(bool on)
{
    muted = on;
    for (PlayerEntry *entry : std::as_const(players)) {
        if (entry->audible)
            entry->audio->setMuted(on);
    }
}

QImage MediaPool::image(const Layer &layer)
{
    if (layer.type != LayerType::Image) {
        PlayerEntry *entry = players.value(layer.id);
        if (!entry)
            return QImage();
        if (entry->image.isNull() && entry->frame.isValid())
            entry->image = drawable(entry->frame.toImage());
        return entry->image;
    }
    auto it = images.constFind(layer.path);
    if (it == images.constEnd())
        it = images.insert(layer.path, decodeStill(layer.path));
    return it.value();
}
