/*
 * Cuts an LED byte buffer into datagrams for Art-Net, sACN (E1.31) or DDP and builds the packets
 * that accompany the sACN and Art-Net streams. framePackets picks a data builder by the configured
 * protocol; the builder walks the buffer in fixed steps, fills a zeroed packet by offset constants
 * and copies the piece in behind the header. Nothing is kept between calls: sequence numbers, the
 * component identifier and the sync universe come from the caller, who must advance the sequences.
 * Sync and universe discovery packets come from their own functions, not from framePackets.
 */
#include "output/matrixpackets.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace matrix {

namespace {

// A DMX universe carries 512 slots, but only whole RGB LEDs are sent: 170 · 3 = 510.
constexpr int kDmxPiece = 510;
// A multiple of 3, so no LED is split between two datagrams. With the 10-byte header and 28 bytes
// of IPv4 and UDP headers a full piece takes 1478 of Ethernet's 1500 bytes.
constexpr int kDdpPiece = 1440; // 480 LEDs, fits a standard Ethernet frame

// ArtDmx layout.
constexpr int kArtIdSize = 8; // "Art-Net" and its terminating zero
// The offsets below count from the start of the datagram, and the builders write through them
// without a range check, so a packet must be allocated at its full size first.
constexpr int kArtOpCode = 8;
constexpr int kArtVersion = 10;
constexpr int kArtSequence = 12;
constexpr int kArtPhysical = 13;
constexpr int kArtSubUni = 14;
constexpr int kArtNet = 15;
constexpr int kArtLength = 16;
constexpr int kArtDmxHeader = 18;
constexpr quint16 kArtOpDmx = 0x5000;
constexpr quint16 kArtOpSync = 0x5200;
constexpr int kArtSyncSize = 14; // id, OpCode, version, two zero aux bytes
constexpr quint16 kArtProtocolVersion = 14;

// E1.31 data packet layout: root layer, framing layer, DMP layer.
constexpr int kSacnPreamble = 0;
constexpr int kSacnPostamble = 2;
constexpr int kSacnPacketId = 4;
constexpr int kSacnRootFlagsLength = 16;
constexpr int kSacnRootVector = 18;
constexpr int kSacnCid = 22;
constexpr int kSacnCidSize = 16;
constexpr int kSacnFramingFlagsLength = 38;
constexpr int kSacnFramingVector = 40;
constexpr int kSacnSourceName = 44;
constexpr int kSacnSourceNameSize = 64;
constexpr int kSacnPriority = 108;
constexpr int kSacnSyncAddress = 109;
constexpr int kSacnSequence = 111;
constexpr int kSacnOptions = 112;
constexpr int kSacnUniverse = 113;
constexpr int kSacnDmpFlagsLength = 115;
constexpr int kSacnDmpVector = 117;
constexpr int kSacnAddressType = 118;
constexpr int kSacnFirstAddress = 119;
constexpr int kSacnAddressIncrement = 121;
constexpr int kSacnValueCount = 123;
constexpr int kSacnStartCode = 125;
constexpr int kSacnHeader = 126;
// Occupies the top four bits of a 16-bit field whose low twelve bits hold the layer's length.
// Adding the two works only while a length stays below 4096; the longest packet built here is a
// full discovery page of 1144 bytes.
constexpr quint16 kSacnFlags = 0x7000;
constexpr quint32 kSacnRootVectorData = 0x00000004;
constexpr quint32 kSacnFramingVectorData = 0x00000002;
constexpr char kSacnDmpSetProperty = 0x02;
constexpr char kSacnAddressTypeData = char(0xA1);
constexpr char kSacnPriorityDefault = 100;
// Exactly twelve bytes with the zero padding included, so sizeof gives the number to copy.
constexpr char kSacnPacketIdText[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr char kSacnSourceNameText[] = "KORVELLE Lumivane";
// E1.31 synchronisation packet: the extended root vector, then a framing layer of sequence, sync universe and two
// reserved bytes.
constexpr quint32 kSacnRootVectorExtended = 0x00000008;
constexpr quint32 kSacnFramingVectorSync = 0x00000001;
constexpr int kSacnSyncSequence = 44;
constexpr int kSacnSyncUniverse = 45;
constexpr int kSacnSyncSize = 49;
// E1.31 universe discovery packet: the extended root vector, a framing layer of source name and four reserved
// bytes, then the list layer with its page numbers.
constexpr quint32 kSacnFramingVectorDiscovery = 0x00000002;
constexpr int kSacnDiscoveryReserved = 108;
constexpr int kSacnListFlagsLength = 112;
constexpr int kSacnListVector = 114;
constexpr quint32 kSacnListVectorUniverses = 0x00000001;
constexpr int kSacnListPage = 118;
constexpr int kSacnListLastPage = 119;
constexpr int kSacnListUniverses = 120;
// A full page is 120 + 2 · 512 = 1144 bytes, which still fits one Ethernet frame.
constexpr int kSacnListPerPage = 512;

// DDP header.
constexpr int kDdpFlags = 0;
constexpr int kDdpSequence = 1;
constexpr int kDdpDataType = 2;
constexpr int kDdpDestination = 3;
constexpr int kDdpOffset = 4;
constexpr int kDdpLength = 8;
constexpr int kDdpHeader = 10;
constexpr char kDdpVersion1 = 0x40;
constexpr char kDdpPush = 0x01;
constexpr char kDdpTypeRgb = 0x01;
constexpr char kDdpDisplay = 0x01;

// Writes v in network byte order at byte offset at, which need not be aligned. The packet must
// already reach at + 2 bytes, since nothing grows or checks it.
void put16(QByteArray &p, int at, quint16 v)
{
    qToBigEndian(v, p.data() + at);
}

void put32(QByteArray &p, int at, quint32 v)
{
    qToBigEndian(v, p.data() + at);
}

// Rounds up, so a short tail counts as a piece: 511 bytes at 510 a piece give (511 + 509) / 510 =
// 2, and an empty buffer gives 0. The builders use it only to reserve list space; their loops
// decide how many packets there are.
qsizetype pieceCount(const QByteArray &buffer, int pieceSize)
{
    return (buffer.size() + pieceSize - 1) / pieceSize;
}

} // namespace

quint16 defaultPort(MatrixProtocol protocol)
{
    switch (protocol) {
    case MatrixProtocol::ArtNet:
        return 6454;
    case MatrixProtocol::Sacn:
        return 5568;
    default:
        return 4048;
    }
}

// 171 LEDs make 513 bytes: a 510-byte piece for firstUniverse and a 3-byte piece, padded to 4, for
// the next universe, in datagrams of 528 and 22 bytes. Both carry the same sequence number.
QList<QByteArray> artNetPackets(const QByteArray &buffer, int firstUniverse, quint8 sequence)
{
    QList<QByteArray> packets;
    packets.reserve(pieceCount(buffer, kDmxPiece));
    for (qsizetype offset = 0, k = 0; offset < buffer.size(); offset += kDmxPiece, ++k) {
        const int size = int(qMin<qsizetype>(kDmxPiece, buffer.size() - offset));
        const int length = size + (size & 1);       // controllers expect an even DMX length
        QByteArray p(kArtDmxHeader + length, '\0'); // the pad byte stays zero
        // Eight bytes take in the literal's terminating zero, which is part of the identifier.
        std::memcpy(p.data(), "Art-Net", kArtIdSize);
        p[kArtOpCode] = char(kArtOpDmx & 0xff); // the only little-endian field
        p[kArtOpCode + 1] = char(kArtOpDmx >> 8);
        put16(p, kArtVersion, kArtProtocolVersion);
        p[kArtSequence] = char(sequence);
        p[kArtPhysical] = 0;
        const int universe = firstUniverse + int(k);
        // The 15-bit address is split into its low byte and upper seven bits: universe 300
        // (0x012C) gives 0x2C here and 1 in the net byte. Numbers above 32767 lose their top bits
        // and wrap round to 0.
        p[kArtSubUni] = char(universe & 0xff);
        p[kArtNet] = char((universe >> 8) & 0x7f);
        put16(p, kArtLength, quint16(length));
        std::memcpy(p.data() + kArtDmxHeader, buffer.constData() + offset, size_t(size));
        packets.append(p);
    }
    return packets;
}

// Has to cut at the same piece size as the two universe-based builders, or the count would differ
// from the datagrams sent. 170 LEDs give 1, 171 give 2, and zero or a negative count gives 0.
qint64 universeCount(qint64 leds)
{
    const qint64 bytes = std::max<qint64>(leds, 0) * 3;
    return (bytes + kDmxPiece - 1) / kDmxPiece;
}

// sacnPackets takes its start from here too, so a caller that asks for the first universe gets the
// number really written into the packets.
int firstUniverseSent(MatrixProtocol protocol, int firstUniverse)
{
    return protocol == MatrixProtocol::Sacn && firstUniverse <= 0 ? 1 : firstUniverse;
}

// One frame's packets share the sequence number, the sync universe and the options; only the
// universe, the lengths and the data differ. A full piece makes a packet of 126 + 510 = 636 bytes.
QList<QByteArray> sacnPackets(const QByteArray &buffer, int firstUniverse, quint8 sequence, const QByteArray &cid,
                              int syncUniverse, quint8 options)
{
    QList<QByteArray> packets;
    packets.reserve(pieceCount(buffer, kDmxPiece));
    const int first = firstUniverseSent(MatrixProtocol::Sacn, firstUniverse);
    for (qsizetype offset = 0, k = 0; offset < buffer.size(); offset += kDmxPiece, ++k) {
        const int size = int(qMin<qsizetype>(kDmxPiece, buffer.size() - offset));
        QByteArray p(kSacnHeader + size, '\0');
        put16(p, kSacnPreamble, 0x0010);
        put16(p, kSacnPostamble, 0x0000);
        std::memcpy(p.data() + kSacnPacketId, kSacnPacketIdText, sizeof kSacnPacketIdText);
        // Each layer's length counts from its own flags field to the end of the packet.
        put16(p, kSacnRootFlagsLength, quint16(kSacnFlags + (p.size() - kSacnRootFlagsLength)));
        put32(p, kSacnRootVector, kSacnRootVectorData);
        // A shorter identifier leaves the zeros from the allocation behind it, and a longer one is
        // cut so that it cannot run into the framing layer.
        std::memcpy(p.data() + kSacnCid, cid.constData(), size_t(qMin<qsizetype>(cid.size(), kSacnCidSize)));
        // In a full packet of 636 bytes the root field holds 0x7000 + 620 = 0x726C, this one
        // 0x7000 + 598 = 0x7256 and the DMP field 0x7000 + 521 = 0x7209.
        put16(p, kSacnFramingFlagsLength, quint16(kSacnFlags + (p.size() - kSacnFramingFlagsLength)));
        put32(p, kSacnFramingVector, kSacnFramingVectorData);
        static_assert(sizeof kSacnSourceNameText <= kSacnSourceNameSize, "source name must fit its field");
        // The terminator is not copied because the field is already zero; the assertion above
        // counts it, so at least one zero always follows the name.
        std::memcpy(p.data() + kSacnSourceName, kSacnSourceNameText, sizeof kSacnSourceNameText - 1);
        p[kSacnPriority] = kSacnPriorityDefault;
        put16(p, kSacnSyncAddress, quint16(qBound(0, syncUniverse, 0xffff)));
        p[kSacnSequence] = char(sequence);
        p[kSacnOptions] = char(options);
        put16(p, kSacnUniverse, quint16(first + k));
        put16(p, kSacnDmpFlagsLength, quint16(kSacnFlags + (p.size() - kSacnDmpFlagsLength)));
        p[kSacnDmpVector] = kSacnDmpSetProperty;
        p[kSacnAddressType] = kSacnAddressTypeData;
        put16(p, kSacnFirstAddress, 0x0000);
        put16(p, kSacnAddressIncrement, 0x0001);
        put16(p, kSacnValueCount, quint16(size + 1)); // the start code counts as a value
        p[kSacnStartCode] = 0x00;
        std::memcpy(p.data() + kSacnHeader, buffer.constData() + offset, size_t(size));
        packets.append(p);
    }
    return packets;
}

QByteArray artSyncPacket()
{
    QByteArray p(kArtSyncSize, '\0');
    std::memcpy(p.data(), "Art-Net", kArtIdSize);
    p[kArtOpCode] = char(kArtOpSync & 0xff);
    p[kArtOpCode + 1] = char(kArtOpSync >> 8);
    put16(p, kArtVersion, kArtProtocolVersion);
    return p;
}

// Has no source name and no DMP layer, so the sequence sits right after the framing vector, at 44
// instead of 111. Out-of-range universes are clamped to 0 … 65535 as in the data packets, keeping
// both sides on the same number.
QByteArray sacnSyncPacket(int syncUniverse, quint8 sequence, const QByteArray &cid)
{
    QByteArray p(kSacnSyncSize, '\0');
    put16(p, kSacnPreamble, 0x0010);
    put16(p, kSacnPostamble, 0x0000);
    std::memcpy(p.data() + kSacnPacketId, kSacnPacketIdText, sizeof kSacnPacketIdText);
    put16(p, kSacnRootFlagsLength, quint16(kSacnFlags + (p.size() - kSacnRootFlagsLength)));
    put32(p, kSacnRootVector, kSacnRootVectorExtended);
    std::memcpy(p.data() + kSacnCid, cid.constData(), size_t(qMin<qsizetype>(cid.size(), kSacnCidSize)));
    put16(p, kSacnFramingFlagsLength, quint16(kSacnFlags + (p.size() - kSacnFramingFlagsLength)));
    put32(p, kSacnFramingVector, kSacnFramingVectorSync);
    p[kSacnSyncSequence] = char(sequence);
    put16(p, kSacnSyncUniverse, quint16(qBound(0, syncUniverse, 0xffff)));
    return p; // the two reserved bytes stay zero
}

// The list is taken by value, so sorting leaves the caller's order alone. Sorting must come first
// because std::unique drops only neighbouring duplicates: 7, 3, 7 becomes 3, 7, 7 and then 3, 7.
QList<QByteArray> sacnDiscoveryPackets(QList<int> universes, const QByteArray &cid)
{
    std::sort(universes.begin(), universes.end());
    universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
    QList<QByteArray> packets;
    // 600 different universes give (600 + 511) / 512 = 2 pages, the first with 512 entries and the
    // second with 88, in a packet of 120 + 176 = 296 bytes.
    const int pages = int((universes.size() + kSacnListPerPage - 1) / kSacnListPerPage);
    // The page number is a single byte, so page 255 is the last that can be numbered.
    for (int page = 0; page < pages && page < 256; ++page) {
        const QList<int> part = universes.mid(qsizetype(page) * kSacnListPerPage, kSacnListPerPage);
        QByteArray p(kSacnListUniverses + 2 * part.size(), '\0');
        put16(p, kSacnPreamble, 0x0010);
        put16(p, kSacnPostamble, 0x0000);
        std::memcpy(p.data() + kSacnPacketId, kSacnPacketIdText, sizeof kSacnPacketIdText);
        put16(p, kSacnRootFlagsLength, quint16(kSacnFlags + (p.size() - kSacnRootFlagsLength)));
        put32(p, kSacnRootVector, kSacnRootVectorExtended);
        std::memcpy(p.data() + kSacnCid, cid.constData(), size_t(qMin<qsizetype>(cid.size(), kSacnCidSize)));
        put16(p, kSacnFramingFlagsLength, quint16(kSacnFlags + (p.size() - kSacnFramingFlagsLength)));
        put32(p, kSacnFramingVector, kSacnFramingVectorDiscovery);
        std::memcpy(p.data() + kSacnSourceName, kSacnSourceNameText, sizeof kSacnSourceNameText - 1);
        put32(p, kSacnDiscoveryReserved, 0);
        put16(p, kSacnListFlagsLength, quint16(kSacnFlags + (p.size() - kSacnListFlagsLength)));
        put32(p, kSacnListVector, kSacnListVectorUniverses);
        p[kSacnListPage] = char(page);
        // Counted from 0 like the page itself: two pages give 1 here in both packets.
        p[kSacnListLastPage] = char(qMin(pages, 256) - 1);
        for (int i = 0; i < part.size(); ++i)
            put16(p, kSacnListUniverses + 2 * i, quint16(part.at(i)));
        packets.append(p);
    }
    return packets;
}

// The universe fills the low 16 bits, high byte first: 300 gives 1 and 44 as the last two bytes.
// The result is a plain integer in host byte order, not swapped for the network.
quint32 sacnMulticastGroup(int universe)
{
    return 0xEFFF0000u | quint32(universe & 0xffff);
}

// Receivers place the data by byte offset, so no universe is needed. A buffer of 1443 bytes gives
// 1440 bytes at offset 0 without push, then 3 bytes at offset 1440 with it.
QList<QByteArray> ddpPackets(const QByteArray &buffer, quint8 sequence)
{
    QList<QByteArray> packets;
    packets.reserve(pieceCount(buffer, kDdpPiece));
    // 0 gives 1, 14 gives 15 and 15 starts again at 1. It is computed once, so one frame's packets
    // share it.
    const char ddpSequence = char(sequence % 15 + 1); // DDP numbers 1 … 15; 0 would mean "unused"
    for (qsizetype offset = 0; offset < buffer.size(); offset += kDdpPiece) {
        const int size = int(qMin<qsizetype>(kDdpPiece, buffer.size() - offset));
        // True for exactly one packet of a non-empty buffer, also when the size is a multiple of
        // the piece: at 2880 bytes the second piece ends at 1440 + 1440.
        const bool last = offset + size == buffer.size();
        QByteArray p(kDdpHeader + size, '\0');
        p[kDdpFlags] = last ? char(kDdpVersion1 | kDdpPush) : kDdpVersion1; // push: show the frame now
        p[kDdpSequence] = ddpSequence;
        p[kDdpDataType] = kDdpTypeRgb;
        p[kDdpDestination] = kDdpDisplay;
        put32(p, kDdpOffset, quint32(offset));
        put16(p, kDdpLength, quint16(size));
        std::memcpy(p.data() + kDdpHeader, buffer.constData() + offset, size_t(size));
        packets.append(p);
    }
    return packets;
}

// syncUniverse and options reach only the sACN builder. Art-Net output is synchronised by a
// separate artSyncPacket, and DDP ignores the configured universe as well.
QList<QByteArray> framePackets(const MatrixConfig &config, const QByteArray &buffer, quint8 sequence,
                               const QByteArray &cid, int syncUniverse, quint8 options)
{
    switch (config.protocol) {
    case MatrixProtocol::ArtNet:
        return artNetPackets(buffer, config.universe, sequence);
    case MatrixProtocol::Sacn:
        return sacnPackets(buffer, config.universe, sequence, cid, syncUniverse, options);
    default:
        return ddpPackets(buffer, sequence);
    }
}

} // namespace matrix
