#pragma once

#include "remote/httpapi.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

class LiveControl;
class QSocketNotifier;
class QTcpServer;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// The HTTP API and its event WebSocket on one TCP port. GNU libmicrohttpd reads and writes HTTP on a thread of its
// own (bounded connections, heads and time) and the replies are made on the thread of this object, which owns the
// live control; Qt WebSockets carries the event socket. Each connection is accepted here and its request head
// looked at (without reading it): a malformed head is refused here, an acceptable upgrade to the event path goes to
// the WebSocket server, everything else to libmicrohttpd.
class RemoteHttpServer : public QObject
{
    Q_OBJECT
public:
    // control is not owned; it may be replaced (setControl) but must outlive its use.
    explicit RemoteHttpServer(LiveControl *control, QObject *parent = nullptr);
    ~RemoteHttpServer() override;

    // Listens on address and port (0 picks a free port); with requireToken every request must carry token. False
    // with the reason when it cannot (port taken, a token required but too short to be one).
    bool start(const QHostAddress &address, quint16 port, bool requireToken, const QByteArray &token, QString *error);
    void stop();
    bool isListening() const;
    quint16 port() const;
    void setControl(LiveControl *control) { this->control = control; }

    // Sends text to every event socket; a client too slow to take it is dropped.
    void publish(const QByteArray &text);
    int clientCount() const { return int(clients.size()); }

    // The most event sockets at once, and the most connections whose head is still awaited.
    static constexpr int kMaxClients = 32;
    static constexpr int kMaxPending = 32;

signals:
    // A new event socket, which wants the whole state first.
    void clientConnected(QWebSocket *client);

private:
    struct Pending;
    struct Daemon;
    friend struct Daemon;
    void accept(qintptr fd);
    void look(Pending *pending);
    void drop(Pending *pending, bool close);
    void refuse(Pending *pending, const HttpReply &reply);
    void toHttp(Pending *pending);
    void toWebSocket(Pending *pending);
    void answer(quint64 ticket, const HttpRequest &request);
    void addClient(QWebSocket *client);

    LiveControl *control;
    HttpPolicy policy;
    QTcpServer *listener = nullptr;
    Daemon *daemon = nullptr;
    QList<Pending *> pending;
    QWebSocketServer *sockets = nullptr;
    QList<QWebSocket *> clients;
};
