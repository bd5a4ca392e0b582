#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// Why a video layer shows nothing.
enum class ClipProblem {
    None,
    Missing,    // no such file
    NotAFile,   // a folder, FIFO or device: opening it could block for ever
    Unreadable, // no container the decoder knows
    NoVideo,    // a file without a picture stream
    NoDecoder,  // a picture stream no decoder here reads (detail: the codec's name)
    TooLarge,   // frames larger than any frame the engine draws
    Broken,     // the stream did not give a single picture
    TooMany,    // more players than may run at once (detail: the bound)
};

// One video file decoded on a thread of its own, straight into 32-bit pictures of the size they are drawn at
// (never larger than the clip's own frames), a few frames ahead of the time asked for. The caller's thread only
// takes a short lock: it never waits for the file, the decoder or the conversion.
//
// Times are seconds since the clip was started, on a timeline that does not wrap: a looping clip's second pass
// follows its last frame's end, so the loop point neither repeats nor skips a frame.
class VideoDecoder
{
public:
    struct Info
    {
        bool opened = false; // frames will come
        ClipProblem problem = ClipProblem::None;
        QString detail;        // the codec's name for NoDecoder
        bool hasAudio = false; // the file holds a sound stream too
        QSize size;            // the clip's frame size
    };
    enum class Event { Opened, Failed, Frame };
    // notify is called on the decoding thread (never after the decoder is destroyed).
    VideoDecoder(const QString &path, bool loop, std::function<void(Event)> notify = {});
    // Never waits: a thread stuck in a stalled file ends by itself once the read returns.
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    void setLoop(bool on);
    // The largest picture the frames are drawn at, in frame pixels; empty for the clip's own size.
    void setBox(const QSize &box);
    // Starts again from time t.
    void seek(double t);
    // The frame whose time span holds t, or the last frame shown until it is decoded; null before the first.
    QImage frameAt(double t);
    // For tools that draw one frame at a given time: waits up to ms for the frame of t (true when it is there).
    bool waitFor(double t, int ms);
    Info info() const;

    // Waits up to ms for every decoding thread of the process to end; true when none is left.
    static bool waitAllEnded(int ms);

    struct Shared;

private:
    std::shared_ptr<Shared> d;
};

// The one-line English reason the command-line tools print ("no decoder for this stream (hap)").
QString clipProblemText(ClipProblem problem, const QString &detail);
