#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

class QUdpSocket;

// Sends the program frame to an LED pixel controller over Art-Net, sACN or DDP, one set of UDP datagrams per
// frame to one numeric address. Nothing is received. GUI thread only; never blocks and never reports send
// errors (a lost datagram is simply not repeated).
class MatrixSender : public QObject
{
    Q_OBJECT
public:
    explicit MatrixSender(QObject *parent = nullptr);

    // --- Sending on and off
    // Parses config.host (surrounding spaces ignored) as a numeric IPv4 or IPv6 address, takes over every
    // setting and binds a fresh socket, then sending is on. Also used to restart while sending. On failure
    // fills error (when given) and leaves the sender exactly as it was.
    bool start(const MatrixConfig &config, QString *error = nullptr);
    // While sending: sends one all-dark buffer, then switches sending off. Otherwise does nothing.
    void stop();
    // The wiring-check pattern replaces the picture while on; switching either way restarts its dot at LED 0.
    void setWiringCheck(bool on);

    // --- Per frame
    // The frame tick's entry, also usable from a headless loop: takes the project's matrix settings (the
    // destination address stays the one start parsed), maps frame, any size, to the LEDs and sends it.
    // Does nothing while sending is off or for a null frame.
    void sendFrame(const QImage &frame, const Project &project);
    // Sends one LED buffer (width · height · 3 bytes) as the configured protocol's datagrams, all under the
    // next sequence number (1 … 255, never 0). Does nothing before the first successful start.
    void send(const QByteArray &buffer);

    // --- State
    bool isActive() const { return active; }
    bool isWiringCheck() const { return wiringCheck; }
    // Frames sent in wiring-check mode since it was last switched.
    int currentDotCounter() const { return dotCounter; }
    // Sequence number of the last buffer sent; 0 before the first.
    quint8 currentSequence() const { return sequence; }
    // The settings in force: those of the last start, refreshed by every sendFrame.
    const MatrixConfig &currentConfig() const { return config; }
    // Destination parsed by the last successful start; null before.
    QHostAddress destination() const { return address; }
    // sACN component identifier: 16 bytes, random for each sender.
    QByteArray componentId() const { return cid; }

    // --- Counters for headless runs (never reset)
    qint64 buffersSent() const { return bufferCount; }       // calls of send that reached the socket
    qint64 datagramsSent() const { return datagramCount; }   // datagrams the system accepted
    qint64 datagramsDropped() const { return droppedCount; } // datagrams that failed to go out

    // Why the last datagram that failed did not go out (the socket's own words); empty while none has failed.
    QString lastSendError() const { return sendError; }
    // The UDP port datagrams go to: the override when set, else the protocol's own port.
    quint16 destinationPort() const;

    // Points the sender at another port (a loopback receiver in tests, a controller listening elsewhere); no value
    // returns to the protocol's own port, which is all the application uses.
    void setPortOverride(std::optional<quint16> port) { portOverride = port; }

private:
    MatrixConfig config;
    bool active = false;
    bool wiringCheck = false;
    int dotCounter = 0;

    QUdpSocket *socket = nullptr;
    QHostAddress address;
    quint8 sequence = 0;
    QByteArray cid;
    std::optional<quint16> portOverride;
    QString sendError;

    qint64 bufferCount = 0;
    qint64 datagramCount = 0;
    qint64 droppedCount = 0;
};
