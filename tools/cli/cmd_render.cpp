// render: the program frame of a show written to a PNG, exactly as the engine produces it, so an operator can
// preview a show offline and a script can check it; --frames also says whether the show holds 30 frames a second.
#include "commands.h"

#include "media/mediapool.h"
#include "model/limits.h"
#include "model/projectfile.h"
#include "render/engine.h"
#include "render/frameclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kFrameSeconds = 1.0 / kFramesPerSecond;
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

// False on a usage error, which it names on err.
bool parse(const CliArgs &args, Options *o, QTextStream &err)
{
    QStringList files;
    std::optional<int> scene, from, pattern;
    std::optional<double> time, scale;
    const int lastPattern = int(testpatterns::table().size()) - 1;
    if (!args.positionals({QStringLiteral("PROJECT")}, &files, err) || !args.required(QStringLiteral("scene"), err) ||
        !args.wholeNumber(QStringLiteral("scene"), 1, INT_MAX, "scenes are numbered from 1", &scene, err) ||
        !args.number(QStringLiteral("time"), 0, 1e7, "a scene time in seconds from 0", &time, err) ||
        !args.number(QStringLiteral("scale"), 1e-6, 16, "a scale above 0, at most 16", &scale, err) ||
        !args.wholeNumber(QStringLiteral("from"), 1, INT_MAX, "scenes are numbered from 1", &from, err) ||
        !args.number(QStringLiteral("progress"), 0, 1, "a value from 0 to 1", &o->progress, err) ||
        !args.wholeNumber(QStringLiteral("test-pattern"), 0, lastPattern,
                          QStringLiteral("a pattern code from 0 to %1").arg(lastPattern), &pattern, err) ||
        !args.wholeNumber(QStringLiteral("frames"), 1, 100000, "a frame count from 1 to 100000", &o->frames, err))
        return false;
    o->project = files.at(0);
    o->scene = *scene;
    o->time = time.value_or(0);
    o->scale = scale.value_or(1);
    o->from = from;
    if (args.isSet(QStringLiteral("transition")))
        o->transition = args.value(QStringLiteral("transition"));
    if (pattern)
        o->testPattern = testpatterns::fromCode(*pattern);
    if (args.isSet(QStringLiteral("out")))
        o->out = args.value(QStringLiteral("out"));
    // A transition needs both ends and a progress; the kind alone means nothing.
    if (o->from.has_value() != o->progress.has_value()) {
        err << (o->from ? "--from" : "--progress") << " needs " << (o->from ? "--progress P" : "--from M")
            << ": a transition frame is --from M --progress P\n";
        return false;
    }
    if (o->transition && !o->from) {
        err << "--transition needs --from M --progress P\n";
        return false;
    }
    // The picture is written in the format its name asks for; other names are refused before any work.
    if (imageFormat(o->out).isEmpty()) {
        err << "--out " << o->out << ": the name must end in .png, .jpg, .jpeg or .bmp\n";
        return false;
    }
    return true;
}

// Writes image to path; false with the reason ("no such folder ...") when it could not.
bool writeImage(const QImage &image, const QString &path, const QByteArray &format, QString *error)
{
    const QFileInfo file(path);
    if (!file.absoluteDir().exists()) {
        *error = QStringLiteral("no such folder %1").arg(QDir::toNativeSeparators(file.absolutePath()));
        return false;
    }
    QImageWriter writer(path, format);
    if (writer.write(image))
        return true;
    *error = QStringLiteral("cannot write it (%1)").arg(writer.errorString());
    return false;
}

} // namespace

void reportMediaProblems(const MediaPool &pool, const Scene &scene, QTextStream &err, QSet<QString> *reported)
{
    for (const Layer &layer : scene.layers) {
        ClipProblem problem = ClipProblem::None;
        QString detail;
        if (layer.type != LayerType::Video || !pool.problem(layer, &problem, &detail))
            continue;
        if (reported && reported->contains(layer.id))
            continue;
        if (reported)
            reported->insert(layer.id);
        if (!layer.name.isEmpty())
            err << layer.name << ": ";
        err << QFileInfo(layer.path).fileName() << ": " << clipProblemText(problem, detail) << '\n';
        err.flush();
    }
}

namespace {

// One line for every picture layer of scene whose file is there but gave no picture: too large, or not readable.
void sayUnreadablePictures(MediaPool &pool, const Scene &scene, QTextStream &err)
{
    for (const Layer &layer : scene.layers) {
        if (layer.type != LayerType::Image || !layer.visible || !QFileInfo(layer.path).isFile() ||
            !pool.image(layer).isNull())
            continue;
        const QString file = QDir::toNativeSeparators(layer.path);
        err << "layer \"" << layer.name << "\": ";
        QImageReader reader(layer.path);
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() > limits::kFrameMaxPixels) {
            err << "the picture " << file << " is " << size.width() << " x " << size.height()
                << " pixels, more than a frame can show; not drawn\n";
            continue;
        }
        // Its header alone tells a file of no known picture format from one whose data is damaged or cut short.
        const QString reason =
            reader.canRead() ? QStringLiteral("its data is damaged or cut short") : reader.errorString();
        err << "cannot read the picture " << file << " (" << reason << "); not drawn\n";
    }
}

} // namespace

QList<QCommandLineOption> renderOptions()
{
    QStringList patterns;
    for (const testpatterns::TestPatternInfo &p : testpatterns::table())
        patterns.append(QStringLiteral("%1 %2").arg(int(p.pattern)).arg(QLatin1String(p.id)));
    return {
        {QStringLiteral("scene"), QStringLiteral("The program scene, numbered from 1 as the F-keys count."),
         QStringLiteral("N")},
        {QStringLiteral("time"), QStringLiteral("Seconds since the scene was taken (default 0)."), QStringLiteral("T")},
        {QStringLiteral("scale"), QStringLiteral("Render scale, above 0 and at most 16 (default 1)."),
         QStringLiteral("S")},
        {QStringLiteral("out"),
         QStringLiteral("The picture to write, PNG, JPEG or BMP as its extension says (default frame.png)."),
         QStringLiteral("FILE")},
        {QStringLiteral("from"), QStringLiteral("A transition frame: scene M, live for T seconds, goes out."),
         QStringLiteral("M")},
        {QStringLiteral("transition"), QStringLiteral("The transition's id (default the project's)."),
         QStringLiteral("ID")},
        {QStringLiteral("progress"), QStringLiteral("How far the transition has gone, from 0 to 1."),
         QStringLiteral("P")},
        {QStringLiteral("test-pattern"),
         QStringLiteral("A test pattern instead of the picture: %1.").arg(patterns.join(", ")), QStringLiteral("CODE")},
        {QStringLiteral("frames"),
         QStringLiteral("Renders K frames 1/30 s apart, the scenes readied first as when cued, and prints mean, "
                        "slowest and 95th percentile times and the time readying took."),
         QStringLiteral("K")},
    };
}

int runRender(const CliArgs &args, QTextStream &out, QTextStream &err)
{
    Options o;
    if (!parse(args, &o, err))
        return 2;
    const QByteArray format = imageFormat(o.out);
    Project project;
    if (!loadShow(o.project, &project, err) || !hasScene(project, o.scene, "--scene", err) ||
        (o.from && !hasScene(project, *o.from, "--from", err)))
        return 1;

    MediaPool pool;
    Engine engine(&project, &pool);
    double clock = 0;
    engine.setTimeSource([&clock] { return clock; });
    pool.setTimeSource([&clock] { return clock; });
    pool.setMuted(true);
    const Scene &program = project.scenes.at(o.scene - 1);
    const Scene *outgoing = o.from ? &project.scenes.at(*o.from - 1) : nullptr;
    double frameTime = o.time;
    if (outgoing) {
        // The outgoing scene has run for --time seconds when the program scene is taken; the frame is --progress
        // of the transition later. Its videos started with it.
        const int ms = project.transitionMs > 0 ? project.transitionMs : kDefaultTransitionMs;
        engine.take(outgoing->id, QStringLiteral("cut"), 0);
        pool.sync(outgoing, nullptr, nullptr);
        pool.restart(*outgoing);
        clock = o.time;
        engine.take(program.id, o.transition.value_or(project.transition), ms);
        frameTime = o.time + *o.progress * ms / 1000.0;
    } else {
        engine.take(program.id, QStringLiteral("cut"), 0);
    }
    engine.testPattern = o.testPattern;

    // As a take does in the application: players for the program and outgoing scenes, the program restarted.
    const Scene *going = engine.previousId().isEmpty() ? nullptr : outgoing;
    pool.sync(&program, nullptr, going);
    pool.restart(program);
    // The first frame's videos are decoded up to the frame for its time before it is drawn.
    clock = frameTime;
    QElapsedTimer deadline;
    deadline.start();
    pool.settle(program, o.scale, kVideoWaitMs);
    if (going)
        pool.settle(*going, o.scale, int(std::max<qint64>(0, kVideoWaitMs - deadline.elapsed())));
    reportMediaProblems(pool, program, err);
    if (going)
        reportMediaProblems(pool, *going, err);

    // As the application readies a scene when it is cued: a run of frames measures the show as it plays, not the
    // decoding and rasterising that precede its first frame.
    double readyMs = 0;
    if (o.frames) {
        QElapsedTimer timer;
        timer.start();
        const QString transition = o.transition.value_or(project.transition);
        engine.ready(program.id, o.scale, transition);
        if (outgoing && !engine.previousId().isEmpty())
            engine.ready(outgoing->id, o.scale, transition);
        readyMs = timer.nsecsElapsed() / 1e6;
    }
    const int count = o.frames.value_or(1);
    double totalMs = 0;
    double slowestMs = 0;
    QList<double> times;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            QCoreApplication::processEvents(); // video frames that arrived meanwhile
        clock = frameTime + i * kFrameSeconds;
        if (i > 0) {
            // Each frame shows its videos' frames for its time; their decoding runs on threads of their own and is
            // not the frame's time.
            pool.settle(program, o.scale, kVideoWaitMs);
            if (going)
                pool.settle(*going, o.scale, kVideoWaitMs);
        }
        QElapsedTimer timer;
        timer.start();
        engine.advance(o.scale);
        const double ms = timer.nsecsElapsed() / 1e6;
        totalMs += ms;
        slowestMs = std::max(slowestMs, ms);
        times.append(ms);
    }
    sayUnreadablePictures(pool, program, err);
    if (outgoing && !engine.previousId().isEmpty())
        sayUnreadablePictures(pool, *outgoing, err);
    QString writeError;
    if (!writeImage(engine.lastFrame, o.out, format, &writeError)) {
        err << QDir::toNativeSeparators(o.out) << ": " << writeError << '\n';
        return 1;
    }
    if (o.frames) {
        // The nearest-rank 95th percentile: how slow the slow frames are, without the single worst one deciding.
        std::sort(times.begin(), times.end());
        const double p95 = times.at(std::max<qsizetype>(0, qsizetype(std::ceil(0.95 * times.size())) - 1));
        out << "mean " << QString::number(totalMs / count, 'f', 1) << " ms, slowest "
            << QString::number(slowestMs, 'f', 1) << " ms, 95th percentile " << QString::number(p95, 'f', 1)
            << " ms, readied in " << QString::number(readyMs, 'f', 1) << " ms\n";
    }
    return 0;
}
