#include "media/videodecoder.h"

#include "media/threadpriority.h"
#include "model/limits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QImageReader>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Frames decoded ahead of the one shown: enough to ride over a slow frame, few enough that a layer holds a few
// pictures whatever the clip's length.
constexpr size_t kAhead = 3;
// Pictures the decoding thread writes into in turn, so a frame costs no fresh memory (the ones ahead, the one
// shown, and one or two still held by the frame being drawn).
constexpr size_t kRing = kAhead + 3;
// Slack for comparing frame times built from different time bases.
constexpr double kEps = 1e-6;
// How far the time asked for may run ahead of the decoded frames before the decoder jumps there instead of
// decoding its way.
constexpr double kJumpSeconds = 1.0;
// Decoding errors in a row, without a single picture, after which the stream counts as broken.
constexpr int kErrorsMax = 64;

std::mutex liveMutex;
std::condition_variable liveEnded;
int liveThreads = 0;

struct Frame
{
    double start = 0;
    double end = 0;
    QImage image;
};

} // namespace

struct VideoDecoder::Shared
{
    QString path;
    std::mutex m;
    std::condition_variable wake;    // the decoding thread: room ahead, a seek, the stop
    std::condition_variable arrived; // waitFor: a frame, the end, a failure
    std::function<void(Event)> notify;
    bool stop = false;
    bool loop = true;
    QSize box;
    std::optional<double> seekTo;
    unsigned generation = 0; // frames decoded before the latest seek are dropped
    double wanted = 0;       // the latest time asked for: frames that end before it are not converted
    std::deque<Frame> ahead;
    Frame current;
    bool hasCurrent = false;
    bool ended = false; // a clip that does not loop has given its last frame
    Info info;

    void tell(Event event)
    {
        if (notify)
            notify(event);
    }
    // Under m: moves on to the frame for t; asks for a jump when t is far from what is decoded.
    void pick(double t);
    void requestSeek(double t);
};

void VideoDecoder::Shared::requestSeek(double t)
{
    seekTo = t;
    ++generation;
    ahead.clear();
    ended = false;
    wanted = t;
    // The picture stays on screen until the new one comes, but no longer stands for any time.
    current.start = current.end = t;
    wake.notify_all();
}

void VideoDecoder::Shared::pick(double t)
{
    if (!info.opened)
        return;
    bool moved = false;
    while (!ahead.empty() && ahead.front().start <= t + kEps) {
        current = std::move(ahead.front());
        ahead.pop_front();
        hasCurrent = moved = true;
    }
    const double known = !ahead.empty() ? ahead.back().end : current.end;
    const bool back = t + kEps < current.start && (ahead.empty() || ahead.front().start > t + kEps);
    const bool far = !ended && t > known + kJumpSeconds;
    if (!seekTo && (back || far)) {
        requestSeek(t);
        return;
    }
    wanted = std::max(wanted, t);
    if (moved)
        wake.notify_all();
}

namespace {

// An open clip: its demuxer, decoder and converter, freed together.
struct Clip
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwsContext *scaler = nullptr;
    SwsContext *toPicture = nullptr; // planes of a smaller size to the picture, 1:1
    AVFrame *planes = nullptr;       // a frame scaled plane by plane, before it becomes the picture
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    AVFrame *held = nullptr; // the last frame decoded but not shown, for a clip seeked past its end
    int stream = -1;
    double timeBase = 0;
    int64_t origin = 0;
    double frameSeconds = 1.0 / 30;
    double duration = 0; // the container's word until the end of the clip has been seen
    bool draining = false;
    bool alpha = false;

    ~Clip()
    {
        sws_freeContext(scaler);
        sws_freeContext(toPicture);
        av_frame_free(&planes);
        av_frame_free(&frame);
        av_frame_free(&held);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

bool open(const QString &path, Clip *clip, VideoDecoder::Info *info)
{
    auto fail = [info](ClipProblem problem, const QString &detail = QString()) {
        info->problem = problem;
        info->detail = detail;
        return false;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0)
        return fail(ClipProblem::Missing);
    // Only regular files: a FIFO or a device would hold the open or the reads for ever.
    if (!S_ISREG(st.st_mode))
        return fail(ClipProblem::NotAFile);
    // A still picture named as a video would be decoded whole while its streams are looked at: a huge one is
    // refused from its header.
    QImageReader still(path);
    if (still.canRead() && qint64(still.size().width()) * still.size().height() > limits::kFrameMaxPixels)
        return fail(ClipProblem::TooLarge);
    if (avformat_open_input(&clip->format, name.constData(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(clip->format, nullptr) < 0)
        return fail(ClipProblem::Unreadable);
    const int index = av_find_best_stream(clip->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return fail(ClipProblem::NoVideo);
    info->hasAudio = av_find_best_stream(clip->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    AVStream *stream = clip->format->streams[index];
    const AVCodecParameters *par = stream->codecpar;
    info->size = QSize(par->width, par->height);
    if (qint64(par->width) * par->height > limits::kFrameMaxPixels)
        return fail(ClipProblem::TooLarge);
    const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
    const QString codecName = QString::fromLatin1(avcodec_get_name(par->codec_id));
    if (!decoder)
        return fail(ClipProblem::NoDecoder, codecName);
    clip->codec = avcodec_alloc_context3(decoder);
    if (!clip->codec || avcodec_parameters_to_context(clip->codec, par) < 0)
        return fail(ClipProblem::NoDecoder, codecName);
    // Slices of a frame may share the cores (HAP's texture blocks do); whole frames may not: a decoder running
    // frames side by side holds a frame per thread, and the layers already run side by side.
    clip->codec->thread_type = FF_THREAD_SLICE;
    clip->codec->thread_count = 0;
    clip->codec->max_pixels = limits::kFrameMaxPixels;
    if (avcodec_open2(clip->codec, decoder, nullptr) < 0)
        return fail(ClipProblem::NoDecoder, codecName);
    clip->packet = av_packet_alloc();
    clip->frame = av_frame_alloc();
    clip->held = av_frame_alloc();
    if (!clip->packet || !clip->frame || !clip->held)
        return fail(ClipProblem::Broken);
    clip->stream = index;
    clip->timeBase = av_q2d(stream->time_base);
    clip->origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const AVRational rate = av_guess_frame_rate(clip->format, stream, nullptr);
    if (rate.num > 0 && rate.den > 0)
        clip->frameSeconds = av_q2d(av_inv_q(rate));
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        clip->duration = stream->duration * clip->timeBase;
    else if (clip->format->duration > 0)
        clip->duration = clip->format->duration / double(AV_TIME_BASE);
    return true;
}

// 1 with a frame in clip->frame, 0 at the end of the stream, -1 on a decoding error.
int nextFrame(Clip *clip)
{
    for (;;) {
        int r = avcodec_receive_frame(clip->codec, clip->frame);
        if (r == 0)
            return 1;
        if (r == AVERROR_EOF)
            return 0;
        if (r != AVERROR(EAGAIN))
            return -1;
        if (clip->draining)
            return 0;
        r = av_read_frame(clip->format, clip->packet);
        if (r < 0) {
            // The end, or a read that failed: what the decoder holds still comes out.
            clip->draining = true;
            avcodec_send_packet(clip->codec, nullptr);
            continue;
        }
        if (clip->packet->stream_index != clip->stream) {
            av_packet_unref(clip->packet);
            continue;
        }
        r = avcodec_send_packet(clip->codec, clip->packet);
        av_packet_unref(clip->packet);
        if (r < 0 && r != AVERROR(EAGAIN))
            return -1;
    }
}

bool seekClip(Clip *clip, double seconds)
{
    const int64_t ts = clip->origin + int64_t(std::floor(std::max(0.0, seconds) / clip->timeBase));
    const bool done = av_seek_frame(clip->format, clip->stream, ts, AVSEEK_FLAG_BACKWARD) >= 0;
    avcodec_flush_buffers(clip->codec);
    clip->draining = false;
    return done;
}

// The planar format a frame of format is scaled in before it becomes a smaller picture, or AV_PIX_FMT_NONE to go
// straight to the picture. The converter's scaled output to 32-bit pixels, and its scaling of packed RGB above all,
// cost several times what scaling the planes alone does (a 1080p HAP frame to half size: 5.4 ms straight, 2.4 ms
// through G, B, R planes; an H.264 one 1.3 ms against 1.0); the 1:1 conversion after it is cheap.
AVPixelFormat planesFor(AVPixelFormat format)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)))
        return AV_PIX_FMT_NONE;
    const bool alpha = desc->flags & AV_PIX_FMT_FLAG_ALPHA;
    if (desc->flags & AV_PIX_FMT_FLAG_RGB)
        return alpha ? AV_PIX_FMT_GBRAP : AV_PIX_FMT_GBRP;
    // Planar YUV of 8 bits is scaled as it is; anything else (semi-planar, packed, deeper) goes straight.
    const bool planar = (desc->flags & AV_PIX_FMT_FLAG_PLANAR) && desc->nb_components >= 3;
    return planar && desc->comp[0].depth == 8 && desc->comp[1].plane != desc->comp[2].plane ? format : AV_PIX_FMT_NONE;
}

// Writes frame into rows of size as 32-bit B, G, R, A pixels; false when the converter cannot.
bool scaleInto(Clip *clip, const AVFrame *frame, const QSize &size, uint8_t *rows[4], int strides[4])
{
    const AVPixelFormat source = AVPixelFormat(frame->format);
    const AVPixelFormat planar = size != QSize(frame->width, frame->height) ? planesFor(source) : AV_PIX_FMT_NONE;
    if (planar == AV_PIX_FMT_NONE) {
        clip->scaler =
            sws_getCachedContext(clip->scaler, frame->width, frame->height, source, size.width(), size.height(),
                                 AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!clip->scaler)
            return false;
        sws_scale(clip->scaler, frame->data, frame->linesize, 0, frame->height, rows, strides);
        return true;
    }
    AVFrame *&planes = clip->planes;
    if (!planes || planes->width != size.width() || planes->height != size.height() || planes->format != planar) {
        av_frame_free(&planes);
        planes = av_frame_alloc();
        if (!planes)
            return false;
        planes->format = planar;
        planes->width = size.width();
        planes->height = size.height();
        if (av_frame_get_buffer(planes, 0) < 0) {
            av_frame_free(&planes);
            return false;
        }
    }
    clip->scaler = sws_getCachedContext(clip->scaler, frame->width, frame->height, source, size.width(), size.height(),
                                        planar, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    clip->toPicture =
        sws_getCachedContext(clip->toPicture, size.width(), size.height(), planar, size.width(), size.height(),
                             AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!clip->scaler || !clip->toPicture)
        return false;
    sws_scale(clip->scaler, frame->data, frame->linesize, 0, frame->height, planes->data, planes->linesize);
    sws_scale(clip->toPicture, planes->data, planes->linesize, 0, size.height(), rows, strides);
    return true;
}

// The straight-alpha picture premultiplied in place, on this thread. Qt's own conversion would hand the rows of a
// large picture to the toolkit's thread pool, and a pool thread started from this lowered thread keeps its low
// priority for good, while the render path runs its bands on those same threads. Opaque and clear pixels, most of a
// clip with transparency, cost a comparison.
void premultiplyInPlace(QImage *image)
{
    for (int y = 0; y < image->height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            const QRgb p = line[x];
            const uint a = qAlpha(p);
            if (a != 255)
                line[x] = a ? qPremultiply(p) : 0;
        }
    }
    image->reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

// Converts frame into a picture of at most box (the clip's own size when empty), reusing a picture of ring that
// nobody else holds any longer.
QImage convert(Clip *clip, const AVFrame *frame, const QSize &box, std::vector<QImage> *ring)
{
    QSize size(frame->width, frame->height);
    if (!box.isEmpty())
        size = QSize(std::clamp(box.width(), 1, size.width()), std::clamp(box.height(), 1, size.height()));
    const QImage::Format format = clip->alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // Written through the ring's own copy: a second reference while writing would make the write copy it first.
    QImage fresh;
    QImage *target = nullptr;
    for (QImage &kept : *ring) {
        if (kept.isDetached() && kept.size() == size && kept.format() == format) {
            target = &kept;
            break;
        }
    }
    // The last other holder let go on another thread: what it did with the pixels happens before they are written.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!target) {
        fresh = QImage(size, format);
        if (fresh.isNull())
            return fresh;
        target = &fresh;
        auto spare = std::find_if(ring->begin(), ring->end(), [](const QImage &i) { return i.isDetached(); });
        if (spare != ring->end()) {
            *spare = std::move(fresh);
            target = &*spare;
        } else if (ring->size() < kRing) {
            ring->push_back(std::move(fresh));
            target = &ring->back();
        }
    }
    QImage &image = *target;
    // Transparency comes straight (not premultiplied) out of the converter, and is premultiplied in place.
    if (clip->alpha)
        image.reinterpretAsFormat(QImage::Format_ARGB32);
    // Straight into the picture's own rows; both 32-bit formats are B, G, R, A in memory.
    uint8_t *rows[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (!scaleInto(clip, frame, size, rows, strides))
        return QImage();
    if (clip->alpha)
        premultiplyInPlace(&image);
    return image;
}

void run(std::shared_ptr<VideoDecoder::Shared> s)
{
    using Event = VideoDecoder::Event;
    Clip clip;
    VideoDecoder::Info info;
    const bool opened = open(s->path, &clip, &info);
    {
        std::lock_guard<std::mutex> lock(s->m);
        info.opened = opened;
        s->info = info;
        s->tell(opened ? Event::Opened : Event::Failed);
        s->arrived.notify_all();
    }
    if (!opened)
        return;

    std::vector<QImage> ring;
    unsigned generation = 0;
    bool loop = true;
    QSize box;
    double wanted = 0;
    double dropUntil = -1; // frames that end at or before it are not shown (after a seek)
    int pass = 0;          // how many times a looping clip has come round
    double passEnd = 0;    // the end of the latest frame of the clip, from its start
    bool shownSinceSeek = false;
    bool decodedThisPass = false;
    bool holding = false; // clip.held has a frame
    int errors = 0;
    bool everDecoded = false;
    for (;;) {
        std::optional<double> seek;
        {
            std::unique_lock<std::mutex> lock(s->m);
            s->wake.wait(lock, [&] { return s->stop || s->seekTo || (!s->ended && s->ahead.size() < kAhead); });
            if (s->stop)
                return;
            seek = s->seekTo;
            s->seekTo.reset();
            generation = s->generation;
            loop = s->loop;
            box = s->box;
            wanted = s->wanted;
        }
        if (seek) {
            const double length = clip.duration;
            pass = loop && length > 0 ? int(std::floor(*seek / length)) : 0;
            seekClip(&clip, *seek - pass * length);
            dropUntil = *seek;
            shownSinceSeek = holding = decodedThisPass = false;
        }
        const int r = nextFrame(&clip);
        if (r < 0) {
            if (++errors > kErrorsMax && !everDecoded) {
                std::lock_guard<std::mutex> lock(s->m);
                s->info.opened = false;
                s->info.problem = ClipProblem::Broken;
                s->tell(Event::Failed);
                s->arrived.notify_all();
                return;
            }
            continue;
        }
        if (r == 0) {
            if (!everDecoded) {
                std::lock_guard<std::mutex> lock(s->m);
                s->info.opened = false;
                s->info.problem = ClipProblem::Broken;
                s->tell(Event::Failed);
                s->arrived.notify_all();
                return;
            }
            // The clip's length is the end of its last frame: the next pass starts exactly there.
            if (passEnd > 0)
                clip.duration = passEnd;
            // A pass without a single frame (a clip that cannot be rewound) ends as a clip that does not loop.
            if (loop && clip.duration > 0 && decodedThisPass && seekClip(&clip, 0)) {
                ++pass;
                decodedThisPass = false;
                continue;
            }
            // A clip that does not loop shows its last frame, even when asked for a time past its end.
            std::lock_guard<std::mutex> lock(s->m);
            if (generation == s->generation) {
                if (!shownSinceSeek && holding) {
                    const double start =
                        pass * clip.duration + (clip.held->best_effort_timestamp - clip.origin) * clip.timeBase;
                    const QImage image = convert(&clip, clip.held, box, &ring);
                    if (!image.isNull())
                        s->ahead.push_back({start, start + clip.frameSeconds, image});
                }
                s->ended = true;
                s->arrived.notify_all();
            }
            continue;
        }
        errors = 0;
        everDecoded = decodedThisPass = true;
        AVFrame *frame = clip.frame;
        const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        const double from = (ts != AV_NOPTS_VALUE ? ts - clip.origin : 0) * clip.timeBase;
        const double span = frame->pkt_duration > 0 ? frame->pkt_duration * clip.timeBase : clip.frameSeconds;
        passEnd = std::max(passEnd, from + span);
        const double start = pass * clip.duration + from;
        const double end = start + span;
        if (end <= std::max(dropUntil, wanted) + kEps) {
            // Never shown: not converted. Kept aside in case it is the clip's last.
            av_frame_unref(clip.held);
            holding = av_frame_ref(clip.held, frame) >= 0;
            av_frame_unref(frame);
            continue;
        }
        const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
        clip.alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
        const QImage image = convert(&clip, frame, box, &ring);
        av_frame_unref(frame);
        if (image.isNull())
            continue;
        std::lock_guard<std::mutex> lock(s->m);
        if (generation != s->generation)
            continue;
        s->ahead.push_back({start, end, image});
        shownSinceSeek = true;
        s->tell(Event::Frame);
        s->arrived.notify_all();
    }
}

void quietLibraries()
{
    static std::once_flag once;
    // The reasons reach the operator as one line of ours; the libraries' own chatter would only bury them.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace

VideoDecoder::VideoDecoder(const QString &path, bool loop, std::function<void(Event)> notify)
    : d(std::make_shared<Shared>())
{
    quietLibraries();
    d->path = path;
    d->loop = loop;
    d->notify = std::move(notify);
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        ++liveThreads;
    }
    std::thread([s = d] {
        // Before the decoder exists, so its own slice threads start below the frame clock too.
        threadpriority::lowerForBackgroundWork();
        run(s);
        std::lock_guard<std::mutex> lock(liveMutex);
        --liveThreads;
        liveEnded.notify_all();
    }).detach();
}

VideoDecoder::~VideoDecoder()
{
    std::lock_guard<std::mutex> lock(d->m);
    d->stop = true;
    d->notify = nullptr;
    d->wake.notify_all();
}

void VideoDecoder::setLoop(bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    if (d->loop == on)
        return;
    d->loop = on;
    d->ended = false;
    d->wake.notify_all();
}

void VideoDecoder::setBox(const QSize &box)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->box = box;
}

void VideoDecoder::seek(double t)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->requestSeek(t);
}

QImage VideoDecoder::frameAt(double t)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->pick(t);
    return d->hasCurrent ? d->current.image : QImage();
}

bool VideoDecoder::waitFor(double t, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(d->m);
    for (;;) {
        d->pick(t);
        if (d->info.problem != ClipProblem::None)
            return false;
        const bool holds = d->hasCurrent && !d->seekTo && d->current.start <= t + kEps &&
                           (t < d->current.end - kEps || (d->ended && d->ahead.empty()));
        if (holds)
            return true;
        if (d->arrived.wait_until(lock, deadline) == std::cv_status::timeout)
            return false;
    }
}

VideoDecoder::Info VideoDecoder::info() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->info;
}

bool VideoDecoder::waitAllEnded(int ms)
{
    std::unique_lock<std::mutex> lock(liveMutex);
    return liveEnded.wait_for(lock, std::chrono::milliseconds(ms), [] { return liveThreads == 0; });
}

QString clipProblemText(ClipProblem problem, const QString &detail)
{
    switch (problem) {
    case ClipProblem::None:
        return QString();
    case ClipProblem::Missing:
        return QStringLiteral("no such file");
    case ClipProblem::NotAFile:
        return QStringLiteral("not a regular file");
    case ClipProblem::Unreadable:
        return QStringLiteral("not a video file this program reads");
    case ClipProblem::NoVideo:
        return QStringLiteral("no picture in this file");
    case ClipProblem::NoDecoder:
        return QStringLiteral("no decoder for this stream (%1)").arg(detail);
    case ClipProblem::TooLarge:
        return QStringLiteral("frames larger than %1 pixels").arg(limits::kFrameMaxPixels);
    case ClipProblem::Broken:
        return QStringLiteral("no picture could be decoded");
    case ClipProblem::TooMany:
        return QStringLiteral("more than %1 videos at once; not played").arg(detail);
    }
    return QString();
}
