#pragma once

#include "remote/livecontrol.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>

#include <functional>

class QUdpSocket;

// The OSC side of the remote control: commands under /lumivane over UDP, and feedback to the listeners that
// subscribed. liblo decodes and encodes the messages; the socket is Qt's, on the GUI thread.
class OscServer : public QObject
{
    Q_OBJECT
public:
    // control is not owned; it may be replaced (setControl).
    explicit OscServer(LiveControl *control, QObject *parent = nullptr);

    // Listens on address and port (0 picks a free port). allow: sender addresses or subnets ("10.0.0.0/8")
    // accepted; empty accepts any. False with the reason when an entry is not an address or the port is taken.
    bool start(const QHostAddress &address, quint16 port, const QStringList &allow, QString *error);
    void stop();
    quint16 port() const;
    void setControl(LiveControl *control) { this->control = control; }

    // Sends the listeners what changed from before to now, fps at most once a second.
    void publish(const LiveState &before, const LiveState &now);
    int listenerCount() const { return int(listeners.size()); }
    // Milliseconds on a monotonic clock, for listener expiry; tests replace it.
    void setClock(std::function<qint64()> clock) { this->clock = std::move(clock); }

    static constexpr int kMaxListeners = 16;
    static constexpr qint64 kListenerLifeMs = 60'000;
    // Datagrams handled per turn of the event loop; more waiting then are dropped (a flood).
    static constexpr int kBatch = 256;

private:
    struct Listener
    {
        QHostAddress address;
        quint16 port;
        qint64 lastSubscribeMs;
    };
    void readPending();
    bool allowed(const QHostAddress &sender) const;
    void handlePacket(const QByteArray &data, const QHostAddress &sender, quint16 senderPort, int depth);
    void handleMessage(const char *path, const QByteArray &types, void *message, const QHostAddress &sender,
                       quint16 senderPort);
    void subscribe(const QHostAddress &address, quint16 port);
    void expire();
    // The feedback messages for the change from before to now; every one when full.
    QList<QByteArray> messages(const LiveState &before, const LiveState &now, bool full);
    void sendAll(const QList<QByteArray> &datagrams);
    void sendTo(const Listener &listener, const QList<QByteArray> &datagrams);

    LiveControl *control;
    QUdpSocket *socket = nullptr;
    QList<QPair<QHostAddress, int>> allowList;
    QList<Listener> listeners;
    std::function<qint64()> clock;
    QElapsedTimer monotonic;
    qint64 lastFpsMs = -1;
};
