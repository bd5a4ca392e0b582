/*
 * Runs an HTTP and an OSC server over one LiveControl and pushes its state out when it changes.
 * While running, a handler registered on the control calls tick, which compares the current
 * LiveState with last and publishes on a difference. tickKey stands for that registration, 0 when
 * there is none, and has to be given back to the control it came from before the pointer changes.
 */
#include "remote/remotecontrol.h"

#include "remote/httpserver.h"
#include "remote/oscserver.h"
#include "remote/remotecommands.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

namespace {

QByteArray stateEvent(const LiveState &state)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("state")},
                                     {QStringLiteral("state"), remotecommands::stateJson(state)}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

RemoteControl::RemoteControl(LiveControl *control, QObject *parent)
    : QObject(parent), control(control), httpServer(new RemoteHttpServer(control, this)),
      oscServer(new OscServer(control, this))
{
    // Ticks publish changes alone, so a client joining an idle show would know nothing without
    // this full state.
    connect(httpServer, &RemoteHttpServer::clientConnected, this, [this](QWebSocket *client) {
        if (this->control)
            client->sendTextMessage(QString::fromUtf8(stateEvent(this->control->liveState())));
    });
}

RemoteControl::~RemoteControl()
{
    // The tick handler captures this, so it must be off the control before the object goes.
    stop();
}

bool RemoteControl::start(const RemoteSettings &settings, QString *error)
{
    stop();
    // QHostAddress parses numeric addresses and resolves no names, so "localhost" fails here, with
    // both servers already stopped.
    const QHostAddress address(settings.listen);
    if (address.isNull()) {
        if (error)
            *error = QStringLiteral("not an address: %1").arg(settings.listen);
        return false;
    }
    // Beyond loopback every request needs the token; nothing is bound without one.
    if (!httpServer->start(address, quint16(settings.httpPort), !address.isLoopback(), settings.token.toUtf8(), error))
        return false;
    // HTTP is listening by now and is closed again on failure, so that neither server stays up
    // alone.
    if (!oscServer->start(address, quint16(settings.oscPort), settings.oscAllow, error)) {
        httpServer->stop();
        return false;
    }
    current = settings;
    running = true;
    if (control) {
        last = control->liveState();
        tickKey = control->addTickHandler([this] { tick(); });
    }
    return true;
}

void RemoteControl::stop()
{
    if (control && tickKey)
        control->removeTickHandler(tickKey);
    tickKey = 0;
    httpServer->stop();
    oscServer->stop();
    running = false;
}

void RemoteControl::setControl(LiveControl *next)
{
    if (control && tickKey)
        control->removeTickHandler(tickKey);
    tickKey = 0;
    control = next;
    httpServer->setControl(next);
    oscServer->setControl(next);
    // last still holds the old player's state, so the next tick sends out whatever differs in the
    // new one.
    if (running && control)
        tickKey = control->addTickHandler([this] { tick(); });
}

void RemoteControl::tick()
{
    const LiveState now = control->liveState();
    if (now == last)
        return;
    if (httpServer->clientCount() > 0)
        httpServer->publish(stateEvent(now));
    oscServer->publish(last, now);
    last = now;
}
