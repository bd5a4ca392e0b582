#pragma once

// Reads controller datagrams field by field the way a receiving node would, written from the protocol layouts
// and independent of the builders under test. Every fixed field is checked; a mismatch names the field.

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>

struct WirePacket
{
    int universe = -1; // Art-Net 15-bit port address or sACN universe; -1 for DDP
    int sequence = -1; // as carried on the wire
    qint64 offset = 0; // DDP data offset
    bool push = false; // DDP push flag
    QByteArray cid;    // sACN component identifier
    int syncAddress = 0; // sACN: the universe whose sync packet releases the data; 0 none
    int options = 0;     // sACN framing options (0x40 stream terminated)
    QByteArray data;   // DMX slots after the start code, or DDP data; Art-Net includes its pad byte
};

namespace wire {

inline int u8(const QByteArray &d, int at)
{
    return uchar(d.at(at));
}

inline int be16(const QByteArray &d, int at)
{
    return u8(d, at) << 8 | u8(d, at + 1);
}

inline qint64 be32(const QByteArray &d, int at)
{
    return qint64(be16(d, at)) << 16 | be16(d, at + 2);
}

inline bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

inline bool expect(QString *why, const char *field, qint64 got, qint64 want)
{
    if (got == want)
        return true;
    return fail(why, QStringLiteral("%1: got %2, expected %3").arg(QLatin1String(field)).arg(got).arg(want));
}

inline bool decodeArtNet(const QByteArray &d, WirePacket *p, QString *why = nullptr)
{
    if (d.size() < 18)
        return fail(why, QStringLiteral("Art-Net: short datagram of %1 bytes").arg(d.size()));
    if (d.left(8) != QByteArray("Art-Net\0", 8))
        return fail(why, QStringLiteral("Art-Net: bad id"));
    const int length = be16(d, 16);
    if (!(expect(why, "OpCode (little-endian)", u8(d, 8) | u8(d, 9) << 8, 0x5000) &&
          expect(why, "ProtVer", be16(d, 10), 14) && expect(why, "Physical", u8(d, 13), 0) &&
          expect(why, "Net top bit", u8(d, 15) & 0x80, 0) && expect(why, "even length", length % 2, 0) &&
          expect(why, "length field vs datagram", 18 + length, d.size())))
        return false;
    p->sequence = u8(d, 12);
    p->universe = u8(d, 15) << 8 | u8(d, 14);
    p->data = d.mid(18, length);
    return true;
}

inline bool decodeSacn(const QByteArray &d, WirePacket *p, QString *why = nullptr)
{
    if (d.size() < 126)
        return fail(why, QStringLiteral("sACN: short datagram of %1 bytes").arg(d.size()));
    const int n = int(d.size());
    const QByteArray name = QByteArray("KORVELLE Lumivane") + QByteArray(64 - 17, '\0');
    if (d.mid(4, 12) != QByteArray("ASC-E1.17\0\0\0", 12))
        return fail(why, QStringLiteral("sACN: bad ACN packet identifier"));
    if (d.mid(44, 64) != name)
        return fail(why, QStringLiteral("sACN: bad source name"));
    if (!(expect(why, "preamble", be16(d, 0), 0x0010) && expect(why, "postamble", be16(d, 2), 0) &&
          expect(why, "root flags+length", be16(d, 16), 0x7000 | (n - 16)) &&
          expect(why, "root vector", be32(d, 18), 4) &&
          expect(why, "framing flags+length", be16(d, 38), 0x7000 | (n - 38)) &&
          expect(why, "framing vector", be32(d, 40), 2) && expect(why, "priority", u8(d, 108), 100) &&
          expect(why, "options other than terminated", u8(d, 112) & ~0x40, 0) &&
          expect(why, "DMP flags+length", be16(d, 115), 0x7000 | (n - 115)) &&
          expect(why, "DMP vector", u8(d, 117), 2) && expect(why, "address type", u8(d, 118), 0xA1) &&
          expect(why, "first address", be16(d, 119), 0) && expect(why, "increment", be16(d, 121), 1) &&
          expect(why, "value count", be16(d, 123), n - 125) && expect(why, "start code", u8(d, 125), 0)))
        return false;
    p->cid = d.mid(22, 16);
    p->syncAddress = be16(d, 109);
    p->options = u8(d, 112);
    p->sequence = u8(d, 111);
    p->universe = be16(d, 113);
    p->data = d.mid(126);
    return true;
}

// ArtSync: id, OpCode 0x5200 little-endian, ProtVer 14, two zero aux bytes; nothing else.
inline bool decodeArtSync(const QByteArray &d, QString *why = nullptr)
{
    if (d.size() != 14)
        return fail(why, QStringLiteral("ArtSync: datagram of %1 bytes, expected 14").arg(d.size()));
    if (d.left(8) != QByteArray("Art-Net\0", 8))
        return fail(why, QStringLiteral("ArtSync: bad id"));
    return expect(why, "OpCode (little-endian)", u8(d, 8) | u8(d, 9) << 8, 0x5200) &&
           expect(why, "ProtVer", be16(d, 10), 14) && expect(why, "Aux1", u8(d, 12), 0) &&
           expect(why, "Aux2", u8(d, 13), 0);
}

// E1.31 synchronisation packet: 49 bytes, extended root vector, sync framing vector. universe is the sync
// universe, sequence its own counter.
inline bool decodeSacnSync(const QByteArray &d, WirePacket *p, QString *why = nullptr)
{
    if (d.size() != 49)
        return fail(why, QStringLiteral("sACN sync: datagram of %1 bytes, expected 49").arg(d.size()));
    if (d.mid(4, 12) != QByteArray("ASC-E1.17\0\0\0", 12))
        return fail(why, QStringLiteral("sACN sync: bad ACN packet identifier"));
    if (!(expect(why, "preamble", be16(d, 0), 0x0010) && expect(why, "postamble", be16(d, 2), 0) &&
          expect(why, "root flags+length", be16(d, 16), 0x7000 | 33) && expect(why, "root vector", be32(d, 18), 8) &&
          expect(why, "framing flags+length", be16(d, 38), 0x7000 | 11) &&
          expect(why, "framing vector", be32(d, 40), 1) && expect(why, "reserved", be16(d, 47), 0)))
        return false;
    p->cid = d.mid(22, 16);
    p->sequence = u8(d, 44);
    p->universe = be16(d, 45);
    return true;
}

// E1.31 universe discovery packet: extended root vector, discovery framing vector, a list layer of universes.
// page and lastPage come back in sequence and offset, the universes in order.
inline bool decodeSacnDiscovery(const QByteArray &d, WirePacket *p, QList<int> *universes, QString *why = nullptr)
{
    const int n = int(d.size());
    if (n < 120 || n % 2 != 0)
        return fail(why, QStringLiteral("sACN discovery: datagram of %1 bytes").arg(n));
    const QByteArray name = QByteArray("KORVELLE Lumivane") + QByteArray(64 - 17, '\0');
    if (d.mid(4, 12) != QByteArray("ASC-E1.17\0\0\0", 12) || d.mid(44, 64) != name)
        return fail(why, QStringLiteral("sACN discovery: bad identifier or source name"));
    if (!(expect(why, "preamble", be16(d, 0), 0x0010) &&
          expect(why, "root flags+length", be16(d, 16), 0x7000 | (n - 16)) &&
          expect(why, "root vector", be32(d, 18), 8) &&
          expect(why, "framing flags+length", be16(d, 38), 0x7000 | (n - 38)) &&
          expect(why, "framing vector", be32(d, 40), 2) && expect(why, "reserved", be32(d, 108), 0) &&
          expect(why, "list flags+length", be16(d, 112), 0x7000 | (n - 112)) &&
          expect(why, "list vector", be32(d, 114), 1) && expect(why, "page within last", u8(d, 118) <= u8(d, 119), 1)))
        return false;
    p->cid = d.mid(22, 16);
    p->sequence = u8(d, 118);
    p->offset = u8(d, 119);
    universes->clear();
    for (int at = 120; at < n; at += 2)
        universes->append(be16(d, at));
    return true;
}

inline bool decodeDdp(const QByteArray &d, WirePacket *p, QString *why = nullptr)
{
    if (d.size() < 10)
        return fail(why, QStringLiteral("DDP: short datagram of %1 bytes").arg(d.size()));
    if (!(expect(why, "version bits", u8(d, 0) & 0xC0, 0x40) &&
          expect(why, "flags other than push", u8(d, 0) & 0x3E, 0) &&
          expect(why, "sequence high nibble", u8(d, 1) & 0xF0, 0) && expect(why, "data type", u8(d, 2), 1) &&
          expect(why, "destination", u8(d, 3), 1) && expect(why, "length field", be16(d, 8), d.size() - 10)))
        return false;
    p->push = u8(d, 0) & 0x01;
    p->sequence = u8(d, 1);
    p->offset = be32(d, 4);
    p->data = d.mid(10);
    return true;
}

// Decodes with the decoder for protocol (0 Art-Net, 1 sACN, anything else DDP).
inline bool decode(int protocol, const QByteArray &d, WirePacket *p, QString *why = nullptr)
{
    return protocol == 0 ? decodeArtNet(d, p, why) : protocol == 1 ? decodeSacn(d, p, why) : decodeDdp(d, p, why);
}

// An LED buffer of size bytes rebuilt as a controller would: DMX universes numbered from firstUniverse, each
// holding 170 LEDs (510 slots; Art-Net's pad byte beyond is ignored), or DDP data at its offset.
inline QByteArray reassemble(int protocol, const QList<WirePacket> &packets, int firstUniverse, qsizetype size)
{
    QByteArray out(size, '\0');
    for (const WirePacket &p : packets) {
        const qint64 at = protocol == 2 ? p.offset : qint64(p.universe - firstUniverse) * 510;
        const qint64 count = std::min<qint64>(p.data.size(), size - at);
        if (at < 0 || count < 0)
            continue;
        std::copy_n(p.data.constData(), count, out.data() + at);
    }
    return out;
}

} // namespace wire
