#include "output/matrixsender.h"

#include "output/controllercheck.h"
#include "output/matrixmapping.h"
#include "output/matrixpackets.h"
#include "output/udperrors.h"

#include <QNetworkInterface>
#include <QUdpSocket>
#include <QUuid>
#include <QVariant>

namespace {

// The stop of an sACN stream: the standard asks for three packets with the terminated bit.
constexpr int kTerminateRepeats = 3;
constexpr qint64 kAnnounceMs = 10000; // the standard's interval for universe discovery

quint8 nextSequence(quint8 s)
{
    return s == 255 ? 1 : s + 1; // 1 … 255, never 0
}

// A socket of the address family, bound to the chosen interface's address (the system's choice when none), with a
// send buffer roomy enough for a large show's burst of datagrams. Null with error filled when binding fails.
QUdpSocket *openSocket(QAbstractSocket::NetworkLayerProtocol family, const QHostAddress &interfaceAddress,
                       QObject *parent, QString *error)
{
    auto *socket = new QUdpSocket(parent);
    const bool ownInterface = !interfaceAddress.isNull() && interfaceAddress.protocol() == family;
    const QHostAddress bindTo = ownInterface                              ? interfaceAddress
                                : family == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                          : QHostAddress(QHostAddress::AnyIPv4);
    if (!socket->bind(bindTo, 0)) {
        if (error)
            *error = socket->errorString();
        delete socket;
        return nullptr;
    }
    // The system caps the request at its own limit.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, QVariant(4 << 20));
    ignorePortUnreachable(socket->socketDescriptor());
    if (ownInterface) {
        // Multicast leaves by the chosen interface, not by the system's default route.
        for (const QNetworkInterface &itf : QNetworkInterface::allInterfaces()) {
            for (const QNetworkAddressEntry &entry : itf.addressEntries()) {
                if (entry.ip() == interfaceAddress)
                    socket->setMulticastInterface(itf);
            }
        }
    }
    return socket;
}

} // namespace

MatrixSender::MatrixSender(QObject *parent) : QObject(parent), ownCid(QUuid::createUuid().toRfc4122())
{
    cid = ownCid;
}

bool MatrixSender::start(const Project &project, QString *error)
{
    const QList<matrix::ControllerProblem> problems = matrix::checkControllers(project);
    if (!problems.isEmpty()) {
        if (error)
            *error = matrix::problemsText(project, problems);
        return false;
    }

    QList<Output> fresh;
    bool needs4 = false, needs6 = false;
    for (int i = 0; i < project.controllers.size(); ++i) {
        const MatrixConfig &c = project.controllers.at(i);
        if (!c.enabled)
            continue;
        Output o;
        o.controller = i;
        o.config = c;
        matrix::parseHost(c.host, &o.address); // checked above
        o.port = c.port > 0 ? quint16(c.port) : matrix::defaultPort(c.protocol);
        o.multicast = c.protocol == MatrixProtocol::Sacn && matrix::isMulticast(o.address);
        // A restart carries each controller's sequence on, so receivers see no jump back.
        for (const Output &before : std::as_const(outputs)) {
            if (before.controller == i)
                o.sequence = before.sequence;
        }
        (o.address.protocol() == QAbstractSocket::IPv6Protocol ? needs6 : needs4) = true;
        fresh.append(o);
    }

    // The new sockets replace the old ones only once bound, so a failed start changes nothing.
    QHostAddress itf;
    if (!project.interfaceAddress.isEmpty())
        matrix::parseHost(project.interfaceAddress, &itf);
    QUdpSocket *fresh4 = needs4 ? openSocket(QAbstractSocket::IPv4Protocol, itf, this, error) : nullptr;
    QUdpSocket *fresh6 =
        needs6 && (!needs4 || fresh4) ? openSocket(QAbstractSocket::IPv6Protocol, itf, this, error) : nullptr;
    if ((needs4 && !fresh4) || (needs6 && !fresh6)) {
        delete fresh4;
        delete fresh6;
        return false;
    }
    delete socket4;
    delete socket6;
    socket4 = fresh4;
    socket6 = fresh6;

    outputs = fresh;
    syncUniverse = project.syncUniverse;
    const QUuid showCid(project.cid);
    cid = showCid.isNull() ? ownCid : showCid.toRfc4122();
    sinceAnnounced.invalidate();
    active = true;
    return true;
}

void MatrixSender::stop()
{
    if (!active)
        return;
    // Leave the LEDs dark, not frozen on the last picture.
    QList<QByteArray> dark;
    for (const Output &o : std::as_const(outputs))
        dark.append(QByteArray(qsizetype(qMax(o.config.width, 0)) * qMax(o.config.height, 0) * 3, '\0'));
    transmit(dark, 0);
    for (int round = 0; round < kTerminateRepeats; ++round) {
        for (int k = 0; k < outputs.size(); ++k) {
            Output &o = outputs[k];
            if (o.config.protocol != MatrixProtocol::Sacn)
                continue;
            o.sequence = nextSequence(o.sequence);
            const QList<QByteArray> packets =
                matrix::sacnPackets(dark.at(k), o.config.universe, o.sequence, cid, o.config.sync ? syncUniverse : 0,
                                    matrix::kSacnStreamTerminated);
            const int first = matrix::firstUniverseSent(MatrixProtocol::Sacn, o.config.universe);
            for (int p = 0; p < packets.size(); ++p)
                write(&o, packets.at(p), o.multicast ? QHostAddress(matrix::sacnMulticastGroup(first + p)) : o.address,
                      o.port);
        }
    }
    active = false;
}

void MatrixSender::setWiringCheck(bool on, int controller)
{
    wiringCheck = on;
    wiringController = controller;
    dotCounter = 0;
}

QImage MatrixSender::sampledGrid(int controller) const
{
    for (const Output &o : outputs) {
        if (o.controller == controller)
            return o.grid;
    }
    return QImage();
}

void MatrixSender::followMapping(Output &output, const Project &project)
{
    if (output.controller >= project.controllers.size())
        return;
    const MatrixConfig &live = project.controllers.at(output.controller);
    MatrixConfig &c = output.config;
    c.corner = live.corner;
    c.vertical = live.vertical;
    c.serpentine = live.serpentine;
    c.order = live.order;
    c.brightness = live.brightness;
    c.gamma = live.gamma;
    c.zone = live.zone;
    c.name = live.name;
    // A rectangle changed while sending is taken only while it stays inside the frame, as start checked.
    if (!live.rect || QRect(0, 0, project.width, project.height).contains(*live.rect))
        c.rect = live.rect;
}

void MatrixSender::sendFrame(const QImage &frame, const Project &project)
{
    if (!active || frame.isNull())
        return;
    struct Sampled
    {
        QRect area;
        QSize grid;
        QImage image;
    };
    QList<Sampled> sampled; // one sampling per distinct area and grid in this frame
    QList<QByteArray> buffers;
    buffers.reserve(outputs.size());
    for (Output &o : outputs) {
        followMapping(o, project);
        if (wiringCheck && (wiringController < 0 || wiringController == o.controller)) {
            o.grid = QImage(); // the preview shows the picture, sampled for itself
            buffers.append(matrix::wiringCheckBuffer(o.config, dotCounter));
            continue;
        }
        const QRect area = matrix::sourceArea(frame.size(), project, o.config);
        const QSize grid(o.config.width, o.config.height);
        const Sampled *found = nullptr;
        for (const Sampled &s : std::as_const(sampled)) {
            if (s.area == area && s.grid == grid)
                found = &s;
        }
        if (!found) {
            sampled.append({area, grid, matrix::sampleArea(frame, area, grid.width(), grid.height())});
            found = &sampled.last();
        }
        o.grid = found->image;
        buffers.append(matrix::pack(o.grid, o.config));
    }
    if (wiringCheck)
        ++dotCounter;
    transmit(buffers, 0);
}

void MatrixSender::sendBuffers(const QList<QByteArray> &buffers)
{
    if (!active)
        return;
    transmit(buffers, 0);
}

QUdpSocket *MatrixSender::socketFor(const QHostAddress &address) const
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? socket6 : socket4;
}

bool MatrixSender::write(Output *output, const QByteArray &datagram, const QHostAddress &to, quint16 port)
{
    QUdpSocket *socket = socketFor(to);
    // Never retried: an unreachable or refusing controller must not hold up the frame tick, and the next frame
    // supersedes this one anyway. Counted and the reason kept, for whoever shows the operator how it goes.
    if (socket && socket->writeDatagram(datagram, to, portOverride.value_or(port)) == datagram.size()) {
        ++datagramCount;
        if (output)
            ++output->counters.packets;
        return true;
    }
    ++droppedCount;
    if (output)
        ++output->counters.failed;
    sendError = socket ? socket->errorString() : QString();
    return false;
}

void MatrixSender::announceUniverses()
{
    QList<int> universes;
    for (const Output &o : std::as_const(outputs)) {
        if (o.config.protocol != MatrixProtocol::Sacn)
            continue;
        const matrix::UniverseSpan span = matrix::universeSpan(o.config);
        for (int u = span.first; u <= span.last; ++u)
            universes.append(u);
    }
    sinceAnnounced.start();
    const QHostAddress group(matrix::sacnMulticastGroup(matrix::kSacnDiscoveryUniverse));
    for (const QByteArray &packet : matrix::sacnDiscoveryPackets(universes, cid))
        write(nullptr, packet, group, matrix::defaultPort(MatrixProtocol::Sacn));
}

void MatrixSender::transmit(const QList<QByteArray> &buffers, quint8 options)
{
    // Every controller's data first, so nodes waiting for a sync have the whole frame when it comes.
    bool artSync = false, sacnSync = false;
    for (int k = 0; k < outputs.size() && k < buffers.size(); ++k) {
        Output &o = outputs[k];
        o.sequence = nextSequence(o.sequence);
        const bool synced = o.config.sync && o.config.protocol != MatrixProtocol::Ddp;
        const QList<QByteArray> packets =
            matrix::framePackets(o.config, buffers.at(k), o.sequence, cid, synced ? syncUniverse : 0, options);
        const int first = matrix::firstUniverseSent(o.config.protocol, o.config.universe);
        for (int p = 0; p < packets.size(); ++p) {
            const QHostAddress to = o.multicast ? QHostAddress(matrix::sacnMulticastGroup(first + p)) : o.address;
            write(&o, packets.at(p), to, o.port);
        }
        ++o.counters.frames;
        artSync = artSync || (synced && o.config.protocol == MatrixProtocol::ArtNet);
        sacnSync = sacnSync || (synced && o.config.protocol == MatrixProtocol::Sacn);
    }
    ++bufferCount;
    if (universeDiscovery && (!sinceAnnounced.isValid() || sinceAnnounced.hasExpired(kAnnounceMs)))
        announceUniverses();

    // One sync to each distinct destination: the controllers' own addresses (a broadcast address among them is
    // one destination like any other), and for multicast sACN the sync universe's group.
    QList<QPair<QHostAddress, quint16>> synced;
    const auto once = [&synced](const QHostAddress &to, quint16 port) {
        const QPair<QHostAddress, quint16> key(to, port);
        if (synced.contains(key))
            return false;
        synced.append(key);
        return true;
    };
    if (artSync) {
        const QByteArray packet = matrix::artSyncPacket();
        for (const Output &o : std::as_const(outputs)) {
            if (o.config.sync && o.config.protocol == MatrixProtocol::ArtNet && once(o.address, o.port))
                write(nullptr, packet, o.address, o.port);
        }
    }
    if (sacnSync) {
        syncSequence = nextSequence(syncSequence);
        const QByteArray packet = matrix::sacnSyncPacket(syncUniverse, syncSequence, cid);
        for (const Output &o : std::as_const(outputs)) {
            if (!o.config.sync || o.config.protocol != MatrixProtocol::Sacn)
                continue;
            const QHostAddress to = o.multicast ? QHostAddress(matrix::sacnMulticastGroup(syncUniverse)) : o.address;
            if (once(to, o.port))
                write(nullptr, packet, to, o.port);
        }
    }
}
