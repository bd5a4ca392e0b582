#include "remote/httpserver.h"

#include "remote/livecontrol.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <microhttpd.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// How long a connection may take to send its request head before it is handed on (libmicrohttpd then times it
// out), and the pause between looks while it is incomplete.
constexpr int kHeadWaitMs = 5000;
constexpr int kLookAgainMs = 15;
// Seconds an idle HTTP connection is kept.
constexpr unsigned kIdleSeconds = 10;
// Bytes queued to one event socket beyond which it is dropped as too slow.
constexpr qint64 kClientBacklog = 1 << 20;

// Accepts connections for the server instead of queueing them as sockets.
class Listener : public QTcpServer
{
public:
    explicit Listener(std::function<void(qintptr)> onAccept, QObject *parent)
        : QTcpServer(parent), onAccept(std::move(onAccept))
    {
    }

protected:
    void incomingConnection(qintptr fd) override { onAccept(fd); }

private:
    std::function<void(qintptr)> onAccept;
};

// One request being read by libmicrohttpd.
struct RequestState
{
    QByteArray body;
    bool tooLarge = false;
};

QByteArray header(MHD_Connection *connection, MHD_ValueKind kind, const char *name)
{
    const char *value = MHD_lookup_connection_value(connection, kind, name);
    return value ? QByteArray(value) : QByteArray();
}

QByteArray bearer(const QByteArray &authorization)
{
    const QByteArray a = authorization.trimmed();
    return a.size() > 7 && a.left(7).toLower() == "bearer " ? a.mid(7).trimmed() : QByteArray();
}

// The value of header name in a raw request head, or empty.
QByteArray headValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QByteArray queryToken(const QByteArray &target)
{
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return QByteArray();
    for (const QByteArray &pair : target.mid(q + 1).split('&')) {
        if (pair.startsWith("token="))
            return QByteArray::fromPercentEncoding(pair.mid(6));
    }
    return QByteArray();
}

} // namespace

struct RemoteHttpServer::Pending
{
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QElapsedTimer since;
    QByteArray head;
};

struct RemoteHttpServer::Daemon
{
    MHD_Daemon *mhd = nullptr;

    static MHD_Result access(void *cls, MHD_Connection *connection, const char *url, const char *method,
                             const char *, const char *uploadData, size_t *uploadSize, void **context)
    {
        auto *server = static_cast<RemoteHttpServer *>(cls);
        auto *state = static_cast<RequestState *>(*context);
        if (!state) {
            state = new RequestState;
            *context = state;
            const QByteArray length = header(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            bool ok = false;
            if (!length.isEmpty() && (length.toLongLong(&ok) > httpapi::kBodyMax || !ok))
                state->tooLarge = true;
            // Refused before the body arrives: no need to read 64 KB and more.
            if (state->tooLarge)
                return reply(server, connection, url, method, state);
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            if (!state->tooLarge && state->body.size() + qint64(*uploadSize) <= httpapi::kBodyMax)
                state->body.append(uploadData, qsizetype(*uploadSize));
            else
                state->tooLarge = true;
            *uploadSize = 0;
            return MHD_YES;
        }
        return reply(server, connection, url, method, state);
    }

    static MHD_Result reply(RemoteHttpServer *server, MHD_Connection *connection, const char *url, const char *method,
                            RequestState *state)
    {
        HttpRequest request;
        request.method = method;
        request.path = url;
        request.host = header(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
        request.origin = header(connection, MHD_HEADER_KIND, "Origin");
        request.token = bearer(header(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION));
        if (request.token.isEmpty())
            request.token = header(connection, MHD_GET_ARGUMENT_KIND, "token");
        request.upgrade = header(connection, MHD_HEADER_KIND, "Upgrade").toLower() == "websocket";
        request.body = state->body;
        request.bodyTooLarge = state->tooLarge;
        HttpReply r;
        if (request.upgrade && request.path == httpapi::kEventsPath && server->clients.size() >= kMaxClients &&
            httpapi::checkAccess(request, server->policy, true).status == 200)
            r = httpapi::error(503, QStringLiteral("too many event clients"));
        else if (!server->control)
            r = httpapi::error(503, QStringLiteral("no player"));
        else
            r = httpapi::handle(*server->control, request, server->policy);
        MHD_Response *response =
            MHD_create_response_from_buffer(size_t(r.body.size()), r.body.data(), MHD_RESPMEM_MUST_COPY);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r.contentType.constData());
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        for (const auto &h : r.headers)
            MHD_add_response_header(response, h.first.constData(), h.second.constData());
        // One request per connection: each head is looked at before libmicrohttpd sees it.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued = MHD_queue_response(connection, unsigned(r.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    static void completed(void *, MHD_Connection *, void **context, MHD_RequestTerminationCode)
    {
        delete static_cast<RequestState *>(*context);
        *context = nullptr;
    }

    // libmicrohttpd reports to stderr unless told otherwise; there is no log here.
    static void quiet(void *, const char *, va_list) {}
};

RemoteHttpServer::RemoteHttpServer(LiveControl *control, QObject *parent) : QObject(parent), control(control)
{
}

RemoteHttpServer::~RemoteHttpServer()
{
    stop();
}

bool RemoteHttpServer::start(const QHostAddress &address, quint16 port, bool requireToken, const QByteArray &token,
                             QString *error)
{
    stop();
    policy.requireToken = requireToken;
    policy.token = token;
    if (policy.requireToken && token.size() < 16) {
        if (error)
            *error = QStringLiteral("listening beyond this computer needs a token of at least 16 characters");
        return false;
    }
    daemon = new Daemon;
    daemon->mhd = MHD_start_daemon(
        MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ERROR_LOG, 0, nullptr, nullptr, &Daemon::access, this,
        MHD_OPTION_CONNECTION_LIMIT, unsigned(64), MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(httpapi::kHeadMax * 4), MHD_OPTION_NOTIFY_COMPLETED,
        &Daemon::completed, this, MHD_OPTION_EXTERNAL_LOGGER, &Daemon::quiet, nullptr, MHD_OPTION_END);
    if (!daemon->mhd) {
        delete daemon;
        daemon = nullptr;
        if (error)
            *error = QStringLiteral("the HTTP server could not start");
        return false;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon->mhd, MHD_DAEMON_INFO_EPOLL_FD);
    daemonNotifier = new QSocketNotifier(info->epoll_fd, QSocketNotifier::Read, this);
    connect(daemonNotifier, &QSocketNotifier::activated, this, &RemoteHttpServer::runDaemon);
    daemonTimer = new QTimer(this);
    daemonTimer->setSingleShot(true);
    connect(daemonTimer, &QTimer::timeout, this, &RemoteHttpServer::runDaemon);

    sockets = new QWebSocketServer(QStringLiteral("Lumivane"), QWebSocketServer::NonSecureMode, this);
    sockets->setHandshakeTimeout(kHeadWaitMs);
    connect(sockets, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *client = sockets->nextPendingConnection())
            addClient(client);
    });

    listener = new Listener([this](qintptr fd) { accept(fd); }, this);
    listener->setMaxPendingConnections(kMaxPending);
    if (!listener->listen(address, port)) {
        if (error)
            *error = listener->errorString();
        stop();
        return false;
    }
    return true;
}

void RemoteHttpServer::stop()
{
    for (QWebSocket *client : std::exchange(clients, {})) {
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
    while (!pending.isEmpty())
        drop(pending.first(), true);
    delete listener;
    listener = nullptr;
    delete sockets;
    sockets = nullptr;
    delete daemonNotifier;
    daemonNotifier = nullptr;
    delete daemonTimer;
    daemonTimer = nullptr;
    if (daemon) {
        MHD_stop_daemon(daemon->mhd);
        delete daemon;
        daemon = nullptr;
    }
}

bool RemoteHttpServer::isListening() const
{
    return listener && listener->isListening();
}

quint16 RemoteHttpServer::port() const
{
    return listener ? listener->serverPort() : 0;
}

void RemoteHttpServer::accept(qintptr fd)
{
    auto *p = new Pending;
    p->fd = int(fd);
    p->since.start();
    // With too many heads awaited, a new connection goes straight to libmicrohttpd: plain requests are still
    // answered, only an event socket cannot open until the crowd has gone.
    if (pending.size() >= kMaxPending) {
        pending.append(p);
        toHttp(p);
        return;
    }
    p->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(p->notifier, &QSocketNotifier::activated, this, [this, p] { look(p); });
    // A client that stays silent is handed on all the same; libmicrohttpd times it out.
    QTimer::singleShot(kHeadWaitMs + kLookAgainMs, p->notifier, [this, p] { toHttp(p); });
    pending.append(p);
}

void RemoteHttpServer::look(Pending *p)
{
    char buffer[httpapi::kHeadMax];
    const ssize_t n = ::recv(p->fd, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop(p, true);
        return;
    }
    const QByteArray seen = n > 0 ? QByteArray(buffer, qsizetype(n)) : QByteArray();
    // libmicrohttpd gets only whole request heads (or what came before the client stopped sending): a client that
    // stalls or goes away mid-head never takes one of its connections.
    const qsizetype end = seen.indexOf("\r\n\r\n");
    pollfd hangup{p->fd, POLLRDHUP, 0};
    const bool closed = ::poll(&hangup, 1, 0) > 0 && (hangup.revents & (POLLRDHUP | POLLHUP | POLLERR));
    if (end < 0 && closed) {
        drop(p, true);
        return;
    }
    if (end < 0 && n < qsizetype(sizeof buffer) && p->since.elapsed() < kHeadWaitMs) {
        // The socket stays readable while its bytes are only peeked at: look again a little later.
        p->notifier->setEnabled(false);
        QTimer::singleShot(kLookAgainMs, p->notifier, [p] { p->notifier->setEnabled(true); });
        return;
    }
    static const QByteArray eventsLine = QByteArray("GET ") + httpapi::kEventsPath;
    if (end < 0 || !seen.startsWith(eventsLine)) {
        toHttp(p);
        return;
    }
    const QList<QByteArray> lines = seen.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    HttpRequest request;
    request.method = "GET";
    const QByteArray target = requestLine.size() == 3 ? requestLine.at(1) : QByteArray();
    request.path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    request.host = headValue(lines, "host");
    request.origin = headValue(lines, "origin");
    request.token = bearer(headValue(lines, "authorization"));
    if (request.token.isEmpty())
        request.token = queryToken(target);
    const bool upgrade = headValue(lines, "upgrade").toLower() == "websocket";
    if (upgrade && request.path == httpapi::kEventsPath && clients.size() < kMaxClients &&
        httpapi::checkAccess(request, policy, true).status == 200)
        toWebSocket(p);
    else
        toHttp(p); // answers with the reason
}

void RemoteHttpServer::drop(Pending *p, bool closeSocket)
{
    pending.removeOne(p);
    delete p->notifier;
    if (closeSocket)
        ::close(p->fd);
    delete p;
}

void RemoteHttpServer::toHttp(Pending *p)
{
    const int fd = p->fd;
    drop(p, false);
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0) {
        ::close(fd);
        return;
    }
    // Closes the socket itself when it cannot take it.
    MHD_add_connection(daemon->mhd, fd, reinterpret_cast<sockaddr *>(&peer), length);
    runDaemon();
}

void RemoteHttpServer::toWebSocket(Pending *p)
{
    const int fd = p->fd;
    drop(p, false);
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    sockets->handleConnection(socket);
}

void RemoteHttpServer::runDaemon()
{
    // A command may open a nested event loop (a message box); libmicrohttpd must not be entered again meanwhile.
    if (inDaemon || !daemon) {
        if (daemonTimer)
            daemonTimer->start(kLookAgainMs);
        return;
    }
    inDaemon = true;
    MHD_run(daemon->mhd);
    inDaemon = false;
    MHD_UNSIGNED_LONG_LONG timeout = 0;
    if (daemonTimer && MHD_get_timeout(daemon->mhd, &timeout) == MHD_YES)
        daemonTimer->start(int(qMin<MHD_UNSIGNED_LONG_LONG>(timeout, 60'000)));
}

void RemoteHttpServer::addClient(QWebSocket *client)
{
    if (clients.size() >= kMaxClients) {
        client->abort();
        client->deleteLater();
        return;
    }
    // The remote sends no large messages: bound what it may send.
    client->setMaxAllowedIncomingFrameSize(4096);
    client->setMaxAllowedIncomingMessageSize(4096);
    clients.append(client);
    connect(client, &QWebSocket::disconnected, this, [this, client] {
        clients.removeOne(client);
        client->deleteLater();
    });
    emit clientConnected(client);
}

void RemoteHttpServer::publish(const QByteArray &text)
{
    const QString message = QString::fromUtf8(text);
    for (QWebSocket *client : QList<QWebSocket *>(clients)) {
        if (client->bytesToWrite() > kClientBacklog) {
            clients.removeOne(client);
            client->disconnect(this);
            client->abort();
            client->deleteLater();
            continue;
        }
        client->sendTextMessage(message);
    }
}
