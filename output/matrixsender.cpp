#include "output/matrixsender.h"

#include "i18n/i18n.h"
#include "output/matrixmapping.h"
#include "output/matrixpackets.h"
#include "output/udperrors.h"

#include <QStringList>
#include <QUdpSocket>
#include <QUuid>
#include <QVariant>

namespace {

// Four decimal parts for IPv4. QHostAddress alone would also take "192.168.1" (read as 192.168.0.1), a bare
// 32-bit number and octal or hex parts ("010" is 8): typos that would silently address some other device.
bool parseIPv4(const QString &text, QHostAddress *address)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    quint32 value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        const uint n = part.toUInt();
        if (n > 255)
            return false;
        value = value << 8 | n;
    }
    *address = QHostAddress(value);
    return true;
}

// A numeric address; host names are never resolved.
bool parseHost(const QString &text, QHostAddress *address)
{
    const QString host = text.trimmed();
    if (!host.contains(u':'))
        return parseIPv4(host, address);
    QHostAddress parsed;
    if (!parsed.setAddress(host))
        return false;
    // An IPv4-mapped IPv6 address names an IPv4 controller, which an IPv6-only socket cannot reach.
    bool mapped = false;
    const quint32 ipv4 = parsed.toIPv4Address(&mapped);
    *address = mapped ? QHostAddress(ipv4) : parsed;
    return true;
}

} // namespace

MatrixSender::MatrixSender(QObject *parent) : QObject(parent), cid(QUuid::createUuid().toRfc4122()) {}

bool MatrixSender::start(const MatrixConfig &newConfig, QString *error)
{
    QHostAddress parsed;
    if (!parseHost(newConfig.host, &parsed)) {
        if (error)
            *error = i18n::tr("Địa chỉ IP không hợp lệ: %1").arg(newConfig.host);
        return false;
    }

    // The new socket replaces the old one only once it is bound, so a failed start changes nothing.
    auto *fresh = new QUdpSocket(this);
    const bool ipv6 = parsed.protocol() == QAbstractSocket::IPv6Protocol;
    if (!fresh->bind(ipv6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0)) {
        if (error)
            *error = fresh->errorString();
        delete fresh;
        return false;
    }
    // A 256 × 256 frame leaves as about 250 kB of datagrams in one burst; a roomier send buffer keeps the
    // system from refusing its tail (it caps the request at its own limit).
    fresh->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, QVariant(1 << 20));
    ignorePortUnreachable(fresh->socketDescriptor());
    delete socket;
    socket = fresh;

    config = newConfig;
    address = parsed;
    active = true;
    return true;
}

void MatrixSender::stop()
{
    if (!active)
        return;
    const qsizetype leds = qsizetype(qMax(config.width, 0)) * qMax(config.height, 0);
    send(QByteArray(leds * 3, '\0')); // leave the LEDs dark, not frozen on the last picture
    active = false;
}

void MatrixSender::setWiringCheck(bool on)
{
    wiringCheck = on;
    dotCounter = 0;
}

void MatrixSender::sendFrame(const QImage &frame, const Project &project)
{
    if (!active || frame.isNull())
        return;
    // Edits made while sending reach the LEDs on the next frame; the address stays as start parsed it.
    config = project.matrix;
    const QByteArray buffer = wiringCheck ? matrix::wiringCheckBuffer(config, dotCounter++)
                                          : matrix::pack(matrix::sample(frame, project), config);
    send(buffer);
}

quint16 MatrixSender::destinationPort() const
{
    return portOverride.value_or(matrix::defaultPort(config.protocol));
}

void MatrixSender::send(const QByteArray &buffer)
{
    if (!socket)
        return;
    sequence = sequence == 255 ? 1 : sequence + 1;

    const QList<QByteArray> packets = matrix::framePackets(config, buffer, sequence, cid);
    const quint16 port = destinationPort();
    for (const QByteArray &p : packets) {
        // Never retried: an unreachable or refusing controller must not hold up the frame tick, and the next frame
        // supersedes this one anyway. Counted and the reason kept, for whoever shows the operator how it goes.
        if (socket->writeDatagram(p, address, port) == p.size()) {
            ++datagramCount;
        } else {
            ++droppedCount;
            sendError = socket->errorString();
        }
    }
    ++bufferCount;
}
