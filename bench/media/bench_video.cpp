// A video layer's frames: decoding and converting one frame of a 1920 x 1080, 30 fps clip (H.264 and HAP, made by
// ffmpeg when the run starts) into the picture the frame draws, at full size and at the 640-wide size the matrix
// alone is fed from, as the caller meets it: the time from asking for the next frame to having it. A layer keeps
// 30 frames a second while this stays under a tick; each result is also printed as a ratio to the memcpy of a
// full-HD frame. Smaller pictures are asked for as the matrix alone and a quarter of a 2 x 2 wall draw them.
#include "bench/support/bench.h"
#include "media/videodecoder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> folder;

bool makeClip(const QString &name, const QStringList &codec, QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=4"} +
                     codec + QStringList{folder->filePath(name)});
    if (ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0)
        return true;
    *error =
        QStringLiteral("ffmpeg could not make %1: %2").arg(name, QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
    return false;
}

// Frames asked for one tick apart, each waited for; the decoder loops the 4 s clip.
void videoFrames(benchmark::State &state, QString name, QSize box)
{
    VideoDecoder decoder(folder->filePath(name), true);
    decoder.setBox(box);
    double t = 0;
    if (!decoder.waitFor(t, 10000)) {
        state.SkipWithError("the clip did not play");
        return;
    }
    for (auto _ : state) {
        t += 1.0 / 30;
        if (!decoder.waitFor(t, 10000)) {
            state.SkipWithError("a frame did not come");
            break;
        }
        benchmark::DoNotOptimize(decoder.frameAt(t).constBits());
    }
}

bool setUp(QString *error)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        *error = QStringLiteral("ffmpeg is needed to make the clips");
        return false;
    }
    folder = std::make_unique<QTemporaryDir>();
    if (!makeClip("h264.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"}, error) ||
        !makeClip("hap.mov", {"-c:v", "hap"}, error))
        return false;
    const QSize full(1920, 1080), matrix(640, 360), half(960, 540);
    for (const auto &[label, file] : {std::pair{"h264", "h264.mp4"}, std::pair{"hap", "hap.mov"}}) {
        bench::tune(
            benchmark::RegisterBenchmark((std::string("video frame, ") + label + "/" + bench::sizeName(full)).c_str(),
                                         videoFrames, QString::fromLatin1(file), full));
        bench::tune(benchmark::RegisterBenchmark(
            (std::string("video frame, ") + label + " to 640 wide/" + bench::sizeName(full)).c_str(), videoFrames,
            QString::fromLatin1(file), matrix));
        bench::tune(benchmark::RegisterBenchmark(
            (std::string("video frame, ") + label + " to half size (a 2 x 2 wall)/" + bench::sizeName(full)).c_str(),
            videoFrames, QString::fromLatin1(file), half));
    }
    return true;
}

void tearDown()
{
    folder.reset();
}

const bench::Setup setup(setUp, tearDown);

} // namespace
