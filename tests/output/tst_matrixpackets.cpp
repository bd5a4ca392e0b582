/*
 * Checks the functions that turn an LED buffer into Art-Net, sACN and DDP datagrams, with no
 * socket involved. Some cases go through the per-frame entry by way of build(); others call one
 * protocol's builder directly to set fields that build() does not. Results are compared with bytes
 * written out by hand, with what the wire decoder reads back, or with both. Packet counts are
 * compared before a packet is indexed, so a wrong split fails cleanly instead of reading past a
 * list. The cases share no state and can run in any order.
 */
#include "output/matrixpackets.h"
#include "wiredecoder.h"

#include <QtTest>

namespace {

// A buffer whose every byte tells where it came from.
QByteArray numbered(qsizetype size)
{
    QByteArray b(size, '\0');
    // The factor 7 alone would repeat after 256 bytes; the slow i / 251 term breaks that. Byte 0
    // is 0, byte 256 is 1792 + 1, which leaves 1 in a char, and byte 510 is 3570 + 2, which leaves
    // 244, so pieces swapped between packets do not compare equal.
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(i * 7 + i / 251);
    return b;
}

// Through the per-frame entry the sender uses, so every case also checks that the configuration picks the
// protocol's builder and hands it the first universe.
QList<QByteArray> build(int protocol, const QByteArray &buffer, int universe, quint8 sequence,
                        const QByteArray &cid = QByteArray(16, 'c'))
{
    // Width and height are not set: the packet counts expected from these calls follow from the
    // buffer's length alone.
    MatrixConfig config;
    config.protocol = MatrixProtocol(protocol);
    config.universe = universe;
    return matrix::framePackets(config, buffer, sequence, cid);
}

// One datagram that fails to decode empties the whole result, so the caller's size comparison
// fails. The reason goes out as a warning because QVERIFY belongs in functions returning void.
QList<WirePacket> decodeAll(int protocol, const QList<QByteArray> &datagrams)
{
    QList<WirePacket> out;
    for (const QByteArray &d : datagrams) {
        WirePacket p;
        QString why;
        if (!wire::decode(protocol, d, &p, &why)) {
            qWarning("%s", qPrintable(why));
            return {};
        }
        out.append(p);
    }
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test. A slot whose
// name ends in _data fills the rows, and the slot without that ending then runs once for each row.
class TestMatrixPackets : public QObject
{
    Q_OBJECT

private slots:
    void defaultPort_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("port");
        QTest::newRow("Art-Net") << 0 << 6454;
        QTest::newRow("sACN") << 1 << 5568;
        QTest::newRow("DDP") << 2 << 4048;
        QTest::newRow("unknown value is DDP") << 7 << 4048;
    }
    void defaultPort()
    {
        QFETCH(int, protocol);
        QFETCH(int, port);
        QCOMPARE(int(matrix::defaultPort(MatrixProtocol(protocol))), port);
    }

    // A 1 × 1 matrix, byte for byte as a controller receives it.
    void oneLed_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QByteArray>("expected");
        // The opcode 0050 is little-endian 0x5000, while the version 000e and the length 0004 are
        // big-endian. Three colour bytes are odd, so a zero is added and the length counts it.
        QTest::newRow("Art-Net: length 4 with a pad byte")
            << 0 << QByteArray::fromHex("4172742d4e657400 0050 000e 07 00 00 00 0004 112233 00");
        // The three 7xxx words hold flags and a length that runs from that word to the packet's
        // end. For 129 bytes in all they are 129 - 16 = 0x71, 129 - 38 = 0x5b and 129 - 115 =
        // 0x0e. The source name is 17 bytes and 47 zeros fill its field to 64. The value count is
        // 4 because the start code before the colours counts as a slot, and universe 0 goes out as
        // 0001.
        QTest::newRow("sACN: 3 slots, value count 4")
            << 1
            << QByteArray::fromHex("0010 0000 4153432d45312e3137000000 7071 00000004 "
                                   "000102030405060708090a0b0c0d0e0f 705b 00000002 "
                                   "4b4f5256454c4c45204c756d6976616e65" +
                                   QByteArray(47 * 2, '0') + " 64 0000 07 00 0001 700e 02 a1 0000 0001 0004 00 112233");
        // Sequence 7 becomes 7 % 15 + 1 = 8 in DDP. The length is the plain 3 bytes, as only
        // Art-Net needs an even size.
        QTest::newRow("DDP: one pushed packet at offset 0")
            << 2 << QByteArray::fromHex("41 08 01 01 00000000 0003 112233");
        QTest::newRow("unknown protocol value is DDP") << 7 << QByteArray::fromHex("41 08 01 01 00000000 0003 112233");
    }
    void oneLed()
    {
        QFETCH(int, protocol);
        QFETCH(QByteArray, expected);
        // Sixteen different bytes, so a shifted or shortened identifier would show in the
        // comparison.
        const QByteArray cid = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QList<QByteArray> packets = build(protocol, QByteArray::fromHex("112233"), 0, 7, cid);
        QCOMPARE(packets.size(), 1);
        QCOMPARE(packets[0].toHex(), expected.toHex());
    }

    // A buffer without LEDs must give an empty list, not a datagram made of a header and length 0.
    void emptyBufferSendsNothing()
    {
        for (int protocol : {0, 1, 2})
            QVERIFY(build(protocol, QByteArray(), 0, 1).isEmpty());
    }

    // Every protocol carries the whole buffer in the right number of packets, all under one sequence.
    void carriesTheBuffer_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("leds");
        QTest::addColumn<int>("firstUniverse");
        QTest::addColumn<QList<int>>("universes"); // of the first packets; DDP: offsets
        QTest::addColumn<int>("count");
        // A universe carries 170 whole LEDs, so 512 LEDs need three full packets of 510 bytes and
        // a fourth with the remaining 2 LEDs.
        QTest::newRow("Art-Net 32x16 from 0") << 0 << 512 << 0 << QList<int>{0, 1, 2, 3} << 4;
        QTest::newRow("sACN 32x16 from 0 counts from 1") << 1 << 512 << 0 << QList<int>{1, 2, 3, 4} << 4;
        QTest::newRow("Art-Net from 5") << 0 << 512 << 5 << QList<int>{5, 6, 7, 8} << 4;
        QTest::newRow("sACN from 5") << 1 << 512 << 5 << QList<int>{5, 6, 7, 8} << 4;
        QTest::newRow("sACN below 1 counts from 1") << 1 << 200 << -3 << QList<int>{1, 2} << 2;
        // A DDP packet carries up to 1440 bytes, or 480 LEDs: the 1536 bytes here split into 1440
        // and 96.
        QTest::newRow("DDP 32x16") << 2 << 512 << 0 << QList<int>{0, 1440} << 2;
        // 65536 / 170 is just over 385, hence 386 universes. They run past 255, so the universe
        // number no longer fits in one byte.
        QTest::newRow("Art-Net 256x256") << 0 << 65536 << 0 << QList<int>{0, 1, 2} << 386;
        QTest::newRow("sACN 256x256") << 1 << 65536 << 0 << QList<int>{1, 2, 3} << 386;
        // 196608 bytes / 1440 is a little over 136, so a part-filled packet 137 ends the frame.
        QTest::newRow("DDP 256x256") << 2 << 65536 << 0 << QList<int>{0, 1440, 2880} << 137;
    }
    void carriesTheBuffer()
    {
        QFETCH(int, protocol);
        QFETCH(int, leds);
        QFETCH(int, firstUniverse);
        QFETCH(QList<int>, universes);
        QFETCH(int, count);
        const QByteArray buffer = numbered(leds * 3);
        const QList<WirePacket> packets = decodeAll(protocol, build(protocol, buffer, firstUniverse, 42));
        QCOMPARE(packets.size(), count);
        // Only the leading packets are listed in the row; the reassembly further down covers the
        // rest.
        for (int k = 0; k < universes.size(); ++k)
            QCOMPARE(protocol == 2 ? int(packets[k].offset) : packets[k].universe, universes[k]);
        // The packets of one frame share one number. DDP folds it into 1 to 15, so 42 arrives as
        // 42 % 15 + 1 = 13.
        for (const WirePacket &p : packets)
            QCOMPARE(p.sequence, protocol == 2 ? 42 % 15 + 1 : 42);
        // sACN raises a first universe below 1 to 1, so -3 starts at 1. Art-Net keeps the
        // configured number, 0 included.
        const int first = protocol == 1 ? qMax(firstUniverse, 1) : firstUniverse;
        QCOMPARE(wire::reassemble(protocol, packets, first, buffer.size()), buffer);
        // The last packet is left out of the loop because it holds whatever remains, such as 6
        // bytes of 1536.
        if (protocol != 2) {
            for (int k = 0; k + 1 < packets.size(); ++k)
                QCOMPARE(packets[k].data.size(), 510); // whole LEDs only, never 512
        }
    }

    void artNetUniverseFields_data()
    {
        QTest::addColumn<int>("universe");
        QTest::addColumn<int>("subUni");
        QTest::addColumn<int>("net");
        QTest::newRow("0") << 0 << 0x00 << 0x00;
        QTest::newRow("255") << 255 << 0xFF << 0x00;
        QTest::newRow("256") << 256 << 0x00 << 0x01;
        // 300 is 0x012C: the low byte 0x2C goes to offset 14 and the upper bits, 0x01, to offset
        // 15.
        QTest::newRow("300") << 300 << 0x2C << 0x01;
        QTest::newRow("32767") << 32767 << 0xFF << 0x7F;
        // The upper field has 7 bits, so universe numbers are cut to 15 bits and 32768 comes out
        // as 0.
        QTest::newRow("past 15 bits wraps") << 32768 << 0x00 << 0x00;
    }
    void artNetUniverseFields()
    {
        QFETCH(int, universe);
        QFETCH(int, subUni);
        QFETCH(int, net);
        const QList<QByteArray> packets = matrix::artNetPackets(QByteArray(6, '\x10'), universe, 1);
        QCOMPARE(packets.size(), 1);
        // The uchar cast keeps 0xFF at 255; a signed char would turn it into -1 and fail the
        // comparison.
        QCOMPARE(int(uchar(packets[0].at(14))), subUni);
        QCOMPARE(int(uchar(packets[0].at(15))), net);
    }

    void artNetPadsOddPieces_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("lengths"); // data length field of each packet
        QTest::newRow("one LED") << 3 << QList<int>{4};
        QTest::newRow("171 LEDs: 510 + 3") << 513 << QList<int>{510, 4};
        // Not a whole number of LEDs: the last piece is 1021 - 1020 = 1 byte and is padded to 2.
        QTest::newRow("1021 bytes: 510 + 510 + 1") << 1021 << QList<int>{510, 510, 2};
        QTest::newRow("even tail needs no pad") << 1536 << QList<int>{510, 510, 510, 6};
    }
    void artNetPadsOddPieces()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, lengths);
        // A filler other than zero lets the check below tell a pad byte from a colour byte.
        const QByteArray buffer(size, '\xAB');
        const QList<QByteArray> packets = matrix::artNetPackets(buffer, 0, 1);
        QCOMPARE(packets.size(), lengths.size());
        for (int k = 0; k < packets.size(); ++k) {
            WirePacket p;
            QString why;
            QVERIFY2(wire::decodeArtNet(packets[k], &p, &why), qPrintable(why));
            QCOMPARE(p.data.size(), lengths[k]);
            // Bytes of the buffer that belong in packet k, before padding. For 513 bytes, packet 1
            // has 513 - 510 = 3 real bytes and a length of 4, so index 3 must be the zero pad.
            const int real = qMin(510, size - 510 * k);
            QCOMPARE(p.data.left(real), QByteArray(real, '\xAB'));
            if (lengths[k] > real)
                QCOMPARE(p.data.at(real), '\0');
        }
    }

    void sacnComponentId_data()
    {
        QTest::addColumn<QByteArray>("cid");
        QTest::addColumn<QByteArray>("onWire");
        const QByteArray sixteen = QByteArray::fromHex("f00102030405460708090a0b0c0d0e0f");
        QTest::newRow("16 bytes as given") << sixteen << sixteen;
        // The identifier field is exactly 16 bytes, so a short one is filled at the end and a long
        // one loses its tail. Either way the fields behind it stay at their fixed offsets.
        QTest::newRow("short: zero padded") << QByteArray("ab") << QByteArray("ab") + QByteArray(14, '\0');
        QTest::newRow("long: cut") << sixteen + "extra" << sixteen;
        QTest::newRow("none: zeros") << QByteArray() << QByteArray(16, '\0');
    }
    void sacnComponentId()
    {
        QFETCH(QByteArray, cid);
        QFETCH(QByteArray, onWire);
        // 600 bytes split into 510 and 90, so the identifier is checked in a second packet as well
        // as the first.
        const QList<QByteArray> packets = matrix::sacnPackets(QByteArray(600, '\x01'), 1, 9, cid);
        QCOMPARE(packets.size(), 2);
        for (const QByteArray &d : packets) {
            WirePacket p;
            QString why;
            QVERIFY2(wire::decodeSacn(d, &p, &why), qPrintable(why));
            QCOMPARE(p.cid, onWire);
            // The colours start at offset 126, after 125 header bytes and the start code. This
            // also shows that an odd-sized identifier did not move them.
            QCOMPARE(d.size(), 126 + p.data.size());
        }
    }

    // Sync packets written out byte by byte from the protocol layouts.
    void syncPacketsByteExact()
    {
        QCOMPARE(matrix::artSyncPacket(), QByteArray::fromHex("4172742d4e657400"
                                                              "0052"
                                                              "000e"
                                                              "0000"));
        const QByteArray cid = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        // The whole packet is 49 bytes. The length words count from their own position to the end:
        // 49 - 16 = 33 (0x21) and 49 - 38 = 11 (0x0b).
        const QByteArray expected = QByteArray::fromHex("0010"
                                                        "0000"
                                                        "4153432d45312e3137000000" // preamble, id
                                                        "7021"
                                                        "00000008"
                                                        "00112233445566778899aabbccddeeff"
                                                        "700b"
                                                        "00000001" // framing: 11 bytes, sync vector
                                                        "2a"
                                                        "fa00"
                                                        "0000"); // sequence 42, universe 64000, reserved
        QCOMPARE(matrix::sacnSyncPacket(64000, 42, cid), expected);
        WirePacket p;
        QString why;
        // The decoder is fed the handwritten bytes rather than the builder's output, so decoder
        // and builder are each held to the same reference.
        QVERIFY2(wire::decodeSacnSync(expected, &p, &why), qPrintable(why));
        QVERIFY2(wire::decodeArtSync(matrix::artSyncPacket(), &why), qPrintable(why));
    }

    // Data packets name the sync universe that releases them, and carry the terminated bit on a stream's end.
    void sacnSyncAddressAndOptions_data()
    {
        QTest::addColumn<int>("syncUniverse");
        QTest::addColumn<int>("options");
        QTest::newRow("no sync") << 0 << 0;
        QTest::newRow("synced") << 7 << 0;
        // 63999 is 0xF9FF, which puts a different value in each half of the address and would
        // reveal swapped bytes.
        QTest::newRow("highest universe") << 63999 << 0;
        QTest::newRow("terminated") << 0 << 0x40;
        QTest::newRow("synced and terminated") << 12 << 0x40;
    }
    void sacnSyncAddressAndOptions()
    {
        QFETCH(int, syncUniverse);
        QFETCH(int, options);
        MatrixConfig config;
        config.protocol = MatrixProtocol::Sacn;
        const QList<QByteArray> packets =
            matrix::framePackets(config, numbered(600), 3, QByteArray(16, 'c'), syncUniverse, quint8(options));
        QCOMPARE(packets.size(), 2);
        for (const QByteArray &d : packets) {
            WirePacket p;
            QString why;
            QVERIFY2(wire::decodeSacn(d, &p, &why), qPrintable(why));
            QCOMPARE(p.syncAddress, syncUniverse);
            QCOMPARE(p.options, options);
        }
        // Reads the raw bytes as well, so a byte-order mistake made alike in builder and decoder
        // could not hide.
        QCOMPARE(quint8(packets[0][109]), quint8(syncUniverse >> 8)); // big-endian at 109
        QCOMPARE(quint8(packets[0][110]), quint8(syncUniverse & 0xff));
    }

    // Universe discovery lists every universe once, in order, 512 a page.
    void sacnUniverseDiscovery_data()
    {
        QTest::addColumn<QList<int>>("universes");
        QTest::addColumn<QList<QList<int>>>("pages");
        QTest::newRow("sorted, each once") << QList<int>{5, 3, 3, 700} << QList<QList<int>>{{3, 5, 700}};
        // Counts down from 600 so that the builder has to sort before it cuts pages: 512 entries
        // on the first, 88 on the second.
        QList<int> many;
        for (int u = 600; u >= 1; --u)
            many.append(u);
        QList<int> first, second;
        for (int u = 1; u <= 512; ++u)
            first.append(u);
        for (int u = 513; u <= 600; ++u)
            second.append(u);
        QTest::newRow("two pages") << many << QList<QList<int>>{first, second};
        // With no universes there is no page at all, not one empty page.
        QTest::newRow("none") << QList<int>{} << QList<QList<int>>{};
    }
    void sacnUniverseDiscovery()
    {
        QFETCH(QList<int>, universes);
        QFETCH(QList<QList<int>>, pages);
        const QByteArray cid = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QList<QByteArray> packets = matrix::sacnDiscoveryPackets(universes, cid);
        QCOMPARE(packets.size(), pages.size());
        for (int i = 0; i < packets.size(); ++i) {
            WirePacket p;
            QList<int> listed;
            QString why;
            QVERIFY2(wire::decodeSacnDiscovery(packets[i], &p, &listed, &why), qPrintable(why));
            // For discovery packets the decoder reports the page number in sequence and the last
            // page's number in offset. Both count from 0.
            QCOMPARE(p.sequence, i);                      // page
            QCOMPARE(p.offset, qint64(pages.size() - 1)); // last page
            QCOMPARE(p.cid, cid);
            QCOMPARE(listed, pages[i]);
        }
    }

    void ddpSplitAndPush_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("1440 bytes: one packet") << 1440 << QList<int>{0} << QList<int>{1440};
        QTest::newRow("1443 bytes: two packets") << 1443 << QList<int>{0, 1440} << QList<int>{1440, 3};
        // An exact multiple of 1440 must not leave an empty third packet behind, and the push flag
        // belongs on the second.
        QTest::newRow("2880 bytes: two full packets") << 2880 << QList<int>{0, 1440} << QList<int>{1440, 1440};
    }
    void ddpSplitAndPush()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, offsets);
        QFETCH(QList<int>, lengths);
        const QList<WirePacket> packets = decodeAll(2, matrix::ddpPackets(numbered(size), 3));
        QCOMPARE(packets.size(), offsets.size());
        for (int k = 0; k < packets.size(); ++k) {
            QCOMPARE(packets[k].offset, offsets[k]);
            QCOMPARE(packets[k].data.size(), lengths[k]);
            QCOMPARE(packets[k].push, k == packets.size() - 1); // only the piece reaching the end
        }
    }

    // The wire value is sequence % 15 + 1, which stays within 1 to 15. Going from 255 back to 1 is
    // still one step on the wire, as 255 gives 1 and 1 gives 2.
    void ddpSequence_data()
    {
        QTest::addColumn<int>("sequence");
        QTest::addColumn<int>("onWire");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("14") << 14 << 15;
        QTest::newRow("15 wraps") << 15 << 1;
        QTest::newRow("254") << 254 << 15;
        QTest::newRow("255") << 255 << 1;
    }
    void ddpSequence()
    {
        QFETCH(int, sequence);
        QFETCH(int, onWire);
        // 3000 bytes make packets of 1440, 1440 and 120 bytes, all of which must carry the same
        // number.
        const QList<QByteArray> packets = matrix::ddpPackets(QByteArray(3000, '\0'), quint8(sequence));
        QCOMPARE(packets.size(), 3);
        for (const QByteArray &d : packets)
            QCOMPARE(int(uchar(d.at(1))), onWire);
    }
};

// No application object is needed, as nothing here uses an event loop. The moc output is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestMatrixPackets)
#include "tst_matrixpackets.moc"
