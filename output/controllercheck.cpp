/*
 * Parses controller addresses and finds what makes a show's controllers unfit to send.
 * checkControllers walks the enabled controllers once: it tests each one by itself, then against
 * the earlier ones it has kept, so a clash is reported once, on the later of the two. Problems
 * carry a list index or -1, which problemsText turns into lines with names. Nothing is kept
 * between calls, but interfaceExists depends on the machine's network at that moment.
 */
#include "output/controllercheck.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "output/matrixpackets.h"

#include <QNetworkInterface>
#include <QStringList>

namespace matrix {

namespace {

// Four decimal parts for IPv4. QHostAddress alone would also take "192.168.1" (read as 192.168.0.1), a bare
// 32-bit number and octal or hex parts ("010" is 8): typos that would silently address some other device.
bool parseIPv4(const QString &text, QHostAddress *address)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    // The caller's address is written only after all four parts pass, so a failed parse leaves it
    // untouched.
    quint32 value = 0;
    for (const QString &part : parts) {
        // At most three digits means at most 999, so toUInt below cannot overflow.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        // Read as decimal, so a leading zero changes nothing: "010" is 10 here.
        const uint n = part.toUInt();
        if (n > 255)
            return false;
        // The first part ends in the highest byte: parts 1, 2, 3, 4 give 0x01020304.
        value = value << 8 | n;
    }
    *address = QHostAddress(value);
    return true;
}

int lastUniverse(MatrixProtocol protocol)
{
    return protocol == MatrixProtocol::Sacn ? limits::kSacnUniverseMax : limits::kUniverseMax;
}

bool sendsUniverses(MatrixProtocol protocol)
{
    return protocol == MatrixProtocol::ArtNet || protocol == MatrixProtocol::Sacn;
}

} // namespace

bool parseHost(const QString &text, QHostAddress *address)
{
    const QString host = text.trimmed();
    // The colon picks the parser. A host with a port suffix also lands in the IPv6 branch and
    // fails there.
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

bool interfaceExists(const QString &address)
{
    QHostAddress parsed;
    // Compares parsed addresses rather than text, so two spellings of one IPv6 address match.
    return parseHost(address, &parsed) && QNetworkInterface::allAddresses().contains(parsed);
}

QString controllerName(const Project &project, int index)
{
    const QString own =
        index >= 0 && index < project.controllers.size() ? project.controllers.at(index).name.trimmed() : QString();
    return own.isEmpty() ? i18n::tr("Bộ điều khiển %1").arg(index + 1) : own;
}

bool isMulticast(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol && address.isMulticast();
}

UniverseSpan universeSpan(const MatrixConfig &config)
{
    if (!sendsUniverses(config.protocol))
        return {};
    // Widened to 64 bits before multiplying; a negative side counts as 0.
    const qint64 count = universeCount(qint64(qMax(config.width, 0)) * qMax(config.height, 0));
    const int first = firstUniverseSent(config.protocol, config.universe);
    // Both ends are included: 3 universes from 1 give 1 to 3.
    return {first, int(first + count - 1)};
}

QList<ControllerProblem> checkControllers(const Project &project)
{
    QList<ControllerProblem> problems;
    struct Seen
    {
        int index;
        QHostAddress address;
        quint16 port;
    };
    QList<Seen> seen;
    bool anyEnabled = false;
    for (int i = 0; i < project.controllers.size(); ++i) {
        const MatrixConfig &c = project.controllers.at(i);
        if (!c.enabled)
            continue;
        anyEnabled = true;
        const auto problem = [&](const QString &text) { problems.append({i, text}); };

        QHostAddress address;
        // A bad host does not end the checks of this controller; only the comparison with others,
        // which needs an address, is skipped.
        const bool addressed = parseHost(c.host, &address);
        if (!addressed)
            problem(i18n::tr("Địa chỉ IP không hợp lệ: %1").arg(c.host));

        if (c.rect && !QRect(0, 0, project.width, project.height).contains(*c.rect))
            problem(i18n::tr("Vùng lấy hình %1, %2, %3 × %4 nằm ngoài khung hình %5 × %6")
                        .arg(c.rect->x())
                        .arg(c.rect->y())
                        .arg(c.rect->width())
                        .arg(c.rect->height())
                        .arg(project.width)
                        .arg(project.height));

        const UniverseSpan span = universeSpan(c);
        // A protocol without universes has last = -1 and so passes.
        if (span.last > lastUniverse(c.protocol))
            problem(i18n::tr("Lưới %1 × %2 cần universe %3–%4, quá universe cuối %5 của giao thức")
                        .arg(c.width)
                        .arg(c.height)
                        .arg(span.first)
                        .arg(span.last)
                        .arg(lastUniverse(c.protocol)));

        if (c.sync && c.protocol == MatrixProtocol::Sacn && project.syncUniverse <= 0)
            problem(i18n::tr("Đồng bộ sACN cần một universe đồng bộ"));

        if (!addressed)
            continue;
        // Port 0 is resolved first, so 0 and the protocol's own port typed out compare as equal.
        const quint16 port = c.port > 0 ? quint16(c.port) : defaultPort(c.protocol);
        // Multicast sACN goes to each universe's own group, whatever group the host names.
        const bool grouped = c.protocol == MatrixProtocol::Sacn && isMulticast(address);
        for (const Seen &s : std::as_const(seen)) {
            const MatrixConfig &o = project.controllers.at(s.index);
            const bool otherGrouped = o.protocol == MatrixProtocol::Sacn && isMulticast(s.address);
            // Two multicast sACN controllers on one port share a destination even when their hosts
            // differ; a multicast and a unicast one never do.
            const bool sameDestination =
                s.port == port && (grouped && otherGrouped ? true : !grouped && !otherGrouped && s.address == address);
            if (!sameDestination)
                continue;
            // Without universes on both sides nothing can tell the two streams apart, so sharing
            // the destination is already a problem.
            if (!sendsUniverses(c.protocol) || !sendsUniverses(o.protocol)) {
                problem(i18n::tr("Cùng địa chỉ %1 cổng %2 với %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(controllerName(project, s.index)));
                continue;
            }
            const UniverseSpan other = universeSpan(o);
            // The overlap of two inclusive ranges: 0–3 and 2–5 give 2–3, and the message names
            // only 2, the first shared one.
            const int from = qMax(span.first, other.first), to = qMin(span.last, other.last);
            if (from <= to)
                problem(i18n::tr("Universe %1 đã được %2 gửi tới cùng địa chỉ %3")
                            .arg(from)
                            .arg(controllerName(project, s.index), address.toString()));
        }
        // Added after the comparison, so a controller is never compared with itself.
        seen.append({i, address, port});
    }
    if (!project.interfaceAddress.isEmpty() && !interfaceExists(project.interfaceAddress))
        problems.append({-1, i18n::tr("Không có giao diện mạng %1 trên máy này").arg(project.interfaceAddress)});
    if (!anyEnabled)
        problems.append({-1, i18n::tr("Không có bộ điều khiển nào được bật")});
    return problems;
}

QString problemsText(const Project &project, const QList<ControllerProblem> &problems)
{
    QStringList lines;
    for (const ControllerProblem &p : problems)
        lines.append(p.controller < 0 ? p.text
                                      : QStringLiteral("%1: %2").arg(controllerName(project, p.controller), p.text));
    return lines.join(u'\n');
}

} // namespace matrix
