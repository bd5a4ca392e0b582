#pragma once

#include "model/project.h"
#include "output/matrixthroughput.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QUdpSocket;

// Sends the program frame to a show's LED pixel controllers over Art-Net, sACN or DDP: each tick one set of UDP
// datagrams per enabled controller, then the frame's sync packets. Nothing is received. GUI thread only; never
// blocks and never retries (a datagram that does not go out is counted, and the next frame supersedes it).
class MatrixSender : public QObject
{
    Q_OBJECT
public:
    explicit MatrixSender(QObject *parent = nullptr);

    // --- Sending on and off
    // Checks the show's controller list (matrix::checkControllers), takes over every enabled controller with its
    // address and binds fresh sockets, then sending is on. Also used to restart while sending. On failure fills
    // error (when given) with every problem, one a line, and leaves the sender exactly as it was.
    bool start(const Project &project, QString *error = nullptr);
    // While sending: sends one all-dark frame (with its sync), ends each sACN stream with three stream-terminated
    // packets per universe, then switches sending off. Otherwise does nothing.
    void stop();
    // The wiring-check pattern replaces the picture while on, on the controller at that place of the project's
    // list or on every one (-1); switching either way restarts its dot at LED 0.
    void setWiringCheck(bool on, int controller = -1);

    // --- Per frame
    // The frame tick's entry, also usable from a headless loop: maps frame, any size, to every controller (each
    // distinct area sampled once) and sends the frame. Mapping settings (corner, direction, serpentine, order,
    // brightness, gamma, source) follow the project at the same place in its list; what start checked (protocol,
    // address, port, grid, universes, sync) stays as started. Does nothing while off or for a null frame.
    void sendFrame(const QImage &frame, const Project &project);
    // Sends one LED buffer per started controller, in their order, as one frame: every controller's data, then
    // the sync packets. A buffer missing from the list sends nothing for its controller.
    void sendBuffers(const QList<QByteArray> &buffers);

    // Lists the sACN universes sent in a universe discovery packet to the discovery group every 10 s while sending
    // sACN. Off until switched on: the application does, a headless run or a test on loopback does not.
    void setUniverseDiscovery(bool on) { universeDiscovery = on; }

    // --- State
    bool isActive() const { return active; }
    bool isWiringCheck() const { return wiringCheck; }
    int currentDotCounter() const { return dotCounter; }
    // The controllers sending, in list order (disabled ones left out).
    int outputCount() const { return int(outputs.size()); }
    // Place in the project's list of output k.
    int outputController(int k) const { return outputs.at(k).controller; }
    // Output k's settings in force, its parsed address and its UDP port.
    const MatrixConfig &outputConfig(int k) const { return outputs.at(k).config; }
    QHostAddress destination(int k = 0) const { return k < outputs.size() ? outputs.at(k).address : QHostAddress(); }
    quint16 destinationPort(int k = 0) const
    {
        return k < outputs.size() ? portOverride.value_or(outputs.at(k).port) : 0;
    }
    // Sequence number of output k's last frame; 0 before the first.
    quint8 currentSequence(int k = 0) const { return k < outputs.size() ? outputs.at(k).sequence : 0; }
    // What output k sent since it started.
    MatrixCounters outputCounters(int k) const { return outputs.at(k).counters; }
    // The grid last sampled for the controller at this place of the project's list; null when none.
    QImage sampledGrid(int controller) const;
    // sACN component identifier: 16 bytes, the show's cid when it holds a UUID, else random for this sender.
    QByteArray componentId() const { return cid; }

    // --- Counters for headless runs (never reset)
    qint64 buffersSent() const { return bufferCount; }       // frames handed to the sockets
    qint64 datagramsSent() const { return datagramCount; }   // datagrams the system accepted
    qint64 datagramsDropped() const { return droppedCount; } // datagrams that failed to go out
    // Why the last datagram that failed did not go out (the socket's own words); empty while none has failed.
    QString lastSendError() const { return sendError; }

    // Points every controller at another port (a controller listening elsewhere, a command's --port); no value
    // returns to each controller's own port.
    void setPortOverride(std::optional<quint16> port) { portOverride = port; }

private:
    struct Output
    {
        int controller = 0;
        MatrixConfig config;
        QHostAddress address;
        quint16 port = 0;
        bool multicast = false; // sACN to each universe's group
        quint8 sequence = 0;
        QImage grid;
        MatrixCounters counters;
    };

    // Takes the live mapping settings of the controller at the same place in the project's list.
    static void followMapping(Output &output, const Project &project);
    void transmit(const QList<QByteArray> &buffers, quint8 options);
    bool write(Output *output, const QByteArray &datagram, const QHostAddress &to, quint16 port);
    QUdpSocket *socketFor(const QHostAddress &address) const;
    void announceUniverses();

    QList<Output> outputs;
    int syncUniverse = 0;
    quint8 syncSequence = 0;
    bool active = false;
    bool wiringCheck = false;
    int dotCounter = 0;
    int wiringController = -1;
    bool universeDiscovery = false;
    QElapsedTimer sinceAnnounced; // invalid until the first announcement of this start

    QUdpSocket *socket4 = nullptr;
    QUdpSocket *socket6 = nullptr;
    QByteArray cid;
    QByteArray ownCid; // random, for a show without a cid
    QString sendError;
    std::optional<quint16> portOverride;

    qint64 bufferCount = 0;
    qint64 datagramCount = 0;
    qint64 droppedCount = 0;
};
