#include "output/matrixsender.h"
#include "wiredecoder.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

// Every datagram in these tests goes to a loopback receiver: the sender is always started with a loopback
// host and pointed at the receiver's port before anything is sent.

namespace {

// A UDP socket on a loopback address that collects what the sender sends.
class Receiver
{
public:
    explicit Receiver(const QHostAddress &host = QHostAddress::LocalHost, quint16 port = 0)
    {
        bound = socket.bind(host, port);
        if (bound)
            socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 << 20));
    }
    bool isBound() const { return bound; }
    quint16 port() const { return socket.localPort(); }
    void close() { socket.close(); }

    // Reads until count datagrams have arrived or none came for a while.
    QList<QByteArray> take(int count)
    {
        QList<QByteArray> out;
        for (int idle = 0; out.size() < count && idle < 20;) {
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(50)) {
                ++idle;
                continue;
            }
            while (socket.hasPendingDatagrams())
                out.append(socket.receiveDatagram().data());
        }
        return out;
    }
    // True when nothing arrives within a short wait.
    bool quiet() { return !socket.hasPendingDatagrams() && !socket.waitForReadyRead(100); }

private:
    QUdpSocket socket;
    bool bound = false;
};

MatrixConfig loopbackConfig(MatrixProtocol protocol, int w, int h)
{
    MatrixConfig c;
    c.protocol = protocol;
    c.host = QStringLiteral("127.0.0.1");
    c.width = w;
    c.height = h;
    return c;
}

QImage solid(QRgb colour, int w = 64, int h = 36)
{
    QImage f(w, h, QImage::Format_RGB32);
    f.fill(colour);
    return f;
}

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

int packetsFor(MatrixProtocol protocol, int leds)
{
    const int piece = protocol == MatrixProtocol::Ddp ? 480 : 170;
    return (leds + piece - 1) / piece;
}

} // namespace

class TestMatrixSender : public QObject
{
    Q_OBJECT

private slots:
    // --- start
    void startRejectsNonNumericHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("host name") << "controller.local";
        QTest::newRow("incomplete dotted") << "192.168.1";
        QTest::newRow("incomplete with spaces") << "  10.0.0 ";
        QTest::newRow("bare number") << "3232235777";
        QTest::newRow("hex part") << "0x7f.0.0.1";
        QTest::newRow("part over 255") << "192.168.1.256";
        QTest::newRow("five parts") << "1.2.3.4.5";
        QTest::newRow("empty") << "";
        QTest::newRow("bad IPv6") << "fe80::g1";
    }
    void startRejectsNonNumericHosts()
    {
        QFETCH(QString, host);
        MatrixSender sender;
        MatrixConfig c = loopbackConfig(MatrixProtocol::ArtNet, 2, 2);
        c.host = host;
        QString error;
        QVERIFY(!sender.start(c, &error));
        QCOMPARE(error, QString("Địa chỉ IP không hợp lệ: %1").arg(host)); // as typed, spaces and all
        QVERIFY(!sender.isActive());
        QVERIFY(sender.destination().isNull());
        QVERIFY(!sender.start(c)); // no error text asked for
    }

    void startAcceptsNumericHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QHostAddress>("destination");
        const QHostAddress v4(QHostAddress::LocalHost), v6(QHostAddress::LocalHostIPv6);
        QTest::newRow("IPv4") << "127.0.0.1" << v4;
        QTest::newRow("spaces around") << "  127.0.0.1\t" << v4;
        QTest::newRow("IPv4-mapped IPv6") << "::ffff:127.0.0.1" << v4;
        QTest::newRow("IPv6") << " ::1 " << v6;
    }
    void startAcceptsNumericHosts()
    {
        QFETCH(QString, host);
        QFETCH(QHostAddress, destination);
        Receiver rx{destination};
        if (!rx.isBound())
            QSKIP("no loopback socket for this address family");
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        MatrixConfig c = loopbackConfig(MatrixProtocol::Ddp, 1, 1);
        c.host = host;
        QString error;
        QVERIFY2(sender.start(c, &error), qPrintable(error));
        QVERIFY(sender.isActive());
        QCOMPARE(sender.destination(), destination);
        Project p;
        p.matrix = c;
        sender.sendFrame(solid(qRgb(255, 255, 255)), p);
        QCOMPARE(rx.take(1).size(), 1);
    }

    void failedStartKeepsSending()
    {
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        const MatrixConfig good = loopbackConfig(MatrixProtocol::Ddp, 1, 1);
        QVERIFY(sender.start(good));
        MatrixConfig bad = loopbackConfig(MatrixProtocol::ArtNet, 8, 8);
        bad.host = "10.0.0";
        QVERIFY(!sender.start(bad));
        QVERIFY(sender.isActive());
        QCOMPARE(sender.destination(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(sender.currentConfig().protocol, MatrixProtocol::Ddp);
        QCOMPARE(sender.currentConfig().width, 1);
        sender.send(QByteArray(3, '\x05'));
        const QList<QByteArray> got = rx.take(1);
        QCOMPARE(got.size(), 1);
        WirePacket p;
        QVERIFY(wire::decodeDdp(got[0], &p));
    }

    // Sending again after a stop, or restarting while sending, carries the sequence on.
    void sequenceRunsOnAcrossStarts()
    {
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project;
        project.matrix = loopbackConfig(MatrixProtocol::ArtNet, 1, 1);
        QVERIFY(sender.start(project.matrix));
        sender.sendFrame(solid(qRgb(9, 9, 9)), project);
        sender.stop(); // the dark frame is number 2
        project.matrix.protocol = MatrixProtocol::Sacn;
        QVERIFY(sender.start(project.matrix));
        QVERIFY(sender.start(project.matrix)); // restart while sending
        sender.sendFrame(solid(qRgb(9, 9, 9)), project);
        const QList<QByteArray> got = rx.take(3);
        QCOMPARE(got.size(), 3);
        WirePacket first, dark, after;
        QVERIFY(wire::decodeArtNet(got[0], &first));
        QVERIFY(wire::decodeArtNet(got[1], &dark));
        QVERIFY(wire::decodeSacn(got[2], &after));
        QCOMPARE(QList<int>({first.sequence, dark.sequence, after.sequence}), QList<int>({1, 2, 3}));
        QCOMPARE(dark.data, QByteArray(4, '\0'));
    }

    // --- Frames on the wire
    void framesReachTheReceiver_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("universe");
        QTest::addColumn<int>("firstOnWire");
        QTest::newRow("Art-Net") << 0 << 2 << 2;
        QTest::newRow("sACN") << 1 << 2 << 2;
        QTest::newRow("sACN universe 0 goes out as 1") << 1 << 0 << 1;
        QTest::newRow("DDP") << 2 << 0 << 0;
    }
    void framesReachTheReceiver()
    {
        QFETCH(int, protocol);
        QFETCH(int, universe);
        QFETCH(int, firstOnWire);
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project;
        project.matrix = loopbackConfig(MatrixProtocol(protocol), 32, 16);
        project.matrix.universe = universe;
        project.matrix.brightness = 100;
        project.matrix.gamma = 1.0;
        project.matrix.order = "GRB";
        QVERIFY(sender.start(project.matrix));

        const int count = packetsFor(MatrixProtocol(protocol), 512);
        for (int frame = 1; frame <= 2; ++frame) {
            sender.sendFrame(solid(qRgb(200, 100, 50)), project);
            const QList<WirePacket> packets = decodeAll(protocol, rx.take(count));
            QCOMPARE(packets.size(), count);
            for (const WirePacket &p : packets) {
                QCOMPARE(p.sequence, protocol == 2 ? frame + 1 : frame); // one number per frame
                if (protocol == 1)
                    QCOMPARE(p.cid, sender.componentId());
            }
            QByteArray expected;
            for (int k = 0; k < 512; ++k)
                expected += QByteArray::fromHex("64c832"); // G, R, B
            QCOMPARE(wire::reassemble(protocol, packets, firstOnWire, 512 * 3), expected);
        }
        QVERIFY(rx.quiet());
    }

    void sequenceWrapsAfter255_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::newRow("Art-Net") << 0;
        QTest::newRow("sACN") << 1;
        QTest::newRow("DDP") << 2;
    }
    void sequenceWrapsAfter255()
    {
        QFETCH(int, protocol);
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project;
        project.matrix = loopbackConfig(MatrixProtocol(protocol), 1, 1);
        QVERIFY(sender.start(project.matrix));
        QCOMPARE(sender.currentSequence(), quint8(0));
        for (int frame = 1; frame <= 256 + 15; ++frame) {
            sender.sendFrame(solid(qRgb(1, 2, 3)), project);
            const QList<WirePacket> packets = decodeAll(protocol, rx.take(1));
            QCOMPARE(packets.size(), 1);
            const int sequence = (frame - 1) % 255 + 1; // 1 … 255, then 1 again; never 0
            QCOMPARE(int(sender.currentSequence()), sequence);
            QCOMPARE(packets[0].sequence, protocol == 2 ? sequence % 15 + 1 : sequence);
        }
    }

    void nothingIsSentUnlessActive()
    {
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project;
        project.matrix = loopbackConfig(MatrixProtocol::ArtNet, 4, 4);
        sender.sendFrame(solid(qRgb(255, 0, 0)), project); // never started
        sender.send(QByteArray(48, '\x01'));
        sender.stop();
        QVERIFY(rx.quiet());
        QCOMPARE(sender.currentSequence(), quint8(0));

        QVERIFY(sender.start(project.matrix));
        sender.sendFrame(QImage(), project); // nothing rendered yet
        QVERIFY(rx.quiet());
        QCOMPARE(sender.currentSequence(), quint8(0));
    }

    void stopSendsOneDarkFrame_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::newRow("Art-Net") << 0;
        QTest::newRow("sACN") << 1;
        QTest::newRow("DDP") << 2;
    }
    void stopSendsOneDarkFrame()
    {
        QFETCH(int, protocol);
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project;
        project.matrix = loopbackConfig(MatrixProtocol(protocol), 20, 10);
        QVERIFY(sender.start(project.matrix));
        const int count = packetsFor(MatrixProtocol(protocol), 200);
        sender.sendFrame(solid(qRgb(255, 255, 255)), project);
        QCOMPARE(rx.take(count).size(), count);

        sender.stop();
        QVERIFY(!sender.isActive());
        const QList<WirePacket> dark = decodeAll(protocol, rx.take(count));
        QCOMPARE(dark.size(), count);
        const int first = protocol == 1 ? 1 : 0;
        QCOMPARE(wire::reassemble(protocol, dark, first, 600), QByteArray(600, '\0'));
        int carried = 0;
        for (const WirePacket &p : dark)
            carried += int(p.data.size());
        QCOMPARE(carried, 600);
        QCOMPARE(int(sender.currentSequence()), 2);

        sender.stop();
        sender.sendFrame(solid(qRgb(255, 255, 255)), project);
        QVERIFY(rx.quiet());
    }

    // Edits reach the LEDs on the next frame, but the destination stays the one start parsed.
    void settingsFollowTheProjectEachFrame()
    {
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project;
        project.matrix = loopbackConfig(MatrixProtocol::ArtNet, 2, 1);
        project.matrix.brightness = 100;
        project.matrix.gamma = 1.0;
        QVERIFY(sender.start(project.matrix));
        project.matrix.host = "::1"; // a later edit of the address is not followed until the next start
        project.matrix.protocol = MatrixProtocol::Ddp;
        project.matrix.order = "BGR";
        sender.sendFrame(solid(qRgb(10, 20, 30)), project);
        const QList<WirePacket> packets = decodeAll(2, rx.take(1));
        QCOMPARE(packets.size(), 1);
        QCOMPARE(packets[0].data, QByteArray::fromHex("1e140a 1e140a"));
        QCOMPARE(sender.currentConfig().protocol, MatrixProtocol::Ddp);
        QCOMPARE(sender.destination(), QHostAddress(QHostAddress::LocalHost));
    }

    void wiringCheckOverAFullLap()
    {
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project;
        project.matrix = loopbackConfig(MatrixProtocol::Ddp, 32, 16); // brightness 30: level 76
        QVERIFY(sender.start(project.matrix));
        sender.setWiringCheck(true);
        QVERIFY(sender.isWiringCheck());
        for (int frame = 0; frame <= 3 * 512; ++frame) {
            sender.sendFrame(solid(qRgb(0, 255, 0)), project); // the picture is ignored
            const QList<WirePacket> packets = decodeAll(2, rx.take(2));
            QCOMPARE(packets.size(), 2);
            QByteArray expected(512 * 3, '\0');
            const int dot = frame / 3 % 512;
            expected.replace(3 * dot, 3, QByteArray(3, char(76)));
            expected.replace(0, 3, QByteArray::fromHex("4c0000"));
            QCOMPARE(wire::reassemble(2, packets, 0, 512 * 3), expected);
        }
        QCOMPARE(sender.currentDotCounter(), 3 * 512 + 1);

        sender.setWiringCheck(true); // switching again restarts the dot
        QCOMPARE(sender.currentDotCounter(), 0);
        sender.setWiringCheck(false);
        QCOMPARE(sender.currentDotCounter(), 0);
        project.matrix.brightness = 100;
        project.matrix.gamma = 1.0;
        sender.sendFrame(solid(qRgb(0, 255, 0)), project); // the picture is back
        const QList<WirePacket> packets = decodeAll(2, rx.take(2));
        QCOMPARE(packets.size(), 2);
        QCOMPARE(packets[0].data.left(6), QByteArray::fromHex("00ff00 00ff00"));
    }

    // A controller that is down or refuses the port answers with ICMP errors; frames keep going out.
    void refusedDatagramsDoNotStopLaterFrames()
    {
        quint16 port = 0;
        {
            Receiver probe;
            port = probe.port();
        } // nobody listens on port now: loopback answers port-unreachable
        MatrixSender sender;
        sender.setPortOverride(port);
        Project project;
        project.matrix = loopbackConfig(MatrixProtocol::ArtNet, 32, 16);
        QVERIFY(sender.start(project.matrix));
        for (int frame = 0; frame < 40; ++frame) {
            sender.sendFrame(solid(qRgb(255, 0, 0)), project);
            QCoreApplication::processEvents(); // let any socket notification through
        }
        QVERIFY(sender.isActive());
        QCOMPARE(sender.buffersSent(), 40);
        QCOMPARE(sender.datagramsSent() + sender.datagramsDropped(), 40 * 4);

        Receiver rx(QHostAddress::LocalHost, port);
        if (!rx.isBound())
            QSKIP("the freed port was taken by someone else");
        for (int frame = 41; frame <= 45; ++frame) {
            sender.sendFrame(solid(qRgb(255, 0, 0)), project);
            const QList<WirePacket> packets = decodeAll(0, rx.take(4));
            QCOMPARE(packets.size(), 4);
            QCOMPARE(packets[0].sequence, frame);
        }
    }

    // Without an override the protocol's own port is used.
    void protocolPorts_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("port");
        QTest::newRow("Art-Net") << 0 << 6454;
        QTest::newRow("sACN") << 1 << 5568;
        QTest::newRow("DDP") << 2 << 4048;
    }
    void protocolPorts()
    {
        QFETCH(int, protocol);
        QFETCH(int, port);
        Receiver rx(QHostAddress::LocalHost, quint16(port));
        if (!rx.isBound())
            QSKIP("the protocol port is in use on this machine");
        MatrixSender sender;
        QVERIFY(sender.start(loopbackConfig(MatrixProtocol(protocol), 1, 1)));
        sender.send(QByteArray(3, '\x07'));
        const QList<WirePacket> packets = decodeAll(protocol, rx.take(1));
        QCOMPARE(packets.size(), 1);
    }

    void componentIdIsARandomUuid()
    {
        MatrixSender a, b;
        const QByteArray cid = a.componentId();
        QCOMPARE(cid.size(), 16);
        QCOMPARE(uchar(cid.at(6)) >> 4, 4);      // version 4, in RFC 4122 byte order
        QCOMPARE(uchar(cid.at(8)) & 0xC0, 0x80); // RFC 4122 variant
        QVERIFY(cid != b.componentId());
        QCOMPARE(a.componentId(), cid); // fixed for the sender's life
    }
};

QTEST_GUILESS_MAIN(TestMatrixSender)
#include "tst_matrixsender.moc"
