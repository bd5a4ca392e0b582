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
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct Options
{
    QString project;
    int scene = 0;
    double seconds = -1;
    std::optional<QString> host;
    std::optional<quint16> port;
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
        } else if (a == QLatin1String("--port")) {
            const int port = v.toInt(&ok);
            if (!ok || port < 0 || port > 65535)
                return false;
            o->port = quint16(port);
        } else {
            return false;
        }
    }
    return !o->project.isEmpty() && o->scene >= 1 && o->seconds >= 0;
}

QString destinationText(const MatrixSender &sender)
{
    const QHostAddress address = sender.destination();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(sender.destinationPort());
}

// "Art-Net to 192.168.1.50:6454, 32 × 16 LEDs, universes 0–3"
QString describeDestination(const MatrixSender &sender, const MatrixConfig &config)
{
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
    text += QStringLiteral(" to %1, %2 × %3 LEDs").arg(destinationText(sender)).arg(config.width).arg(config.height);
    if (config.protocol == MatrixProtocol::ArtNet || config.protocol == MatrixProtocol::Sacn) {
        const int universes = int(matrix::universeCount(leds));
        const int first = matrix::firstUniverseSent(config.protocol, config.universe);
        text += universes == 1 ? QStringLiteral(", universe %1").arg(first)
                               : QStringLiteral(", universes %1–%2").arg(first).arg(first + universes - 1);
    }
    return text;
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
    if (o.port)
        sender.setPortOverride(*o.port);

    MediaPool pool;
    pool.setMuted(true); // the controller gets pictures only; a headless machine stays silent
    Engine engine(&project, &pool);
    const Scene &scene = project.scenes.at(o.scene - 1);
    engine.take(scene.id, QStringLiteral("cut"), 0);
    pool.sync(&scene, nullptr, nullptr);
    pool.restart(scene);

    // Say where the frames go before they go, so an operator relying on the project's address sees it.
    out << describeDestination(sender, project.matrix) << '\n';
    out.flush();

    const double scale = matrixOnlyRenderScale(project.width);
    QElapsedTimer run;
    run.start();
    const qint64 durationNs = qint64(o.seconds * 1e9);
    qint64 deadline = 0;
    qint64 frames = 0;
    while (deadline < durationNs) {
        engine.advance(scale);
        sender.sendFrame(engine.lastFrame, project);
        ++frames;
        // The same deadlines as the window's clock; video pictures and socket notifications arrive through the
        // event loop while waiting for the next one.
        deadline = nextTickDeadline(deadline, run.nsecsElapsed());
        const qint64 until = std::min(deadline, durationNs);
        while (run.nsecsElapsed() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 left = until - run.nsecsElapsed();
            if (left > 1500000)
                QThread::usleep(1000);
            else if (left > 0)
                QThread::usleep(quint64(left / 1000));
        }
    }
    sender.stop();
    const qint64 failed = sender.datagramsDropped();
    if (sender.datagramsSent() == 0 && failed > 0) {
        err << "No packet could be sent to " << destinationText(sender) << ": " << sender.lastSendError() << '\n';
        return 1;
    }
    out << "Sent " << frames << (frames == 1 ? " frame, " : " frames, ") << sender.datagramsSent()
        << (sender.datagramsSent() == 1 ? " packet" : " packets");
    if (failed > 0)
        out << "; " << failed << (failed == 1 ? " packet" : " packets") << " failed (" << sender.lastSendError() << ")";
    out << '\n';
    return 0;
}
