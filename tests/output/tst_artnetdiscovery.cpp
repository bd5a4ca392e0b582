// Discovery against a fake Art-Net node on its own loopback address, which answers ArtPoll as a node would.
#include "output/artnetdiscovery.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

namespace {

// An ArtPollReply written field by field from the protocol layout.
QByteArray pollReply(quint32 ip, const QByteArray &shortName, const QByteArray &longName, int net, int sub,
                     const QList<int> &portTypes, const QList<int> &swOut)
{
    // Starts as 239 zero bytes, so each field not written below reads as zero; the length rows
    // later cut this same buffer down.
    QByteArray d(239, '\0');
    // The explicit length 8 keeps the zero that ends the ID; without it QByteArray would stop at
    // that zero and hold 7 bytes.
    d.replace(0, 8, QByteArray("Art-Net\0", 8));
    d[8] = 0x00;
    d[9] = 0x21; // OpPollReply, little-endian
    qToBigEndian(ip, d.data() + 10);
    d[14] = char(0x36); // port 6454, little-endian
    d[15] = char(0x19);
    d[18] = char(net);
    d[19] = char(sub);
    // Replacing exactly as many bytes as the name has keeps the datagram length and leaves zeros
    // behind the name. A short name must stay under 18 bytes, or it runs into the long name at 44.
    d.replace(26, shortName.size(), shortName);
    d.replace(44, longName.size(), longName);
    qToBigEndian(quint16(portTypes.size()), d.data() + 172);
    // swOut is indexed by the size of portTypes, so both lists need the same length, and at most
    // four entries fit each field.
    for (int i = 0; i < portTypes.size(); ++i) {
        d[174 + i] = char(portTypes[i]);
        d[190 + i] = char(swOut[i]);
    }
    return d;
}

// A node on address, answering every ArtPoll it receives with reply while answering is on.
class FakeNode : public QObject
{
public:
    FakeNode(const QHostAddress &address, const QByteArray &reply) : reply(reply)
    {
        // Port 0 lets the system choose a free port, which the test reads back with localPort(). A
        // constructor can't return failure, so the result is kept for the test to check.
        bound = socket.bind(address, 0);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            // One readyRead may stand for several datagrams, so the queue is drained here.
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram poll = socket.receiveDatagram();
                // Recorded before the answering check, so polls are counted during the silent
                // phase too.
                polls.append(poll.data());
                if (answering)
                    socket.writeDatagram(this->reply, poll.senderAddress(), quint16(poll.senderPort()));
            }
        });
    }
    QUdpSocket socket;
    QByteArray reply;
    QList<QByteArray> polls;
    bool bound = false;
    bool answering = true;
};

// The probe socket closes on return, which releases the port number for the caller to bind.
quint16 freeLoopbackPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace

class TestArtNetDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void pollPacket()
    {
        // The adjacent literals join into one hex string, so the comparison covers all 14 bytes
        // and the length.
        QCOMPARE(matrix::artPollPacket(), QByteArray::fromHex("4172742d4e657400"
                                                              "0020"
                                                              "000e"
                                                              "02"
                                                              "00"));
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QList<int>>("universes");
        // A universe is net, subnet and port joined as 0x100 * net + 0x10 * sub + swOut, so net 1,
        // sub 2 and port 0 give 0x120. The third port has type 0x40 and is left out, hence no
        // 0x122.
        const QByteArray full =
            pollReply(0x0a000005, "Node A", "Node A long name", 1, 2, {0x80, 0x80, 0x40, 0x80}, {0, 1, 2, 3});
        QTest::newRow("outputs only, net and subnet") << full << true << "Node A" << QList<int>{0x120, 0x121, 0x123};
        QTest::newRow("oldest length") << full.left(207) << true << "Node A" << QList<int>{0x120, 0x121, 0x123};
        QTest::newRow("short") << full.left(206) << false << "" << QList<int>{};
        QByteArray poll = full;
        // Changes only the high byte of the opcode; the rest stays a valid reply, so the refusal
        // can come from nothing else.
        poll[9] = 0x20;
        QTest::newRow("another opcode") << poll << false << "" << QList<int>{};
        QTest::newRow("more than four ports counted as four")
            << pollReply(0x0a000006, "B", "", 0, 0, {0x80, 0x80, 0x80, 0x80}, {4, 5, 6, 7})
                   .replace(172, 2, QByteArray("\0\x09", 2))
            << true << "B" << QList<int>{4, 5, 6, 7};
    }
    void replies()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QFETCH(QString, shortName);
        QFETCH(QList<int>, universes);
        ArtNode node;
        QCOMPARE(matrix::parseArtPollReply(datagram, &node), accepted);
        if (!accepted)
            return;
        QCOMPARE(node.shortName, shortName);
        QCOMPARE(node.universes, universes);
        QCOMPARE(node.address, QHostAddress(qFromBigEndian<quint32>(datagram.constData() + 10))); // as given
    }

    // Polled every interval; the node is listed with its names and universes, and marked gone once it falls silent.
    void findsAndLosesANode()
    {
        const QByteArray reply = pollReply(0, "Fake", "Fake node on loopback", 0, 3, {0x80, 0x80}, {0, 1});
        FakeNode node(QHostAddress("127.0.0.5"), reply);
        QVERIFY(node.bound);
        ArtNetDiscovery discovery;
        discovery.setPorts(freeLoopbackPort(), node.socket.localPort());
        discovery.setIntervals(100, 500);
        QString error;
        QVERIFY2(discovery.start(QHostAddress("127.0.0.5"), QHostAddress::LocalHost, &error), qPrintable(error));
        // The retry macro runs the event loop while it waits. Discovery and the fake node live in
        // this one thread, so neither could handle a datagram without it.
        QTRY_COMPARE_WITH_TIMEOUT(discovery.nodes().size(), 1, 3000);
        const ArtNode &found = discovery.nodes().first();
        QCOMPARE(found.address, QHostAddress("127.0.0.5")); // no address given: where the reply came from
        QCOMPARE(found.shortName, QString("Fake"));
        QCOMPARE(found.longName, QString("Fake node on loopback"));
        QCOMPARE(found.universes, (QList<int>{0x30, 0x31}));
        QVERIFY(!found.gone);
        QTRY_VERIFY_WITH_TIMEOUT(node.polls.size() >= 3, 3000); // polled again and again
        QCOMPARE(node.polls.first(), matrix::artPollPacket());

        node.answering = false;
        // A silent node stays in the list with its flag set; first() relies on that.
        QTRY_VERIFY_WITH_TIMEOUT(discovery.nodes().first().gone, 3000);
        node.answering = true;
        QTRY_VERIFY_WITH_TIMEOUT(!discovery.nodes().first().gone, 3000);
        // The returning node takes up its old entry again instead of adding a second one.
        QCOMPARE(discovery.nodes().size(), 1);
        discovery.stop();
        QVERIFY(!discovery.isRunning());
    }
};

// Sockets need an application object with an event loop, but no GUI.
QTEST_GUILESS_MAIN(TestArtNetDiscovery)
#include "tst_artnetdiscovery.moc"
