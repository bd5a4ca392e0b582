// send: drives an LED pixel controller from a show without a screen, on the frame clock's timing.
#include "commands.h"

#include "media/mediapool.h"
#include "model/projectfile.h"
#include "output/matrixpackets.h"
#include "output/matrixsender.h"
#include "render/engine.h"
#include "render/frameclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// How long after the start a video layer's failure is still looked for: opening a file takes far less.
constexpr qint64 kReportNs = 10'000'000'000;

struct Options
{
    QString project;
    int scene = 0;
    double seconds = -1;
    std::optional<QString> host;
    std::optional<quint16> port;
    std::optional<QString> controller;
    bool wiringCheck = false;
};

// False on a usage error, which it names on err.
bool parse(const CliArgs &args, Options *o, QTextStream &err)
{
    QStringList files;
    std::optional<int> scene, port;
    std::optional<double> seconds;
    // A day at most: a script's typo must not hold the controller for ever.
    if (!args.positionals({QStringLiteral("PROJECT")}, &files, err) || !args.required(QStringLiteral("scene"), err) ||
        !args.wholeNumber(QStringLiteral("scene"), 1, INT_MAX, "scenes are numbered from 1", &scene, err) ||
        !args.required(QStringLiteral("seconds"), err) ||
        !args.number(QStringLiteral("seconds"), 0, 86400, "seconds from 0 to 86400", &seconds, err) ||
        !args.wholeNumber(QStringLiteral("port"), 0, 65535, "a port from 0 to 65535", &port, err))
        return false;
    o->project = files.at(0);
    o->scene = *scene;
    o->seconds = *seconds;
    if (args.isSet(QStringLiteral("host")))
        o->host = args.value(QStringLiteral("host"));
    if (port)
        o->port = quint16(*port);
    if (args.isSet(QStringLiteral("controller")))
        o->controller = args.value(QStringLiteral("controller"));
    o->wiringCheck = args.isSet(QStringLiteral("wiring-check"));
    return true;
}

// The controller's own name, else its place in the list ("controller 2").
QString nameOf(const Project &project, int index)
{
    const QString own = project.controllers.at(index).name.trimmed();
    return own.isEmpty() ? QStringLiteral("controller %1").arg(index + 1) : own;
}

// Leaves only the named controller enabled (whether it was or not). False, naming the choices, when none has that
// name or several do.
bool chooseController(Project *project, const QString &name, QTextStream &err)
{
    QList<int> matches;
    QStringList names;
    for (int i = 0; i < project->controllers.size(); ++i) {
        names.append(nameOf(*project, i));
        if (names.last() == name)
            matches.append(i);
    }
    if (matches.size() != 1) {
        err << (matches.isEmpty() ? "No controller is named " : "Several controllers are named ") << name
            << "; the show has: " << names.join(QStringLiteral(", ")) << '\n';
        return false;
    }
    for (int i = 0; i < project->controllers.size(); ++i)
        project->controllers[i].enabled = i == matches.first();
    return true;
}

QString destinationText(const MatrixSender &sender, int k)
{
    const QHostAddress address = sender.destination(k);
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(sender.destinationPort(k));
}

// "controller 1: Art-Net to 192.168.1.50:6454, 32 × 16 LEDs, universes 0–3"
QString describeDestination(const MatrixSender &sender, const Project &project, int k)
{
    const MatrixConfig &config = sender.outputConfig(k);
    const int leds = config.width * config.height;
    QString text;
    switch (config.protocol) {
    case MatrixProtocol::ArtNet:
        text = QStringLiteral("Art-Net");
        break;
    case MatrixProtocol::Sacn:
        text = QStringLiteral("sACN");
        break;
    default:
        text = QStringLiteral("DDP");
        break;
    }
    text += QStringLiteral(" to %1, %2 × %3 LEDs").arg(destinationText(sender, k)).arg(config.width).arg(config.height);
    if (config.protocol == MatrixProtocol::ArtNet || config.protocol == MatrixProtocol::Sacn) {
        const int universes = int(matrix::universeCount(leds));
        const int first = matrix::firstUniverseSent(config.protocol, config.universe);
        text += universes == 1 ? QStringLiteral(", universe %1").arg(first)
                               : QStringLiteral(", universes %1–%2").arg(first).arg(first + universes - 1);
    }
    if (config.sync && config.protocol != MatrixProtocol::Ddp)
        text += QStringLiteral(", synced");
    return nameOf(project, sender.outputController(k)) + QStringLiteral(": ") + text;
}

} // namespace

QList<QCommandLineOption> sendOptions()
{
    return {
        {QStringLiteral("scene"), QStringLiteral("The scene to send, numbered from 1 as the F-keys count."),
         QStringLiteral("N")},
        {QStringLiteral("seconds"), QStringLiteral("How long to send, up to a day; then the all-dark frame goes out."),
         QStringLiteral("S")},
        {QStringLiteral("controller"),
         QStringLiteral("Drives only the controller of that name (or \"controller N\" for an unnamed one)."),
         QStringLiteral("NAME")},
        {QStringLiteral("host"), QStringLiteral("The address instead of the project's, for every controller driven."),
         QStringLiteral("ADDR")},
        {QStringLiteral("port"), QStringLiteral("The UDP port instead of the controllers' own."), QStringLiteral("P")},
        {QStringLiteral("wiring-check"), QStringLiteral("Sends the wiring-check pattern instead of the picture.")},
    };
}

int runSend(const CliArgs &args, QTextStream &out, QTextStream &err)
{
    Options o;
    if (!parse(args, &o, err))
        return 2;
    Project project;
    if (!loadShow(o.project, &project, err) || !hasScene(project, o.scene, "--scene", err))
        return 1;
    if (o.controller && !chooseController(&project, *o.controller, err))
        return 1;
    if (o.host) {
        for (MatrixConfig &c : project.controllers)
            c.host = *o.host;
    }

    MatrixSender sender;
    QString error;
    if (!sender.start(project, &error)) {
        err << error << '\n';
        return 1;
    }
    sender.setWiringCheck(o.wiringCheck);
    if (o.port)
        sender.setPortOverride(*o.port);

    MediaPool pool;
    pool.setMuted(true); // the controller gets pictures only; a headless machine stays silent
    Engine engine(&project, &pool);
    const Scene &scene = project.scenes.at(o.scene - 1);
    engine.take(scene.id, QStringLiteral("cut"), 0);
    pool.sync(&scene, nullptr, nullptr);

    // Say where the frames go before they go, so an operator relying on the project's address sees it.
    for (int k = 0; k < sender.outputCount(); ++k)
        out << describeDestination(sender, project, k) << '\n';
    out.flush();

    const double scale = matrixOnlyRenderScale(project.width);
    // As the window readies a scene it takes: the first frames cost what later ones do and keep the clock.
    engine.ready(scene.id, scale, QStringLiteral("cut"));
    // The videos follow the frame clock below; started as if a frame had been due a period ago, the loop's first
    // frame shows their first pictures.
    pool.followFrameClock(kFramePeriodNs / 1e9);
    pool.beginFrame(kFramePeriodNs / 1e9);
    pool.restart(scene);
    QElapsedTimer run;
    run.start();
    const qint64 durationNs = qint64(o.seconds * 1e9);
    qint64 deadline = 0;
    qint64 frames = 0;
    QSet<QString> reported;
    QEventLoop waiting;
    QTimer pause;
    pause.setTimerType(Qt::PreciseTimer);
    pause.setSingleShot(true);
    QObject::connect(&pause, &QTimer::timeout, &waiting, &QEventLoop::quit);
    while (deadline < durationNs) {
        pool.beginFrame(std::max<qint64>(0, run.nsecsElapsed() - deadline) / 1e9);
        engine.advance(scale);
        sender.sendFrame(engine.lastFrame, project);
        ++frames;
        // A video that cannot be played says so as soon as its decoder knows, once.
        if (run.nsecsElapsed() < kReportNs)
            reportMediaProblems(pool, scene, err, &reported);
        // The same deadlines as the window's clock; video pictures and socket notifications arrive through the
        // event loop while waiting for the next one.
        deadline = nextTickDeadline(deadline, run.nsecsElapsed());
        // Waiting in the event loop, not polling it: a poll every millisecond cost more than a small show's frames.
        const qint64 until = std::min(deadline, durationNs);
        const qint64 wholeMs = (until - run.nsecsElapsed()) / 1000000;
        if (wholeMs > 0) {
            pause.start(int(wholeMs));
            waiting.exec();
        }
        QCoreApplication::processEvents();
        const qint64 left = until - run.nsecsElapsed();
        if (left > 0)
            QThread::usleep(quint64(left / 1000));
    }
    sender.stop();
    const qint64 failed = sender.datagramsDropped();
    if (sender.datagramsSent() == 0 && failed > 0) {
        err << "No packet could be sent to ";
        for (int k = 0; k < sender.outputCount(); ++k)
            err << (k ? ", " : "") << destinationText(sender, k);
        err << ": " << sender.lastSendError() << '\n';
        return 1;
    }
    const auto plural = [](qint64 n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    for (int k = 0; k < sender.outputCount(); ++k) {
        const MatrixCounters c = sender.outputCounters(k);
        out << nameOf(project, sender.outputController(k)) << ": " << plural(c.frames, "frame", "frames") << ", "
            << plural(c.packets, "packet", "packets");
        if (c.failed > 0)
            out << ", " << c.failed << " failed";
        out << '\n';
    }
    out << "Sent " << frames << (frames == 1 ? " frame, " : " frames, ") << sender.datagramsSent()
        << (sender.datagramsSent() == 1 ? " packet" : " packets");
    if (failed > 0)
        out << "; " << failed << (failed == 1 ? " packet" : " packets") << " failed (" << sender.lastSendError() << ")";
    out << '\n';
    return 0;
}
