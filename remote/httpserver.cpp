#include "remote/httpserver.h"

#include "remote/livecontrol.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <microhttpd.h>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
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

// The few socket calls made on an accepted connection before it is handed on, for each platform.
#ifdef _WIN32
using SocketLength = int;
void closeSocket(qintptr fd)
{
    ::closesocket(SOCKET(fd));
}
bool setNonBlocking(qintptr fd)
{
    u_long on = 1;
    return ::ioctlsocket(SOCKET(fd), FIONBIO, &on) == 0;
}
bool peekAgain()
{
    const int e = ::WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR;
}
void shutdownSending(qintptr fd)
{
    ::shutdown(SOCKET(fd), SD_SEND);
}
constexpr int kSendFlags = 0;
#else
using SocketLength = socklen_t;
void closeSocket(qintptr fd)
{
    ::close(int(fd));
}
bool setNonBlocking(qintptr fd)
{
#ifdef SO_NOSIGPIPE
    // Where send has no flag for it, the socket itself is told not to raise SIGPIPE.
    const int one = 1;
    ::setsockopt(int(fd), SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    const int flags = ::fcntl(int(fd), F_GETFL);
    return flags >= 0 && ::fcntl(int(fd), F_SETFL, flags | O_NONBLOCK) == 0;
}
bool peekAgain()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
void shutdownSending(qintptr fd)
{
    ::shutdown(int(fd), SHUT_WR);
}
// A client gone before the reply must not end the program with SIGPIPE.
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif
#endif

// Whether the peer has shut its side down although it sent something; where the platform cannot tell, the head's
// time limit ends the wait instead.
bool peerHungUp(qintptr fd)
{
#if defined(POLLRDHUP)
    pollfd hangup{int(fd), POLLRDHUP, 0};
    return ::poll(&hangup, 1, 0) > 0 && (hangup.revents & (POLLRDHUP | POLLHUP | POLLERR));
#else
    Q_UNUSED(fd);
    return false;
#endif
}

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
    bool handedOver = false; // the request went to the server's thread for its reply
};

// A reply as bytes on the wire, for the heads refused before libmicrohttpd sees them.
QByteArray wireReply(const HttpReply &r)
{
    const char *reason = MHD_get_reason_phrase_for(unsigned(r.status));
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + QByteArray(reason ? reason : "") + "\r\n";
    bytes += "Content-Type: " + r.contentType + "\r\nContent-Length: " + QByteArray::number(r.body.size()) +
             "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    return bytes + r.body;
}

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
    qintptr fd = -1;
    QSocketNotifier *notifier = nullptr;
    QElapsedTimer since;
    QByteArray head;
};

// libmicrohttpd runs its own thread (select, poll or epoll as the platform has), so a slow request never holds the
// frame clock. The reply is made on the server's thread, which owns the live control: the connection is suspended
// meanwhile and resumed with the reply queued.
struct RemoteHttpServer::Daemon
{
    MHD_Daemon *mhd = nullptr;
    RemoteHttpServer *server = nullptr;
    std::mutex lock;
    bool stopping = false;
    quint64 lastTicket = 0;
    QHash<quint64, MHD_Connection *> waiting; // suspended until the server's thread has the reply

    static MHD_Result access(void *cls, MHD_Connection *connection, const char *url, const char *method, const char *,
                             const char *uploadData, size_t *uploadSize, void **context)
    {
        auto *daemon = static_cast<Daemon *>(cls);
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
                return daemon->handOver(connection, url, method, state);
            return MHD_YES;
        }
        if (state->handedOver) {
            *uploadSize = 0;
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
        return daemon->handOver(connection, url, method, state);
    }

    MHD_Result handOver(MHD_Connection *connection, const char *url, const char *method, RequestState *state)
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
        state->handedOver = true;

        std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return queue(connection, httpapi::error(503, QStringLiteral("the server is stopping")));
        MHD_suspend_connection(connection);
        const quint64 ticket = ++lastTicket;
        waiting.insert(ticket, connection);
        QMetaObject::invokeMethod(
            server, [s = server, ticket, request] { s->answer(ticket, request); }, Qt::QueuedConnection);
        return MHD_YES;
    }

    // Sends reply on the connection waiting under ticket, unless the server has already let it go.
    void finish(quint64 ticket, const HttpReply &reply)
    {
        MHD_Connection *connection = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            connection = waiting.take(ticket);
        }
        if (!connection)
            return;
        queue(connection, reply);
        MHD_resume_connection(connection);
    }

    // Answers every suspended connection and takes no more: libmicrohttpd may not stop with any suspended.
    void release()
    {
        QHash<quint64, MHD_Connection *> left;
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
            left.swap(waiting);
        }
        for (MHD_Connection *connection : std::as_const(left)) {
            queue(connection, httpapi::error(503, QStringLiteral("the server is stopping")));
            MHD_resume_connection(connection);
        }
    }

    static MHD_Result queue(MHD_Connection *connection, const HttpReply &r)
    {
        MHD_Response *response = MHD_create_response_from_buffer(
            size_t(r.body.size()), const_cast<char *>(r.body.constData()), MHD_RESPMEM_MUST_COPY);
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

RemoteHttpServer::RemoteHttpServer(LiveControl *control, QObject *parent) : QObject(parent), control(control) {}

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
    daemon->server = this;
    daemon->mhd =
        MHD_start_daemon(MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_NO_LISTEN_SOCKET | MHD_ALLOW_SUSPEND_RESUME |
                             MHD_USE_ITC | MHD_USE_ERROR_LOG,
                         0, nullptr, nullptr, &Daemon::access, daemon, MHD_OPTION_CONNECTION_LIMIT, unsigned(64),
                         MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                         size_t(httpapi::kHeadMax * 4), MHD_OPTION_NOTIFY_COMPLETED, &Daemon::completed, nullptr,
                         MHD_OPTION_EXTERNAL_LOGGER, &Daemon::quiet, nullptr, MHD_OPTION_END);
    if (!daemon->mhd) {
        delete daemon;
        daemon = nullptr;
        if (error)
            *error = QStringLiteral("the HTTP server could not start");
        return false;
    }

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
    if (daemon) {
        daemon->release();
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

void RemoteHttpServer::answer(quint64 ticket, const HttpRequest &request)
{
    if (!daemon)
        return;
    HttpReply r;
    if (request.upgrade && request.path == httpapi::kEventsPath && clients.size() >= kMaxClients &&
        httpapi::checkAccess(request, policy, true).status == 200)
        r = httpapi::error(503, QStringLiteral("too many event clients"));
    else if (!control)
        r = httpapi::error(503, QStringLiteral("no player"));
    else
        r = httpapi::handle(*control, request, policy);
    // A command may have opened a nested event loop in which the server was stopped.
    if (daemon)
        daemon->finish(ticket, r);
}

void RemoteHttpServer::accept(qintptr fd)
{
    if (!setNonBlocking(fd)) {
        closeSocket(fd);
        return;
    }
    auto *p = new Pending;
    p->fd = fd;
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
    // A client that stays silent is answered all the same.
    QTimer::singleShot(kHeadWaitMs + kLookAgainMs, p->notifier, [this, p] { look(p); });
    pending.append(p);
}

void RemoteHttpServer::look(Pending *p)
{
    char buffer[httpapi::kHeadMax];
    const auto n = ::recv(p->fd, buffer, int(sizeof buffer), MSG_PEEK);
    if (n == 0 || (n < 0 && !peekAgain())) {
        drop(p, true);
        return;
    }
    const QByteArray seen = n > 0 ? QByteArray(buffer, qsizetype(n)) : QByteArray();
    // libmicrohttpd gets only whole, well-formed request heads: a client that stalls or goes away mid-head never
    // takes one of its connections, and a bad head is answered in JSON like the API's other errors.
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0 && peerHungUp(p->fd)) {
        drop(p, true);
        return;
    }
    if (end < 0) {
        if (n >= qsizetype(sizeof buffer)) {
            refuse(p, httpapi::error(431, QStringLiteral("request head over %1 bytes").arg(httpapi::kHeadMax)));
        } else if (p->since.elapsed() >= kHeadWaitMs) {
            refuse(p, httpapi::error(408, QStringLiteral("request head not received in time")));
        } else {
            // The socket stays readable while its bytes are only peeked at: look again a little later.
            p->notifier->setEnabled(false);
            QTimer::singleShot(kLookAgainMs, p->notifier, [p] { p->notifier->setEnabled(true); });
        }
        return;
    }
    const HttpReply bad = httpapi::checkHead(seen.left(end));
    if (bad.status != 200) {
        refuse(p, bad);
        return;
    }
    static const QByteArray eventsLine = QByteArray("GET ") + httpapi::kEventsPath;
    if (!seen.startsWith(eventsLine)) {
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

void RemoteHttpServer::drop(Pending *p, bool close)
{
    pending.removeOne(p);
    delete p->notifier;
    if (close)
        closeSocket(p->fd);
    delete p;
}

void RemoteHttpServer::refuse(Pending *p, const HttpReply &reply)
{
    const qintptr fd = p->fd;
    drop(p, false);
    // What was only peeked at is read and dropped first: closing with unread bytes would reset the connection
    // before the client has read the reply. The reply is small and the socket's send buffer empty, so one send
    // takes it whole; nothing is kept for the connection afterwards.
    char sink[4096];
    while (::recv(fd, sink, int(sizeof sink), 0) > 0) {
    }
    const QByteArray bytes = wireReply(reply);
    ::send(fd, bytes.constData(), int(bytes.size()), kSendFlags);
    shutdownSending(fd);
    closeSocket(fd);
}

void RemoteHttpServer::toHttp(Pending *p)
{
    const qintptr fd = p->fd;
    drop(p, false);
    sockaddr_storage peer{};
    SocketLength length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0) {
        closeSocket(fd);
        return;
    }
    // Closes the socket itself when it cannot take it.
    MHD_add_connection(daemon->mhd, MHD_socket(fd), reinterpret_cast<sockaddr *>(&peer), socklen_t(length));
}

void RemoteHttpServer::toWebSocket(Pending *p)
{
    const qintptr fd = p->fd;
    drop(p, false);
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(fd)) {
        closeSocket(fd);
        delete socket;
        return;
    }
    sockets->handleConnection(socket);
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
