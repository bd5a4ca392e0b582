// Video shows in the main window on its own frame clock, for a few seconds each: what the operator's frame meter
// reads (ticks run per second, the mean work of a tick) and the CPU the whole process takes (decoding threads,
// render threads and the GUI thread together, as cores busy). The clips are 30 fps, made by ffmpeg when the run
// starts. Run pinned to the cores the target names, for example two: taskset -c 0,1 bench_videowindow.
//
// Shows: a 1080p video under an effect, an outlined ticker and rainbow borders live while the canvas shows another
// video scene; a 3 s crossfade between two 1080p video scenes; four 1080p videos as a 2 x 2 wall at 1920 x 1080 and
// at 3840 x 2160 (each video then drawn at its own size); the same walls of HAP clips; one 2160p video at 3840 x
// 2160. The output window is shown throughout, so every frame is rendered at the output's full size.
#include "bench/support/bench.h"
#include "bench/support/editorapp.h"
#include "media/mediapool.h"
#include "model/projectfile.h"
#include "render/engine.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<QTemporaryDir> folder;

// Seconds each show runs before it is measured (players started, scenes readied) and while it is measured.
constexpr int kSettleMs = 3000;
constexpr int kMeasureMs = 6000;

bool makeClip(const QString &name, const QString &source, const QStringList &codec, QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source} + codec +
                               QStringList{folder->filePath(name)});
    if (ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0)
        return true;
    *error =
        QStringLiteral("ffmpeg could not make %1: %2").arg(name, QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
    return false;
}

QString clip(const QString &name)
{
    return folder->filePath(name);
}

Layer videoLayer(const QString &path, const QRectF &rect)
{
    Layer l;
    l.id = newId();
    l.type = LayerType::Video;
    l.name = QStringLiteral("video");
    l.path = path;
    l.rect = rect;
    return l;
}

Zone zoneOf(const QRectF &rect, const QString &border)
{
    Zone z;
    z.id = newId();
    z.name = QStringLiteral("zone");
    z.rect = rect;
    z.border.style = border;
    z.border.width = 12;
    return z;
}

Scene sceneOf(const QString &name, const QList<Layer> &layers)
{
    Scene s;
    s.id = newId();
    s.name = name;
    s.layers = layers;
    return s;
}

// Four clips side by side filling a w x h frame.
Scene wallOf(const QStringList &clips, int w, int h)
{
    QList<Layer> layers;
    for (int i = 0; i < 4; ++i)
        layers.append(videoLayer(clips.at(i), QRectF(i % 2 * w / 2, i / 2 * h / 2, w / 2, h / 2)));
    return sceneOf(QStringLiteral("wall"), layers);
}

struct Show
{
    QString name;
    Project project;
    int live = 0;       // the scene taken live
    int edited = 0;     // the scene in the canvas
    int crossfade = -1; // when set: fades between live and this scene, back and forth, while measured
};

Project projectOf(int w, int h, const QList<Scene> &scenes, const QList<Zone> &zones)
{
    Project p;
    p.width = w;
    p.height = h;
    p.scenes = scenes;
    p.zones = zones;
    p.transition = QStringLiteral("fade");
    p.transitionMs = 3000;
    return p;
}

std::vector<Show> shows()
{
    const QRectF full(0, 0, 1920, 1080);
    std::vector<Show> list;

    Layer fx;
    fx.id = newId();
    fx.type = LayerType::Effect;
    fx.effect = QStringLiteral("fireworks");
    fx.rect = full;
    fx.opacity = 0.6;
    Layer ticker;
    ticker.id = newId();
    ticker.type = LayerType::Text;
    ticker.text = QStringLiteral("Chào mừng quý khách — Hello đường phố — tin nóng mỗi giờ");
    ticker.textFx = QStringLiteral("left");
    ticker.font = QStringLiteral("DejaVu Sans");
    ticker.fontSize = 140;
    ticker.outlineWidth = 6;
    ticker.rect = QRectF(0, 820, 1920, 220);
    const QList<Zone> bordered{zoneOf(QRectF(20, 20, 930, 1040), QStringLiteral("rainbow")),
                               zoneOf(QRectF(970, 20, 930, 1040), QStringLiteral("rainbow"))};
    const QList<Zone> whole{zoneOf(full, QStringLiteral("none"))};

    list.push_back({QStringLiteral("1080p video, effect, ticker, borders live; another video edited"),
                    projectOf(1920, 1080,
                              {sceneOf("dressed", {videoLayer(clip("a.mp4"), full), fx, ticker}),
                               sceneOf("other", {videoLayer(clip("b.mp4"), full)})},
                              bordered),
                    0, 1});
    list.push_back(
        {QStringLiteral("3 s crossfade between two 1080p videos"),
         projectOf(1920, 1080,
                   {sceneOf("a", {videoLayer(clip("a.mp4"), full)}), sceneOf("b", {videoLayer(clip("b.mp4"), full)})},
                   whole),
         0, 0, 1});
    const QStringList h264{clip("a.mp4"), clip("b.mp4"), clip("c.mp4"), clip("d.mp4")};
    const QStringList hap{clip("a.mov"), clip("b.mov"), clip("c.mov"), clip("d.mov")};
    list.push_back({QStringLiteral("2 x 2 wall of 1080p H.264 at 1920 x 1080"),
                    projectOf(1920, 1080, {wallOf(h264, 1920, 1080)}, whole)});
    list.push_back({QStringLiteral("2 x 2 wall of 1080p H.264 at 3840 x 2160"),
                    projectOf(3840, 2160, {wallOf(h264, 3840, 2160)}, {zoneOf(QRectF(0, 0, 3840, 2160), "none")})});
    list.push_back({QStringLiteral("2 x 2 wall of 1080p HAP at 1920 x 1080"),
                    projectOf(1920, 1080, {wallOf(hap, 1920, 1080)}, whole)});
    list.push_back({QStringLiteral("2 x 2 wall of 1080p HAP at 3840 x 2160"),
                    projectOf(3840, 2160, {wallOf(hap, 3840, 2160)}, {zoneOf(QRectF(0, 0, 3840, 2160), "none")})});
    list.push_back({QStringLiteral("2160p H.264 at 3840 x 2160"),
                    projectOf(3840, 2160, {sceneOf("uhd", {videoLayer(clip("uhd.mp4"), QRectF(0, 0, 3840, 2160))})},
                              {zoneOf(QRectF(0, 0, 3840, 2160), "none")})});
    return list;
}

// CPU time of the whole process, every thread.
double cpuSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    const auto seconds = [](const FILETIME &t) {
        return ((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; // 100 ns units
    };
    return seconds(kernel) + seconds(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

// Runs the event loop (the window's own frame clock among it) for ms, asleep between events.
void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The meter's two figures as the status bar shows them: "… 12.3 ms … 30.0 …".
bool meterReading(const MainWindow &w, double *ms, double *fps)
{
    static const QRegularExpression numbers(QStringLiteral("([0-9]+[.,][0-9])"));
    auto it = numbers.globalMatch(w.frameTimeText()->text());
    std::vector<double> found;
    while (it.hasNext())
        found.push_back(it.next().captured(1).replace(',', '.').toDouble());
    if (found.size() < 2)
        return false;
    *ms = found[0];
    *fps = found[1];
    return true;
}

void runShow(benchmark::State &state, Show show)
{
    const QString path = folder->filePath(QStringLiteral("show.lmvx"));
    QString error;
    if (!saveProjectFile(show.project, path, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    auto window = std::make_unique<MainWindow>();
    if (!window->openProject(path)) {
        state.SkipWithError("the show did not open");
        return;
    }
    window->show();
    window->ledToggle()->setChecked(true);
    window->editScene(show.edited);
    window->takeScene(show.live, QStringLiteral("cut"), 0);
    runLoopFor(kSettleMs);

    for (auto _ : state) {
        int ticks = 0;
        QElapsedTimer wall;
        std::vector<double> gaps;
        qint64 last = -1;
        // Pictures that reach the wall: the program frame differs from the one before (every 64th row compared), as
        // it does on every tick while a 30 fps video is live and its decoder keeps up.
        int pictures = 0;
        size_t lastPicture = 0;
        const int key = window->addTickHandler([&] {
            ++ticks;
            const QImage &frame = window->liveEngine()->lastFrame;
            size_t picture = 0;
            for (int y = 0; y < frame.height(); y += 64)
                picture = qHashBits(frame.constScanLine(y), size_t(frame.bytesPerLine()), picture);
            pictures += picture != lastPicture;
            lastPicture = picture;
            const qint64 now = wall.nsecsElapsed();
            if (last >= 0)
                gaps.push_back((now - last) / 1e6);
            last = now;
        });
        std::vector<double> meterMs, meterFps;
        QTimer meter;
        QObject::connect(&meter, &QTimer::timeout, [&] {
            double ms = 0, fps = 0;
            if (meterReading(*window, &ms, &fps)) {
                meterMs.push_back(ms);
                meterFps.push_back(fps);
            }
        });
        meter.start(1000);
        const double cpu0 = cpuSeconds();
        wall.start();
        // A crossfade runs all the time measured: one way, then back as soon as it ends.
        bool toOther = true;
        QTimer fades;
        QObject::connect(&fades, &QTimer::timeout, [&] {
            toOther = !toOther;
            window->takeScene(toOther ? show.crossfade : show.live, QStringLiteral("fade"), 3000);
        });
        if (show.crossfade >= 0) {
            window->takeScene(show.crossfade, QStringLiteral("fade"), 3000);
            fades.start(3000);
        }
        runLoopFor(kMeasureMs);
        const double seconds = wall.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds() - cpu0;
        window->removeTickHandler(key);
        std::sort(gaps.begin(), gaps.end());
        state.SetIterationTime(seconds);
        state.counters["frames/s"] = ticks / seconds;
        state.counters["new pictures/s"] = pictures / seconds;
        state.counters["worst gap ms"] = gaps.empty() ? 0 : gaps.back();
        state.counters["p95 gap ms"] = gaps.empty() ? 0 : gaps[size_t(gaps.size() * 0.95)];
        state.counters["cores busy"] = cpu / seconds;
        if (!meterFps.empty()) {
            state.counters["meter frames/s (lowest)"] = *std::min_element(meterFps.begin(), meterFps.end());
            state.counters["meter tick ms (highest)"] = *std::max_element(meterMs.begin(), meterMs.end());
        }
    }
    const QImage &frame = window->liveEngine()->lastFrame;
    if (frame.size() != QSize(show.project.width, show.project.height))
        state.SkipWithError("the tick did not render at the output's size");
    ClipProblem problem;
    QString detail;
    for (const Scene &scene : window->currentProject().scenes) {
        for (const Layer &layer : scene.layers) {
            if (window->mediaPool()->problem(layer, &problem, &detail)) {
                state.SkipWithError(clipProblemText(problem, detail).toStdString().c_str());
                return;
            }
        }
    }
}

bool setUp(QString *error)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        *error = QStringLiteral("ffmpeg is needed to make the clips");
        return false;
    }
    folder = std::make_unique<QTemporaryDir>();
    const QString hd = QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=8");
    const QStringList x264{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    const QStringList tint{"", ",hue=h=90", ",negate", ",hflip"};
    for (int i = 0; i < 4; ++i) {
        const QString letter(QChar('a' + i));
        const QStringList filter{"-vf", QStringLiteral("null") + tint.at(i)};
        if (!makeClip(letter + ".mp4", hd, filter + x264, error) ||
            !makeClip(letter + ".mov", hd, filter + QStringList{"-c:v", "hap"}, error))
            return false;
    }
    if (!makeClip("uhd.mp4", QStringLiteral("testsrc2=size=3840x2160:rate=30:duration=8"), x264, error))
        return false;
    for (const Show &show : shows()) {
        benchmark::RegisterBenchmark(show.name.toStdString().c_str(), runShow, show)
            ->Iterations(1)
            ->Repetitions(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    return true;
}

void tearDown()
{
    folder.reset();
}

const bench::Setup setup(setUp, tearDown, bench::makeEditorApplication);

} // namespace
