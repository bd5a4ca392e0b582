#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QList>

// Datagram builders for the three controller protocols. Each cuts an LED buffer into consecutive pieces from
// offset 0 and returns one datagram per piece, in order; an empty buffer gives no datagram.
namespace matrix {

// UDP port of the protocol: 6454 Art-Net, 5568 sACN, 4048 DDP (also for any unknown value).
quint16 defaultPort(MatrixProtocol protocol);

// ArtDmx packets of up to 510 data bytes (170 LEDs), the k-th to universe firstUniverse + k (15-bit port
// address). An odd-length piece gets one zero byte appended, so the data length is always even.
QList<QByteArray> artNetPackets(const QByteArray &buffer, int firstUniverse, quint8 sequence);

// E1.31 data packets of up to 510 DMX slots (170 LEDs), the k-th to universe firstUniverse + k, numbering
// from 1 when firstUniverse is 0 or less. cid is the 16-byte component identifier (zero-padded or cut).
// syncUniverse (0: none) asks the receiver to hold the data until that universe's sync packet; options is the
// framing layer's options byte (kSacnStreamTerminated on the packets that end a stream).
QList<QByteArray> sacnPackets(const QByteArray &buffer, int firstUniverse, quint8 sequence, const QByteArray &cid,
                              int syncUniverse = 0, quint8 options = 0);
inline constexpr quint8 kSacnStreamTerminated = 0x40;

// The ArtSync packet: nodes holding ArtDmx output show it now.
QByteArray artSyncPacket();
// The E1.31 synchronisation packet for syncUniverse, with that universe's own sequence number.
QByteArray sacnSyncPacket(int syncUniverse, quint8 sequence, const QByteArray &cid);
// E1.31 universe discovery packets listing universes (sorted, each once), 512 a page; none for an empty list.
QList<QByteArray> sacnDiscoveryPackets(QList<int> universes, const QByteArray &cid);
// The universe whose group discovery packets go to.
inline constexpr int kSacnDiscoveryUniverse = 64214;

// The standard's IPv4 multicast group of an sACN universe: 239.255.hi.lo.
quint32 sacnMulticastGroup(int universe);

// DDP packets of up to 1440 data bytes (480 LEDs) with their byte offset in the buffer; the last one carries
// the push flag. The 4-bit DDP sequence is derived from sequence and runs 1 … 15.
QList<QByteArray> ddpPackets(const QByteArray &buffer, quint8 sequence);

// Universes that leds LEDs fill at 170 a universe (Art-Net and sACN).
qint64 universeCount(qint64 leds);
// The universe the first datagram of a frame goes to: the configured one, but never 0 for sACN (reserved there).
int firstUniverseSent(MatrixProtocol protocol, int firstUniverse);

// One frame's datagrams for the configuration: its protocol's builder above (DDP for any unknown protocol) with
// its first universe. cid is used by sACN only.
QList<QByteArray> framePackets(const MatrixConfig &config, const QByteArray &buffer, quint8 sequence,
                               const QByteArray &cid, int syncUniverse = 0, quint8 options = 0);

} // namespace matrix
