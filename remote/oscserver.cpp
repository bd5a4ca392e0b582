/*
 * Carries OSC commands from UDP datagrams to the live control and sends state changes back to
 * subscribers. start() fills the list of permitted senders and binds the socket; from then on
 * readPending() passes admitted datagrams to handlePacket(), which unpacks bundles by calling
 * itself, and handleMessage() turns a path with its arguments into a remotecommands call. The
 * results of those calls are dropped, so a sender gets no answer to a refused command. Feedback
 * runs the other way: publish() builds messages from two states and sends them to the listeners,
 * who must subscribe again before their time runs out.
 */
#include "remote/oscserver.h"

#include "remote/remotecommands.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <lo/lo.h>

#include <cstring>

namespace {

// Bundles inside bundles are followed this deep.
constexpr int kBundleDepth = 4;

// One OSC message of path with the arguments added by fill, as bytes for the wire.
QByteArray encode(const char *path, const std::function<void(lo_message)> &fill)
{
    lo_message m = lo_message_new();
    fill(m);
    size_t size = 0;
    // Given no destination, liblo allocates the buffer itself, so it must be released with free()
    // once QByteArray has copied it.
    void *data = lo_message_serialise(m, path, nullptr, &size);
    QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
    free(data);
    lo_message_free(m);
    return bytes;
}

// An index of 2 goes out as 3 with the scene's name, and -1 as 0 with an empty string.
QByteArray sceneMessage(const char *path, const LiveState &s, int index)
{
    const QByteArray name = index >= 0 && index < s.scenes.size() ? s.scenes.at(index).name.toUtf8() : QByteArray();
    return encode(path, [&](lo_message m) {
        lo_message_add_int32(m, index + 1); // 0 when there is none
        lo_message_add_string(m, name.constData());
    });
}

QByteArray intMessage(const char *path, int value)
{
    return encode(path, [value](lo_message m) { lo_message_add_int32(m, value); });
}

QByteArray floatMessage(const char *path, double value)
{
    return encode(path, [value](lo_message m) { lo_message_add_float(m, float(value)); });
}

quint32 be32(const char *p)
{
    // Each byte passes through quint8 because char may be signed: 0xF0 would otherwise widen with
    // its upper bits set and spoil the result. Bytes 00 00 01 04 give 260.
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
           quint32(quint8(p[3]));
}

} // namespace

OscServer::OscServer(LiveControl *control, QObject *parent) : QObject(parent), control(control)
{
    monotonic.start();
    clock = [this] { return monotonic.elapsed(); };
}

bool OscServer::start(const QHostAddress &address, quint16 port, const QStringList &allow, QString *error)
{
    stop();
    for (const QString &entry : allow) {
        const QString text = entry.trimmed();
        if (text.isEmpty())
            continue;
        QPair<QHostAddress, int> subnet;
        if (text.contains(QLatin1Char('/'))) {
            subnet = QHostAddress::parseSubnet(text);
        } else {
            const QHostAddress single(text);
            // A single address becomes a subnet with the full prefix length, so that allowed()
            // needs only one kind of test.
            subnet = {single, single.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        // Both ways of reading leave a null address when the text cannot be parsed; a host name
        // fails here as well, since no lookup is made.
        if (subnet.first.isNull()) {
            if (error)
                *error = QStringLiteral("not an address: %1").arg(text);
            return false;
        }
        allowList.append(subnet);
    }
    socket = new QUdpSocket(this);
    if (!socket->bind(address, port)) {
        if (error)
            *error = socket->errorString();
        stop();
        return false;
    }
    connect(socket, &QUdpSocket::readyRead, this, &OscServer::readPending);
    return true;
}

void OscServer::stop()
{
    delete socket;
    socket = nullptr;
    allowList.clear();
    listeners.clear();
}

quint16 OscServer::port() const
{
    return socket ? socket->localPort() : 0;
}

bool OscServer::allowed(const QHostAddress &sender) const
{
    if (allowList.isEmpty())
        return true;
    bool ok = false;
    const quint32 v4 = sender.toIPv4Address(&ok); // an IPv4 sender seen through an IPv6 socket too
    const QHostAddress plain = ok ? QHostAddress(v4) : sender;
    for (const auto &subnet : allowList) {
        if (plain.isInSubnet(subnet))
            return true;
    }
    return false;
}

void OscServer::readPending()
{
    // Qt signals new datagrams again only once none is left unread: every one is read here. Past a batch they are
    // dropped unread, so a flood costs a system call per packet and cannot hold the frame clock.
    for (int n = 0; socket && socket->hasPendingDatagrams(); ++n) {
        // Datagrams from refused senders count towards the batch too, as n grows with each one
        // read.
        if (n >= kBatch) {
            socket->readDatagram(nullptr, 0);
            continue;
        }
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!allowed(datagram.senderAddress()))
            continue;
        handlePacket(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()), 0);
    }
}

void OscServer::handlePacket(const QByteArray &data, const QHostAddress &sender, quint16 senderPort, int depth)
{
    if (data.startsWith(QByteArrayLiteral("#bundle\0"))) {
        // "#bundle", an 8-byte time tag, then elements each led by its size; their time tags are not honoured:
        // a live control acts at once.
        if (depth >= kBundleDepth)
            return;
        qsizetype at = 16;
        while (at + 4 <= data.size()) {
            const quint32 size = be32(data.constData() + at);
            at += 4;
            // A size that is not a multiple of four or runs past the data ends the bundle, though
            // elements before it have already acted. In 44 bytes, the first size is read at 16; a
            // size of 24 covers 20 to 44 and ends the loop.
            if (size == 0 || size % 4 != 0 || size > quint32(data.size() - at))
                return;
            handlePacket(data.mid(at, qsizetype(size)), sender, senderPort, depth + 1);
            at += qsizetype(size);
        }
        return;
    }
    QByteArray copy = data; // liblo wants writable memory
    int result = 0;
    lo_message message = lo_message_deserialise(copy.data(), size_t(copy.size()), &result);
    if (!message)
        return;
    const char *path = lo_get_path(copy.data(), copy.size());
    if (path) {
        const char *types = lo_message_get_types(message);
        handleMessage(path, QByteArray(types ? types : ""), message, sender, senderPort);
    }
    lo_message_free(message);
}

void OscServer::handleMessage(const char *pathText, const QByteArray &types, void *messagePtr,
                              const QHostAddress &sender, quint16 senderPort)
{
    lo_message message = static_cast<lo_message>(messagePtr);
    lo_arg **argv = lo_message_get_argv(message);
    const QByteArray path(pathText);
    if (!path.startsWith("/lumivane/") || !control)
        return;
    // The prefix is 10 characters long: /lumivane/scene/3/take leaves scene, 3 and take, while
    // /lumivane/cut leaves cut alone.
    const QList<QByteArray> parts = path.mid(10).split('/');

    // liblo's arguments are only 4-byte aligned: read them by copying, never through the union.
    auto raw = [&](int i, void *to, size_t size) { std::memcpy(to, argv[i], size); };
    // An argument as a number or a flag, whatever numeric type a controller sends.
    auto number = [&](int i, double *value) {
        if (i >= types.size())
            return false;
        switch (types.at(i)) {
        case LO_INT32: {
            qint32 v;
            raw(i, &v, sizeof v);
            *value = v;
            return true;
        }
        case LO_FLOAT: {
            float v;
            raw(i, &v, sizeof v);
            *value = v;
            return true;
        }
        case LO_DOUBLE: {
            double v;
            raw(i, &v, sizeof v);
            *value = v;
            return true;
        }
        case LO_INT64: {
            qint64 v;
            raw(i, &v, sizeof v);
            *value = double(v);
            return true;
        }
        // True and false are carried by the type letter alone; there is no argument data to copy.
        case LO_TRUE:
            *value = 1;
            return true;
        case LO_FALSE:
            *value = 0;
            return true;
        default:
            return false;
        }
    };
    auto text = [&](int i, QString *value) {
        if (i >= types.size() || (types.at(i) != LO_STRING && types.at(i) != LO_SYMBOL))
            return false;
        *value = QString::fromUtf8(reinterpret_cast<const char *>(argv[i]));
        return true;
    };

    double value = 0;
    if (parts.size() == 3 && parts.at(0) == "scene") {
        bool ok = false;
        const int n = parts.at(1).toInt(&ok);
        if (!ok)
            return;
        if (parts.at(2) == "take") {
            QString transition;
            double ms = -1;
            int next = 0;
            // The transition is optional, so the duration is argument 1 after a string and
            // argument 0 without one. A string and 500 ask for that transition over 500 ms; no
            // arguments leave ms at -1, the show's own duration.
            if (text(0, &transition))
                next = 1;
            if (!number(next, &ms))
                ms = -1;
            remotecommands::takeScene(*control, n, transition, ms < 0 ? -1 : int(qMin(ms, 1e6)));
        } else if (parts.at(2) == "edit") {
            remotecommands::editScene(*control, n);
        }
        return;
    }
    if (parts.size() != 1)
        return;
    const QByteArray &name = parts.first();
    // A switch or test pattern without a usable number matches no branch and is ignored; a pattern
    // must also be whole, so 2.0 is accepted and 2.5 is not.
    if (name == "take")
        remotecommands::take(*control);
    else if (name == "cut")
        remotecommands::cut(*control);
    else if (name == "fade")
        remotecommands::fade(*control);
    else if ((name == "blackout" || name == "freeze" || name == "led" || name == "matrix") && number(0, &value))
        remotecommands::setSwitch(*control, QString::fromLatin1(name), value != 0);
    else if (name == "testpattern" && number(0, &value) && value == double(int(value)))
        remotecommands::setTestPattern(*control, int(value));
    else if (name == "quicktext") {
        QString words, effect;
        if (!text(0, &words))
            return;
        text(1, &effect);
        remotecommands::setQuickText(*control, words, effect);
    } else if (name == "subscribe") {
        // Feedback goes to the port the datagram came from unless the argument names another, for
        // controllers that listen elsewhere than they send from. 0 or 70000 is out of range and
        // leaves the sender's port.
        double port = senderPort;
        if (number(0, &value) && value >= 1 && value <= 65535)
            port = value;
        subscribe(sender, quint16(port));
    }
}

void OscServer::expire()
{
    const qint64 now = clock();
    listeners.removeIf([now](const Listener &l) { return now - l.lastSubscribeMs >= kListenerLifeMs; });
}

void OscServer::subscribe(const QHostAddress &address, quint16 port)
{
    // Expired listeners go first, to free their places and so that one returning late counts as
    // new and gets the whole state again; a renewal in time only moves its timestamp.
    expire();
    const qint64 now = clock();
    for (Listener &l : listeners) {
        if (l.address == address && l.port == port) {
            l.lastSubscribeMs = now;
            return;
        }
    }
    if (listeners.size() >= kMaxListeners)
        return;
    listeners.append({address, port, now});
    // A new listener learns the whole state at once.
    if (control)
        sendTo(listeners.last(), messages(LiveState(), control->liveState(), true));
}

void OscServer::publish(const LiveState &before, const LiveState &now)
{
    expire();
    if (listeners.isEmpty() || !socket)
        return;
    const QList<QByteArray> out = messages(before, now, false);
    if (!out.isEmpty())
        sendAll(out);
}

QList<QByteArray> OscServer::messages(const LiveState &before, const LiveState &now, bool full)
{
    QList<QByteArray> out;
    const auto name = [](const LiveState &s, int i) {
        return i >= 0 && i < s.scenes.size() ? s.scenes.at(i).name : QString();
    };
    // Names are compared as well as indexes, so renaming the live scene is reported although
    // program stays the same. Each index is looked up in the scene list of its own state.
    auto sceneChanged = [&](int a, int b) { return full || a != b || name(before, a) != name(now, b); };
    if (sceneChanged(before.program, now.program))
        out.append(sceneMessage("/lumivane/program", now, now.program));
    if (sceneChanged(before.preview, now.preview))
        out.append(sceneMessage("/lumivane/preview", now, now.preview));
    if (full || before.blackout != now.blackout)
        out.append(intMessage("/lumivane/blackout", now.blackout));
    if (full || before.freeze != now.freeze)
        out.append(intMessage("/lumivane/freeze", now.freeze));
    if (full || before.transitionProgress != now.transitionProgress)
        out.append(floatMessage("/lumivane/transition", now.transitionProgress));
    const qint64 t = clock();
    // The full set goes to one new listener, so it leaves lastFpsMs alone and does not delay the
    // next fps message to the others.
    if (full) {
        out.append(floatMessage("/lumivane/fps", now.fps));
    } else if (before.fps != now.fps && (lastFpsMs < 0 || t - lastFpsMs >= 1000)) {
        out.append(floatMessage("/lumivane/fps", now.fps));
        lastFpsMs = t;
    }
    return out;
}

void OscServer::sendAll(const QList<QByteArray> &datagrams)
{
    for (const Listener &l : std::as_const(listeners))
        sendTo(l, datagrams);
}

void OscServer::sendTo(const Listener &l, const QList<QByteArray> &datagrams)
{
    for (const QByteArray &d : datagrams)
        socket->writeDatagram(d, l.address, l.port);
}
