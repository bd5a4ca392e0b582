#include "media/mediapool.h"

#include "i18n/i18n.h"
#include "media/soundsync.h"
#include "media/stillcheck.h"
#include "model/limits.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaPlayer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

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
    // A PNG cut short is refused before the decoder prints its own complaint.
    if (stillcheck::damagedPng(path))
        return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return drawable(reader.read());
}

// Whether a sound player may be given the file. The back end opens its source on this thread: a FIFO or a device
// would block that open forever.
bool playable(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile();
}

// How long a smaller picture must be all that is asked for before a video is converted smaller: a view that
// draws it large now and then keeps its sharp picture.
constexpr double kBoxShrinkSeconds = 1.0;

} // namespace

MediaPool::MediaPool(QObject *parent) : QObject(parent)
{
    clock.start();
    // A few looks a second: drift grows by milliseconds a minute, a lost loop point is caught within a frame or so.
    soundCheck = new QTimer(this);
    soundCheck->setInterval(200);
    connect(soundCheck, &QTimer::timeout, this, &MediaPool::keepSoundInStep);
    soundCheck->start();
}

void MediaPool::keepSoundInStep()
{
    const double t = now();
    for (PlayerEntry *entry : std::as_const(players)) {
        QMediaPlayer *player = entry->player;
        if (!entry->decoder || !player || player->playbackState() != QMediaPlayer::PlayingState ||
            player->duration() <= 0 || t - entry->soundMovedAt < soundsync::kSettleSeconds)
            continue;
        const double duration = player->duration() / 1000.0;
        const double picture = clipTime(*entry);
        const double lead = soundsync::lead(picture, player->position() / 1000.0, duration, entry->loop);
        // A player lands a move late by the time it takes: the next move aims that much ahead.
        if (std::exchange(entry->soundLanding, false))
            entry->soundAim = std::clamp(entry->soundAim - lead, -soundsync::kAimMax, soundsync::kAimMax);
        if (std::abs(lead) <= soundsync::kTolerance)
            continue;
        const double place = soundsync::placeInClip(picture + entry->soundAim, duration, entry->loop);
        player->setPosition(qint64(std::llround(place * 1000)));
        entry->soundMovedAt = t;
        entry->soundLanding = true;
    }
}

MediaPool::~MediaPool()
{
    for (PlayerEntry *entry : std::as_const(players))
        destroyEntry(entry);
    players.clear();
    // Decoding threads end within a frame's work once told; one stuck in a stalled file is left behind.
    VideoDecoder::waitAllEnded(1000);
}

void MediaPool::setTimeSource(TimeSource source)
{
    timeSource = std::move(source);
}

double MediaPool::now() const
{
    return timeSource ? timeSource() : clock.nsecsElapsed() / 1e9;
}

void MediaPool::followFrameClock(double periodSeconds)
{
    framePeriod = std::max(0.0, periodSeconds);
}

void MediaPool::beginFrame(double lateSeconds)
{
    frameDue = now() - std::max(0.0, lateSeconds);
}

double MediaPool::startTime() const
{
    // Half a period before the next frame is due: that frame shows the clip's first picture, and every later one
    // falls in the middle of a picture's span.
    return framePeriod > 0 && frameDue ? *frameDue + framePeriod / 2 : now();
}

PlayerEntry *MediaPool::createEntry(const Layer &layer, bool refused)
{
    auto *entry = new PlayerEntry;
    entry->path = layer.path;
    entry->video = layer.type == LayerType::Video;
    entry->loop = layer.loop;
    entry->startedAt = startTime();
    entry->audio = new QAudioOutput;
    if (refused) {
        entry->refused = ClipProblem::TooMany;
        return entry;
    }
    if (entry->video) {
        // The decoding thread's news arrives on this thread; the decoder drops its callback before it goes.
        QPointer<MediaPool> self(this);
        const QString id = layer.id;
        entry->decoder = std::make_unique<VideoDecoder>(layer.path, layer.loop, [self, id](VideoDecoder::Event e) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, id, e] {
                    if (!self)
                        return;
                    if (e == VideoDecoder::Event::Frame)
                        emit self->updated();
                    else if (e == VideoDecoder::Event::Opened)
                        self->decoderOpened(id);
                },
                Qt::QueuedConnection);
        });
        return entry;
    }
    entry->player = new QMediaPlayer;
    entry->player->setAudioOutput(entry->audio);
    // A player without a source plays nothing, as a file that cannot be decoded.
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
    delete entry->audio;
    delete entry; // the decoder is told to stop and never waited for
}

void MediaPool::startSound(PlayerEntry *entry)
{
    // Sound players count against the bound together with the audio layers'.
    int sounds = 0;
    for (const PlayerEntry *other : std::as_const(players))
        sounds += other->player != nullptr;
    if (sounds >= limits::kAudioPlayersMax || !playable(entry->path))
        return;
    entry->player = new QMediaPlayer;
    entry->player->setAudioOutput(entry->audio);
    entry->player->setSource(QUrl::fromLocalFile(entry->path));
    // Sound only: the picture comes from the decoder. The tracks are known once the file is loaded.
    QMediaPlayer *player = entry->player;
    player->setActiveVideoTrack(-1);
    connect(player, &QMediaPlayer::tracksChanged, player, [player] { player->setActiveVideoTrack(-1); });
    entry->player->setLoops(entry->loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    entry->player->setPosition(qint64(std::max(0.0, clipTime(*entry)) * 1000));
    entry->player->play();
}

// A video's sound player is made when it would be heard: the program's, not muted, with sound in the file.
void MediaPool::decoderOpened(const QString &layerId)
{
    PlayerEntry *entry = players.value(layerId);
    if (entry)
        soundIfHeard(entry);
}

void MediaPool::soundIfHeard(PlayerEntry *entry)
{
    if (entry->decoder && entry->audible && !muted && !entry->player && entry->decoder->info().hasAudio)
        startSound(entry);
}

void MediaPool::ensure(QSet<QString> &wanted, const Scene &scene, bool audible, int *videos, int *sounds)
{
    for (const Layer &layer : scene.layers) {
        if (layer.type != LayerType::Video && layer.type != LayerType::Audio)
            continue;
        if (!audible && wanted.contains(layer.id))
            continue; // the program pass has set it up as audible
        wanted.insert(layer.id);
        // The first layers within the bound get players, the program scene's first.
        const bool isVideo = layer.type == LayerType::Video;
        const bool refused = isVideo ? ++*videos > limits::kVideoPlayersMax : ++*sounds > limits::kAudioPlayersMax;

        PlayerEntry *entry = players.value(layer.id);
        bool isNew = false;
        if (entry && (entry->path != layer.path || entry->video != isVideo ||
                      refused != (entry->refused == ClipProblem::TooMany))) {
            destroyEntry(entry);
            entry = nullptr;
        }
        if (!entry) {
            entry = createEntry(layer, refused);
            players.insert(layer.id, entry);
            isNew = true;
        }
        entry->audible = audible;
        entry->loop = layer.loop;
        entry->audio->setVolume(float(layer.volume));
        entry->audio->setMuted(audible ? muted : true);
        if (entry->decoder)
            entry->decoder->setLoop(layer.loop);
        if (entry->player)
            entry->player->setLoops(layer.loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
        // Silent audio layers of the edited or outgoing scene get a player that does not run; videos always run,
        // so that their pictures move in the preview.
        if (isNew && (audible || isVideo)) {
            entry->running = true;
            entry->startedAt = startTime();
            if (entry->player)
                entry->player->play();
        }
        soundIfHeard(entry);
    }
}

void MediaPool::sync(const Scene *program, const Scene *edited, const Scene *outgoing)
{
    QSet<QString> wanted;
    int videos = 0, sounds = 0;
    if (program)
        ensure(wanted, *program, true, &videos, &sounds);
    if (outgoing)
        ensure(wanted, *outgoing, false, &videos, &sounds);
    if (edited)
        ensure(wanted, *edited, false, &videos, &sounds);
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
        entry->running = true;
        entry->startedAt = startTime();
        if (entry->decoder)
            entry->decoder->seek(0);
        if (entry->player) {
            entry->player->setPosition(0);
            entry->player->play();
        }
    }
}

void MediaPool::setMuted(bool on)
{
    muted = on;
    for (PlayerEntry *entry : std::as_const(players)) {
        if (entry->audible)
            entry->audio->setMuted(on);
        soundIfHeard(entry);
    }
}

void MediaPool::settle(const Scene &scene, double scale, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (const Layer &layer : scene.layers) {
        PlayerEntry *entry = players.value(layer.id);
        if (!entry || !entry->decoder)
            continue;
        image(layer, scale); // the size and the time asked for reach the decoder
        entry->decoder->waitFor(pictureTime(*entry), int(std::max<qint64>(0, ms - timer.elapsed())));
    }
}

QImage MediaPool::image(const Layer &layer, double scale)
{
    if (layer.type != LayerType::Image) {
        PlayerEntry *entry = players.value(layer.id);
        if (!entry || !entry->decoder)
            return QImage();
        // The size the layer is drawn at, as the painter rounds it: the picture then goes on with a plain copy.
        const QSizeF drawn = layer.rect.size() * scale;
        const QSize box(int(std::clamp(std::round(drawn.width()), 0.0, 65536.0)),
                        int(std::clamp(std::round(drawn.height()), 0.0, 65536.0)));
        const double t = now();
        if (box.width() > entry->box.width() || box.height() > entry->box.height() ||
            t - entry->boxSince > kBoxShrinkSeconds) {
            if (t - entry->boxSince > kBoxShrinkSeconds)
                entry->box = QSize();
            entry->box = entry->box.expandedTo(box);
            entry->boxSince = t;
            entry->decoder->setBox(entry->box);
        }
        return entry->decoder->frameAt(pictureTime(*entry));
    }
    auto it = images.constFind(layer.path);
    if (it == images.constEnd())
        it = images.insert(layer.path, decodeStill(layer.path));
    return it.value();
}

bool MediaPool::problem(const Layer &layer, ClipProblem *problem, QString *detail) const
{
    const PlayerEntry *entry = players.value(layer.id);
    if (!entry)
        return false;
    if (entry->refused != ClipProblem::None) {
        *problem = entry->refused;
        *detail = QString::number(entry->video ? limits::kVideoPlayersMax : limits::kAudioPlayersMax);
        return true;
    }
    if (!entry->decoder)
        return false;
    const VideoDecoder::Info info = entry->decoder->info();
    *problem = info.problem;
    *detail = info.detail;
    return info.problem != ClipProblem::None;
}

QString MediaPool::problemText(const Layer &layer) const
{
    ClipProblem code = ClipProblem::None;
    QString detail;
    if (!problem(layer, &code, &detail))
        return QString();
    switch (code) {
    case ClipProblem::None:
        break;
    case ClipProblem::Missing:
        return i18n::tr("Không tìm thấy file");
    case ClipProblem::NotAFile:
        return i18n::tr("Không phải file thường");
    case ClipProblem::Unreadable:
        return i18n::tr("Không đọc được file video");
    case ClipProblem::NoVideo:
        return i18n::tr("File không có hình");
    case ClipProblem::NoDecoder:
        return i18n::tr("Không có bộ giải mã cho luồng này (%1)").arg(detail);
    case ClipProblem::TooLarge:
        return i18n::tr("Khung hình quá lớn");
    case ClipProblem::Broken:
        return i18n::tr("Không giải mã được hình nào");
    case ClipProblem::TooMany:
        return i18n::tr("Quá %1 video cùng lúc: không phát").arg(detail);
    }
    return QString();
}
