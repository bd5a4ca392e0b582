/*
 * Finds Art-Net nodes by sending polls over UDP and collecting the replies. A timer drives the
 * sending, and each poll also marks nodes that have been silent too long; arriving replies add
 * nodes or refresh them, with the address as identity. A null socket means stopped, while the node
 * list and the clock outlive a stop, so ages stay comparable after a restart.
 */
#include "output/artnetdiscovery.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Opcodes travel low byte first, so 0x2000 is sent as 00 20, unlike the protocol version, which
// goes high byte first as 00 0e.
constexpr quint16 kOpPoll = 0x2000;
constexpr quint16 kOpPollReply = 0x2100;
constexpr quint16 kProtocolVersion = 14;
constexpr int kPollSize = 14;
// ArtPollReply fields used here.
constexpr int kReplyIp = 10;
constexpr int kReplyNetSwitch = 18;
constexpr int kReplySubSwitch = 19;
constexpr int kReplyShortName = 26;
constexpr int kReplyShortNameSize = 18;
constexpr int kReplyLongName = 44;
constexpr int kReplyLongNameSize = 64;
constexpr int kReplyNumPorts = 172;
constexpr int kReplyPortTypes = 174;
constexpr int kReplySwOut = 190;
constexpr int kReplyMinSize = 207; // the oldest replies in use stop after the filler
constexpr int kMaxPorts = 4;
constexpr uchar kPortOutputs = 0x80; // port type: it outputs DMX from the network

// A fixed-size text field: up to its first zero byte.
QString fieldText(const QByteArray &d, int at, int size)
{
    // A text that fills its field has no zero byte, and the whole field is then used.
    const QByteArray raw = d.mid(at, size);
    const qsizetype end = raw.indexOf('\0');
    return QString::fromLatin1(end < 0 ? raw : raw.left(end)).trimmed();
}

} // namespace

namespace matrix {

QByteArray artPollPacket()
{
    QByteArray p(kPollSize, '\0');
    // Eight bytes: the seven letters and the terminating zero, which belongs to the packet's
    // identifier.
    std::memcpy(p.data(), "Art-Net", 8);
    p[8] = char(kOpPoll & 0xff);
    p[9] = char(kOpPoll >> 8);
    qToBigEndian(kProtocolVersion, p.data() + 10);
    p[12] = 0x02; // flags: reply when the node's state changes too
    return p;
}

bool parseArtPollReply(const QByteArray &d, ArtNode *node)
{
    // The size check comes first and covers every fixed offset read below, the highest being 190 +
    // 3 = 193. On failure *node is left untouched.
    if (d.size() < kReplyMinSize || !d.startsWith(QByteArray("Art-Net\0", 8)) ||
        (uchar(d[8]) | uchar(d[9]) << 8) != kOpPollReply)
        return false;
    node->address = QHostAddress(qFromBigEndian<quint32>(d.constData() + kReplyIp));
    node->shortName = fieldText(d, kReplyShortName, kReplyShortNameSize);
    node->longName = fieldText(d, kReplyLongName, kReplyLongNameSize);
    node->universes.clear();
    // The count comes from the network, so it is capped at the four slots that the port arrays
    // hold.
    const int ports = qMin<int>(qFromBigEndian<quint16>(d.constData() + kReplyNumPorts), kMaxPorts);
    const int net = uchar(d[kReplyNetSwitch]) & 0x7f;
    const int sub = uchar(d[kReplySubSwitch]) & 0x0f;
    for (int i = 0; i < ports; ++i) {
        // Net takes bits 8 to 14, sub 4 to 7 and the port's own switch 0 to 3: net 1, sub 2,
        // switch 3 gives 0x123, or 291. Ports that do not output are skipped, so positions in
        // universes are not port numbers.
        if (uchar(d[kReplyPortTypes + i]) & kPortOutputs)
            node->universes.append(net << 8 | sub << 4 | (uchar(d[kReplySwOut + i]) & 0x0f));
    }
    return true;
}

} // namespace matrix

ArtNetDiscovery::ArtNetDiscovery(QObject *parent) : QObject(parent), timer(new QTimer(this))
{
    timer->setInterval(3000);
    connect(timer, &QTimer::timeout, this, &ArtNetDiscovery::poll);
    clock.start();
}

bool ArtNetDiscovery::start(const QHostAddress &target, const QHostAddress &bindAddress, QString *error)
{
    // Lets a running discovery be started again with another target or interface; the old socket
    // has to release the port before the new one binds.
    stop();
    socket = new QUdpSocket(this);
    // Other Art-Net software on the machine may hold the port too; replies then reach every listener.
    if (!socket->bind(bindAddress.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : bindAddress, listenPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        if (error)
            *error = socket->errorString();
        delete socket;
        socket = nullptr;
        return false;
    }
    // Replies are connected and the target set before the first poll goes out. That poll is sent
    // directly because the timer first fires only after a full interval.
    connect(socket, &QUdpSocket::readyRead, this, &ArtNetDiscovery::readReplies);
    pollTarget = target;
    poll();
    timer->start();
    return true;
}

void ArtNetDiscovery::stop()
{
    timer->stop();
    delete socket;
    socket = nullptr;
}

bool ArtNetDiscovery::isRunning() const
{
    return socket != nullptr;
}

void ArtNetDiscovery::setPorts(quint16 listen, quint16 node)
{
    // The listen port is read when start() binds, so a change takes effect at the next start; the
    // node port applies from the next poll.
    listenPort = listen;
    nodePort = node;
}

void ArtNetDiscovery::setIntervals(int pollMs, int gone)
{
    timer->setInterval(pollMs);
    goneMs = gone;
}

void ArtNetDiscovery::poll()
{
    if (!socket)
        return;
    socket->writeDatagram(matrix::artPollPacket(), pollTarget, nodePort); // a lost poll is made up by the next
    bool changed = false;
    const qint64 now = clock.elapsed();
    for (ArtNode &node : list) {
        // Silence is judged only when a poll runs, so the mark can come late. With the default
        // intervals, a node last heard at 100 ms passes the poll at 9000 (8900 silent) and is
        // marked at 12000 (11900).
        const bool silent = now - node.lastSeenMs >= goneMs;
        if (silent != node.gone) {
            node.gone = silent;
            changed = true;
        }
    }
    if (changed)
        emit nodesChanged();
}

void ArtNetDiscovery::readReplies()
{
    bool changed = false;
    // Drains everything queued, since one readyRead may stand for several datagrams, and signals
    // once after the loop rather than per reply.
    while (socket && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        // A fresh node starts with gone false, so replacing the known entry below also brings a
        // node marked gone back.
        ArtNode node;
        if (!matrix::parseArtPollReply(datagram.data(), &node))
            continue;
        node.lastSeenMs = clock.elapsed();
        // A node that gives no address of its own is known by where its reply came from.
        if (node.address == QHostAddress(QHostAddress::AnyIPv4))
            node.address = datagram.senderAddress();
        auto known =
            std::find_if(list.begin(), list.end(), [&](const ArtNode &n) { return n.address == node.address; });
        if (known == list.end())
            list.append(node);
        else
            *known = node;
        changed = true;
    }
    if (changed)
        emit nodesChanged();
}
