// render: the program frame of a show written to a PNG, exactly as the engine produces it, so an operator can
// preview a show offline and a script can check it; --frames also says whether the show holds 30 frames a second.
#include "commands.h"

#include "media/mediapool.h"
#include "model/projectfile.h"
#include "render/engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kFrameSeconds = 1.0 / 30;
// Time allowed for every video together to deliver its picture; a file that never does is drawn as missing.
constexpr int kVideoWaitMs = 5000;
// The duration previewed when the project's transition has none.
constexpr int kDefaultTransitionMs = 1000;

struct Options
{
    QString project;
    int scene = 0;
    double time = 0;
    double scale = 1;
    QString out = QStringLiteral("frame.png");
    std::optional<int> from;
    std::optional<QString> transition;
    std::optional<double> progress;
    TestPattern testPattern = TestPattern::Off;
    std::optional<int> frames;
};

bool toInt(const QString &text, int lo, int hi, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

bool toDouble(const QString &text, double lo, double hi, double *value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

// False on any usage error.
bool parse(const QStringList &args, Options *o)
{
    bool haveScene = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (!a.startsWith(QLatin1String("--"))) {
            if (!o->project.isEmpty())
                return false;
            o->project = a;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const QString v = args.at(++i);
        int n = 0;
        double d = 0;
        if (a == QLatin1String("--scene") && toInt(v, 1, INT_MAX, &o->scene))
            haveScene = true;
        else if (a == QLatin1String("--time") && toDouble(v, 0, 1e7, &o->time))
            ;
        else if (a == QLatin1String("--scale") && toDouble(v, 1e-6, 16, &d) && d > 0)
            o->scale = d;
        else if (a == QLatin1String("--out") && !v.isEmpty())
            o->out = v;
        else if (a == QLatin1String("--from") && toInt(v, 1, INT_MAX, &n))
            o->from = n;
        else if (a == QLatin1String("--transition"))
            o->transition = v;
        else if (a == QLatin1String("--progress") && toDouble(v, 0, 1, &d))
            o->progress = d;
        else if (a == QLatin1String("--test-pattern") && toInt(v, 0, int(testpatterns::table().size()) - 1, &n))
            o->testPattern = testpatterns::fromCode(n);
        else if (a == QLatin1String("--frames") && toInt(v, 1, 100000, &n))
            o->frames = n;
        else
            return false;
    }
    // A transition needs both ends and a progress; the kind alone means nothing.
    if (o->from.has_value() != o->progress.has_value() || (o->transition && !o->from))
        return false;
    return haveScene && !o->project.isEmpty();
}

// The image format a file name's extension names, or empty when it names none the tool writes.
QByteArray imageFormat(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "PNG";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "JPEG";
    if (suffix == QLatin1String("bmp"))
        return "BMP";
    return QByteArray();
}

void pump(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(2);
}

// Brings every video of scene to the picture its player shows at sceneTime seconds, within the shared deadline.
// hold pauses the players there, for a single still frame.
void cueVideos(MediaPool &pool, const Scene &scene, double sceneTime, bool hold, const QElapsedTimer &deadline)
{
    for (const Layer &layer : scene.layers) {
        const PlayerEntry *entry = pool.entry(layer.id);
        if (!entry || layer.type != LayerType::Video)
            continue;
        QMediaPlayer *player = entry->player;
        // A player refused its file (not a regular file, or a picture too large) has no source at all.
        auto invalid = [player] {
            return player->mediaStatus() == QMediaPlayer::InvalidMedia || player->source().isEmpty();
        };
        while (!entry->frame.isValid() && !invalid() && deadline.elapsed() < kVideoWaitMs)
            pump(10);
        if (!entry->frame.isValid())
            continue;
        const qint64 duration = player->duration();
        qint64 targetMs = qint64(sceneTime * 1000);
        if (duration > 0)
            targetMs = layer.loop ? targetMs % duration : std::min(targetMs, duration - 1);
        if (targetMs > 0) {
            // Seek while playing: a seek issued in pause is sometimes dropped by the back end, and even then the
            // running player reaches the time by itself. Frames carry their stream time; without it the
            // player's position has to do.
            player->setPosition(targetMs);
            const qint64 targetUs = targetMs * 1000 - 40000;
            auto reached = [&] {
                const qint64 start = entry->frame.startTime();
                return start >= 0 ? start >= targetUs : player->position() >= targetMs - 40;
            };
            while (!reached() && deadline.elapsed() < kVideoWaitMs)
                pump(5);
        }
        if (hold)
            player->pause();
    }
}

} // namespace

int runRender(const QStringList &args, QTextStream &out, QTextStream &err)
{
    Options o;
    if (!parse(args, &o))
        return 2;
    // The picture is written in the format its name asks for; other names are refused before any work.
    const QByteArray format = imageFormat(o.out);
    if (format.isEmpty()) {
        err << o.out << ": the output name must end in .png, .jpg, .jpeg or .bmp\n";
        return 2;
    }
    Project project;
    if (!loadShow(o.project, &project, err) || !hasScene(project, o.scene, err) ||
        !hasScene(project, o.from.value_or(1), err))
        return 1;

    MediaPool pool;
    Engine engine(&project, &pool);
    double clock = 0;
    engine.setTimeSource([&clock] { return clock; });
    const Scene &program = project.scenes.at(o.scene - 1);
    const Scene *outgoing = o.from ? &project.scenes.at(*o.from - 1) : nullptr;
    double frameTime = o.time;
    if (outgoing) {
        // The outgoing scene has run for --time seconds when the program scene is taken; the frame is --progress
        // of the transition later.
        const int ms = project.transitionMs > 0 ? project.transitionMs : kDefaultTransitionMs;
        engine.take(outgoing->id, QStringLiteral("cut"), 0);
        clock = o.time;
        engine.take(program.id, o.transition.value_or(project.transition), ms);
        frameTime = o.time + *o.progress * ms / 1000.0;
    } else {
        engine.take(program.id, QStringLiteral("cut"), 0);
    }
    engine.testPattern = o.testPattern;

    // As a take does in the application: players for the program and outgoing scenes, the program restarted.
    pool.sync(&program, nullptr, engine.previousId().isEmpty() ? nullptr : outgoing);
    pool.setMuted(true);
    pool.restart(program);
    QElapsedTimer deadline;
    deadline.start();
    const bool hold = !o.frames;
    cueVideos(pool, program, frameTime - engine.programStart(), hold, deadline);
    if (outgoing && !engine.previousId().isEmpty())
        cueVideos(pool, *outgoing, frameTime - engine.previousStart(), hold, deadline);

    const int count = o.frames.value_or(1);
    double totalMs = 0;
    double slowestMs = 0;
    QList<double> times;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            QCoreApplication::processEvents(); // video frames that arrived meanwhile
        clock = frameTime + i * kFrameSeconds;
        QElapsedTimer timer;
        timer.start();
        engine.advance(o.scale);
        const double ms = timer.nsecsElapsed() / 1e6;
        totalMs += ms;
        slowestMs = std::max(slowestMs, ms);
        times.append(ms);
    }
    if (!engine.lastFrame.save(o.out, format.constData())) {
        err << "Cannot write " << o.out << '\n';
        return 1;
    }
    if (o.frames) {
        // The nearest-rank 95th percentile: how slow the slow frames are, without the single worst one deciding.
        std::sort(times.begin(), times.end());
        const double p95 = times.at(std::max<qsizetype>(0, qsizetype(std::ceil(0.95 * times.size())) - 1));
        out << "mean " << QString::number(totalMs / count, 'f', 1) << " ms, slowest "
            << QString::number(slowestMs, 'f', 1) << " ms, 95th percentile " << QString::number(p95, 'f', 1) << " ms\n";
    }
    return 0;
}
