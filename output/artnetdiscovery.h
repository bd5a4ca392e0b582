#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;
class QUdpSocket;

// An Art-Net node that answered a poll.
struct ArtNode
{
    QHostAddress address; // the address the node gives for itself
    QString shortName;
    QString longName;
    QList<int> universes;  // 15-bit port addresses of its output ports, in port order
    qint64 lastSeenMs = 0; // on the discovery's own clock
    bool gone = false;     // no answer for the gone interval
};

namespace matrix {
// The ArtPoll packet: a node answers with an ArtPollReply.
QByteArray artPollPacket();
// Reads an ArtPollReply; false for anything else (another packet, too short).
bool parseArtPollReply(const QByteArray &datagram, ArtNode *node);
} // namespace matrix

// Polls for Art-Net nodes while it runs and keeps the list of those that answered: every poll interval an ArtPoll
// to the target address (the broadcast address of the chosen interface, or one node's address), replies collected
// on the listen port, nodes silent for the gone interval marked gone. GUI thread; nothing blocks.
class ArtNetDiscovery : public QObject
{
    Q_OBJECT
public:
    explicit ArtNetDiscovery(QObject *parent = nullptr);

    // Binds the listening socket (to bindAddress, any address when null) and polls target at once and then every
    // poll interval. False with the socket's words in error when the port cannot be bound.
    bool start(const QHostAddress &target, const QHostAddress &bindAddress = QHostAddress(), QString *error = nullptr);
    void stop();
    bool isRunning() const;

    // Ports: where replies arrive (6454) and where polls go (6454); a test's fake node uses others.
    void setPorts(quint16 listen, quint16 node);
    // Intervals in ms: between polls (3000) and of silence before a node is gone (10000).
    void setIntervals(int pollMs, int goneMs);

    const QList<ArtNode> &nodes() const { return list; }

signals:
    void nodesChanged();

private:
    void poll();
    void readReplies();

    QUdpSocket *socket = nullptr;
    QTimer *timer = nullptr;
    QElapsedTimer clock;
    QHostAddress pollTarget;
    quint16 listenPort = 6454;
    quint16 nodePort = 6454;
    int goneMs = 10000;
    QList<ArtNode> list;
};
