// send: drives an LED pixel controller from a show without a screen, on the frame clock's timing.
#include "commands.h"

#include "media/mediapool.h"
#include "model/projectfile.h"
#include "output/matrixsender.h"
#include "render/engine.h"
#include "render/frameclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <optional>

namespace {

struct Options
{
    QString project;
    int scene = 0;
    double seconds = -1;
    std::optional<QString> host;
    bool wiringCheck = false;
};

bool parse(const QStringList &args, Options *o)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--wiring-check")) {
            o->wiringCheck = true;
            continue;
        }
        if (!a.startsWith(QLatin1String("--"))) {
            if (!o->project.isEmpty())
                return false;
            o->project = a;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const QString v = args.at(++i);
        bool ok = false;
        if (a == QLatin1String("--scene")) {
            o->scene = v.toInt(&ok);
            if (!ok || o->scene < 1)
                return false;
        } else if (a == QLatin1String("--seconds")) {
            o->seconds = v.toDouble(&ok);
            // A day at most: a script's typo must not hold the controller for ever.
            if (!ok || !std::isfinite(o->seconds) || o->seconds < 0 || o->seconds > 86400)
                return false;
        } else if (a == QLatin1String("--host")) {
            o->host = v;
        } else {
            return false;
        }
    }
    return !o->project.isEmpty() && o->scene >= 1 && o->seconds >= 0;
}

} // namespace

int runSend(const QStringList &args, QTextStream &out, QTextStream &err)
{
    Options o;
    if (!parse(args, &o))
        return 2;
    Project project;
    if (!loadShow(o.project, &project, err) || !hasScene(project, o.scene, err))
        return 1;
    if (o.host)
        project.matrix.host = *o.host;

    MatrixSender sender;
    QString error;
    if (!sender.start(project.matrix, &error)) {
        err << error << '\n';
        return 1;
    }
    sender.setWiringCheck(o.wiringCheck);

    MediaPool pool;
    pool.setMuted(true); // the controller gets pictures only; a headless machine stays silent
    Engine engine(&project, &pool);
    const Scene &scene = project.scenes.at(o.scene - 1);
    engine.take(scene.id, QStringLiteral("cut"), 0);
    pool.sync(&scene, nullptr, nullptr);
    pool.restart(scene);

    const double scale = matrixOnlyRenderScale(project.width);
    QElapsedTimer run;
    run.start();
    const qint64 durationMs = qint64(o.seconds * 1000);
    qint64 frames = 0;
    while (run.elapsed() < durationMs) {
        QElapsedTimer tick;
        tick.start();
        engine.advance(scale);
        sender.sendFrame(engine.lastFrame, project);
        ++frames;
        // Video pictures and socket notifications arrive through the event loop between ticks.
        const qint64 next = headlessTickPause(tick.elapsed(), durationMs - run.elapsed());
        QElapsedTimer wait;
        wait.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (wait.elapsed() < next)
                QThread::msleep(1);
        } while (wait.elapsed() < next);
    }
    sender.stop();
    out << "Sent " << frames << " frames, " << sender.datagramsSent() << " packets\n";
    return 0;
}
