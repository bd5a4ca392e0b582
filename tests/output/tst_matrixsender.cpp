/*
 * Runs MatrixSender against real UDP sockets and checks what arrives, in which order and under
 * which numbers. A typical case builds a Project with show(), starts the sender, hands it a
 * picture through sendFrame() or ready LED bytes through sendBuffers(), then collects the
 * datagrams with Receiver::take() and decodes them. The sender keeps its sequence across frames,
 * stops and starts, so expected numbers come from counting what it sent, the dark frame of stop()
 * included. Receivers are bound before sending, and their port reaches the sender as an override
 * or in the controller's configuration. Multicast and broadcast run in a child process with a
 * network of its own.
 */
#include "output/matrixmapping.h"
#include "output/matrixsender.h"
#include "wiredecoder.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QUdpSocket>
#include <QUuid>
#include <QtTest>

#include <memory>
#include <vector>

// Lets Project serve as a column type in refusedShows_data and come back through QFETCH. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Project)

// Every datagram in these tests goes to a loopback receiver: the sender is always started with a loopback
// host and pointed at the receiver's port before anything is sent.

namespace {

// A UDP socket on a loopback address that collects what the sender sends.
class Receiver
{
public:
    // Port 0 makes the system pick a free port, which port() then reports. A failed bind raises
    // nothing here, so tests that depend on a certain address family or a fixed port ask isBound()
    // first.
    explicit Receiver(const QHostAddress &host = QHostAddress::LocalHost, quint16 port = 0)
    {
        bound = socket.bind(host, port);
        // Asks for 4 << 20 = 4194304 bytes, so that a burst of packets can wait in the socket
        // until the test reads it. The system may grant less.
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
        // Each wait without data lasts up to 50 ms and 20 of them end the loop, so a missing
        // datagram costs about a second. The idle count is not reset when data comes in. Waiting
        // on the socket itself means no event loop has to run.
        for (int idle = 0; out.size() < count && idle < 20;) {
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(50)) {
                ++idle;
                continue;
            }
            // Empties the socket even beyond count, so the result can be longer than asked for.
            // Callers compare the exact size and thereby notice surplus datagrams too.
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

// Fields not set here keep their defaults, among them a brightness below full. Tests that compare
// LED bytes with the picture's colours therefore set brightness 100 and gamma 1.0 first.
MatrixConfig loopbackConfig(MatrixProtocol protocol, int w, int h, const QString &host = QStringLiteral("127.0.0.1"))
{
    MatrixConfig c;
    c.protocol = protocol;
    c.host = host;
    c.width = w;
    c.height = h;
    return c;
}

// A show of these controllers, with a source identifier of its own.
Project show(const QList<MatrixConfig> &controllers)
{
    Project p;
    p.controllers = controllers;
    // A fixed identifier makes the sender's CID predictable; componentIdFollowsTheShow derives its
    // expected bytes from this text.
    p.cid = QStringLiteral("6f1c1b36-3f2e-4f0a-9a7b-52b3f4c2d1e0");
    return p;
}

// The picture need not match the LED grid, because the sender samples it down to each controller's
// size. With a single colour the sampling positions cannot influence the result.
QImage solid(QRgb colour, int w = 64, int h = 36)
{
    QImage f(w, h, QImage::Format_RGB32);
    f.fill(colour);
    return f;
}

// Returns an empty list as soon as one datagram fails to decode. Callers compare the size before
// they index, so such a failure shows up as a wrong count, with the reason in the log.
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
    // LEDs that fit in one packet: 1440 / 3 = 480 for DDP, 510 / 3 = 170 for a universe. The
    // division rounds up, so 512 LEDs give (512 + 169) / 170 = 4 universes or (512 + 479) / 480 =
    // 2 DDP packets.
    const int piece = protocol == MatrixProtocol::Ddp ? 480 : 170;
    return (leds + piece - 1) / piece;
}

} // namespace

// Each test makes its own sender and receivers, so sequence numbers start afresh and no datagram
// is left over from another test.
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
        QVERIFY(!sender.start(show({c}), &error));
        QCOMPARE(error, QString("Bộ điều khiển 1: Địa chỉ IP không hợp lệ: %1").arg(host)); // as typed, spaces and all
        QVERIFY(!sender.isActive());
        QVERIFY(sender.destination().isNull());
        // The error pointer is optional, so a refusal without one must return false and not write
        // through it.
        QVERIFY(!sender.start(show({c}))); // no error text asked for
    }

    void startAcceptsNumericHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QHostAddress>("destination");
        const QHostAddress v4(QHostAddress::LocalHost), v6(QHostAddress::LocalHostIPv6);
        QTest::newRow("IPv4") << "127.0.0.1" << v4;
        QTest::newRow("spaces around") << "  127.0.0.1\t" << v4;
        // A mapped address must come out as the plain IPv4 address it contains, since it is
        // compared with v4 and received on an IPv4 socket.
        QTest::newRow("IPv4-mapped IPv6") << "::ffff:127.0.0.1" << v4;
        QTest::newRow("IPv6") << " ::1 " << v6;
    }
    void startAcceptsNumericHosts()
    {
        QFETCH(QString, host);
        QFETCH(QHostAddress, destination);
        // Bound to the expected destination and not to the typed text, so a datagram that arrives
        // proves the host was understood. A machine without IPv6 loopback skips that row.
        Receiver rx{destination};
        if (!rx.isBound())
            QSKIP("no loopback socket for this address family");
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        MatrixConfig c = loopbackConfig(MatrixProtocol::Ddp, 1, 1);
        c.host = host;
        QString error;
        const Project p = show({c});
        QVERIFY2(sender.start(p, &error), qPrintable(error));
        QVERIFY(sender.isActive());
        QCOMPARE(sender.destination(), destination);
        sender.sendFrame(solid(qRgb(255, 255, 255)), p);
        QCOMPARE(rx.take(1).size(), 1);
    }

    void failedStartKeepsSending()
    {
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        const MatrixConfig good = loopbackConfig(MatrixProtocol::Ddp, 1, 1);
        QVERIFY(sender.start(show({good})));
        MatrixConfig bad = loopbackConfig(MatrixProtocol::ArtNet, 8, 8);
        bad.host = "10.0.0";
        // The first controller is fine and the second is not. The show is taken as a whole or not
        // at all, so the running output must not be replaced by the valid half of the new one.
        QVERIFY(!sender.start(show({good, bad})));
        QVERIFY(sender.isActive());
        QCOMPARE(sender.outputCount(), 1);
        QCOMPARE(sender.destination(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(sender.outputConfig(0).protocol, MatrixProtocol::Ddp);
        QCOMPARE(sender.outputConfig(0).width, 1);
        // The old output still has to work after the refusal: one 1 × 1 buffer goes in and one DDP
        // packet must reach the first receiver.
        sender.sendBuffers({QByteArray(3, '\x05')});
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
        Project project = show({loopbackConfig(MatrixProtocol::ArtNet, 1, 1)});
        QVERIFY(sender.start(project));
        sender.sendFrame(solid(qRgb(9, 9, 9)), project);
        sender.stop(); // the dark frame is number 2
        project.controllers[0].protocol = MatrixProtocol::Sacn;
        QVERIFY(sender.start(project));
        // Neither start may use up a number, or the next frame would not be number 3.
        QVERIFY(sender.start(project)); // restart while sending
        sender.sendFrame(solid(qRgb(9, 9, 9)), project);
        const QList<QByteArray> got = rx.take(3);
        QCOMPARE(got.size(), 3);
        WirePacket first, dark, after;
        QVERIFY(wire::decodeArtNet(got[0], &first));
        QVERIFY(wire::decodeArtNet(got[1], &dark));
        QVERIFY(wire::decodeSacn(got[2], &after));
        // Picture 1, dark frame 2, then 3 after the restarts, even though the protocol changed
        // from Art-Net to sACN in between.
        QCOMPARE(QList<int>({first.sequence, dark.sequence, after.sequence}), QList<int>({1, 2, 3}));
        // One LED is 3 bytes and Art-Net rounds the piece up to an even length, hence 4 zeros.
        QCOMPARE(dark.data, QByteArray(4, '\0'));
    }

    // --- Many controllers
    // Each fake controller listens on an address of its own. Over many frames every one receives its universes
    // once each, numbered without gaps, and then (when synced) the frame's sync packet, never before.
    void syncedShowOverManyFrames_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QList<bool>>("synced");
        QTest::newRow("Art-Net, all synced") << 0 << QList<bool>{true, true, true};
        QTest::newRow("sACN, all synced") << 1 << QList<bool>{true, true, true};
        QTest::newRow("sACN, one unsynced") << 1 << QList<bool>{true, false, true};
    }
    void syncedShowOverManyFrames()
    {
        QFETCH(int, protocol);
        QFETCH(QList<bool>, synced);
        // Enough frames for the 1 to 255 numbering to wrap 39 times, so a slip at the wrap would
        // be seen again and again.
        constexpr int kFrames = 10000;
        constexpr int kSyncUniverse = 500;
        std::vector<std::unique_ptr<Receiver>> rx;
        QList<MatrixConfig> controllers;
        for (int i = 0; i < synced.size(); ++i) {
            const QHostAddress host(QStringLiteral("127.0.0.%1").arg(2 + i));
            rx.push_back(std::make_unique<Receiver>(host));
            QVERIFY(rx.back()->isBound());
            // 20 × 17 = 340 LEDs fill exactly two universes of 170, so both packets are full.
            MatrixConfig c = loopbackConfig(MatrixProtocol(protocol), 20, 17, host.toString()); // 2 universes
            c.port = rx.back()->port();
            // First universes 1, 11 and 21 keep the ranges apart and clear of the sync universe
            // 500.
            c.universe = 1 + 10 * i;
            c.sync = synced[i];
            controllers.append(c);
        }
        Project project = show(controllers);
        project.syncUniverse = kSyncUniverse;
        MatrixSender sender;
        QString error;
        QVERIFY2(sender.start(project, &error), qPrintable(error));
        const QList<QByteArray> buffers(synced.size(), QByteArray(20 * 17 * 3, '\x11'));
        // Last number seen by each receiver, kept apart for data and sync because sync packets are
        // counted on their own. 0 stands for none yet, and 0 % 255 + 1 makes 1 the first number
        // expected.
        QList<int> lastData(synced.size(), 0), lastSync(synced.size(), 0);
        for (int frame = 1; frame <= kFrames; ++frame) {
            sender.sendBuffers(buffers);
            for (int i = 0; i < synced.size(); ++i) {
                const int expected = 2 + (synced[i] ? 1 : 0);
                // Reading after every frame keeps the sockets from filling up and ties each
                // datagram to its frame. Because arrival order is kept, a sync packet sent too
                // early would turn up at index 0 or 1 and fail there.
                const QList<QByteArray> got = rx[i]->take(expected);
                QCOMPARE(got.size(), expected);
                QList<int> universes;
                for (int k = 0; k < 2; ++k) {
                    WirePacket p;
                    QString why;
                    QVERIFY2(wire::decode(protocol, got[k], &p, &why), qPrintable(why));
                    universes.append(p.universe);
                    QCOMPARE(p.sequence, lastData[i] % 255 + 1); // no gap, never 0
                    if (protocol == 1)
                        QCOMPARE(p.syncAddress, synced[i] ? kSyncUniverse : 0);
                }
                lastData[i] = lastData[i] % 255 + 1;
                // The extra parentheses keep the commas inside the braces from being read as
                // further macro arguments.
                QCOMPARE(universes, (QList<int>{1 + 10 * i, 2 + 10 * i}));
                if (!synced[i])
                    continue;
                QString why;
                if (protocol == 0) {
                    // ArtSync is only decoded: unlike the sACN sync packet below, it brings no
                    // universe, sequence or CID to compare.
                    QVERIFY2(wire::decodeArtSync(got[2], &why), qPrintable(why));
                } else {
                    WirePacket sync;
                    QVERIFY2(wire::decodeSacnSync(got[2], &sync, &why), qPrintable(why));
                    QCOMPARE(sync.universe, kSyncUniverse);
                    QCOMPARE(sync.sequence, lastSync[i] % 255 + 1);
                    QCOMPARE(sync.cid, sender.componentId());
                    lastSync[i] = sync.sequence;
                }
            }
        }
        // A datagram too many after the last frame has no later take() to expose it, so each
        // socket is checked once more.
        for (auto &r : rx)
            QVERIFY(r->quiet());
        QCOMPARE(sender.datagramsDropped(), 0);
    }

    // DDP has no sync: the push flag on the last packet of each controller's frame tells it to show.
    void ddpPushEndsEachControllersFrame()
    {
        Receiver a(QHostAddress("127.0.0.2")), b(QHostAddress("127.0.0.3"));
        QVERIFY(a.isBound() && b.isBound());
        // 1800 bytes split into 1440 at offset 0 and 360 at offset 1440. Only the second packet
        // completes the frame, so only it may carry the push flag.
        MatrixConfig big = loopbackConfig(MatrixProtocol::Ddp, 30, 20, "127.0.0.2"); // 1800 bytes: 2 packets
        big.port = a.port();
        MatrixConfig small = loopbackConfig(MatrixProtocol::Ddp, 1, 1, "127.0.0.3");
        small.port = b.port();
        // The show has no sync universe set. sACN would be refused for that, but DDP must start
        // regardless and send no additional packet, which the quiet() checks at the end confirm.
        small.sync = true; // nothing to sync with in DDP: the push is all
        MatrixSender sender;
        QVERIFY(sender.start(show({big, small})));
        sender.sendFrame(solid(qRgb(1, 2, 3)), show({big, small}));
        const QList<WirePacket> first = decodeAll(2, a.take(2)), second = decodeAll(2, b.take(1));
        QCOMPARE(first.size(), 2);
        QCOMPARE(second.size(), 1);
        QCOMPARE((QList<bool>{first[0].push, first[1].push, second[0].push}), (QList<bool>{false, true, true}));
        QCOMPARE((QList<qint64>{first[0].offset, first[1].offset}), (QList<qint64>{0, 1440}));
        QVERIFY(a.quiet() && b.quiet());
    }

    // The show's identifier goes out as the CID, the same in every run; a show without one gets a random one.
    void componentIdFollowsTheShow()
    {
        Receiver rx;
        Project project = show({loopbackConfig(MatrixProtocol::Sacn, 1, 1)});
        project.controllers[0].port = rx.port();
        project.controllers[0].sync = true;
        project.syncUniverse = 9;
        // The identifier text turned into its 16 bytes in RFC 4122 order, the form in which it
        // travels in the packet.
        const QByteArray expected = QUuid(project.cid).toRfc4122();
        // A new sender in each round stands for a new run of the program: the CID must come from
        // the project and not from the sender object.
        for (int run = 0; run < 2; ++run) {
            MatrixSender sender;
            QVERIFY(sender.start(project));
            QCOMPARE(sender.componentId(), expected);
            sender.sendBuffers({QByteArray(3, '\x01')});
            const QList<QByteArray> got = rx.take(2);
            QCOMPARE(got.size(), 2);
            WirePacket data, sync;
            QVERIFY(wire::decodeSacn(got[0], &data));
            QVERIFY(wire::decodeSacnSync(got[1], &sync));
            QCOMPARE(data.cid, expected);
            QCOMPARE(sync.cid, expected);
        }
        project.cid.clear();
        MatrixSender a, b;
        // Both senders get the same project without an identifier. Each must make up its own,
        // otherwise receivers would take two sources for one.
        QVERIFY(a.start(project) && b.start(project));
        QVERIFY(a.componentId() != b.componentId());
    }

    // Controllers taking the same area of the frame share one sampling of it.
    void oneSamplingPerArea()
    {
        // Rectangles are given in output pixels of 1920 × 1080, so this one covers the left half
        // of whatever picture size is rendered.
        MatrixConfig left = loopbackConfig(MatrixProtocol::Ddp, 2, 1, "127.0.0.2");
        left.rect = QRect(0, 0, 960, 1080);
        left.port = 9; // nothing listens: only the grids matter here
        MatrixConfig alsoLeft = left;
        alsoLeft.host = "127.0.0.3";
        MatrixConfig right = left;
        right.host = "127.0.0.4";
        right.rect = QRect(960, 0, 960, 1080);
        const Project project = show({left, alsoLeft, right});
        MatrixSender sender;
        QVERIFY(sender.start(project));
        QImage frame(640, 360, QImage::Format_RGB32); // rendered at a third of the output size
        frame.fill(Qt::red);
        // Paints columns 320 to 639 blue. Output x = 960 lies at 960 / 3 = 320 in this picture, so
        // a region that was not scaled down would miss the colour border.
        for (int y = 0; y < 360; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(frame.scanLine(y)) + 320, 320, qRgb(0, 0, 255));
        sender.sendFrame(frame, project);
        // Equal cache keys mean both controllers hold the same image data, not merely two grids
        // with equal pixels.
        QCOMPARE(sender.sampledGrid(0).cacheKey(), sender.sampledGrid(1).cacheKey());
        QCOMPARE(sender.sampledGrid(0).pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(sender.sampledGrid(0).pixel(1, 0), qRgb(255, 0, 0));
        QCOMPARE(sender.sampledGrid(2).pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(sender.sampledGrid(2).pixel(1, 0), qRgb(0, 0, 255));
        // An index past the last controller yields a null image.
        QVERIFY(sender.sampledGrid(7).isNull());
    }

    // A controller that takes nothing costs the others nothing: they get every frame, its failures are its own.
    void refusingControllerDoesNotHoldUpOthers()
    {
        quint16 closed = 0;
        {
            // The inner scope matters: the probe's destructor frees the port, leaving a number
            // that was valid a moment ago and that nobody listens on.
            Receiver probe(QHostAddress("127.0.0.2"));
            closed = probe.port();
        }
        Receiver good(QHostAddress("127.0.0.3"));
        MatrixConfig dead = loopbackConfig(MatrixProtocol::ArtNet, 32, 16, "127.0.0.2");
        dead.port = closed;
        MatrixConfig alive = loopbackConfig(MatrixProtocol::ArtNet, 32, 16, "127.0.0.3");
        alive.port = good.port();
        const Project project = show({dead, alive});
        MatrixSender sender;
        QVERIFY(sender.start(project));
        for (int frame = 1; frame <= 40; ++frame) {
            sender.sendFrame(solid(qRgb(255, 0, 0)), project);
            // Lets pending socket notifications run, so that errors caused by the refusing
            // controller have a chance to disturb the sender before the next frame.
            QCoreApplication::processEvents();
            const QList<WirePacket> packets = decodeAll(0, good.take(4));
            QCOMPARE(packets.size(), 4);
            QCOMPARE(packets[0].sequence, frame);
        }
        const MatrixCounters d = sender.outputCounters(0), a = sender.outputCounters(1);
        QCOMPARE(d.frames, 40);
        // Whether a given send to a closed port is reported as failed depends on when the refusal
        // comes back, so only the sum is fixed: 40 frames of 4 packets.
        QCOMPARE(d.packets + d.failed, 40 * 4);
        QCOMPARE(a.packets, 40 * 4);
        QCOMPARE(a.failed, 0);
    }

    // Multicast and broadcast leave only inside a network namespace the test makes: the test runs itself again in
    // a fresh one (loopback up, multicast routed to it, a subnet with a broadcast address on it).
    void multicastAndBroadcastInANamespace()
    {
        // The variable is set only for the child started below. Without this branch the child
        // would start another child, and so on.
        if (qEnvironmentVariableIsSet("LUMIVANE_IN_NETNS")) {
            insideNamespace();
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LUMIVANE_IN_NETNS", "1");
        child.setProcessEnvironment(env);
        // The -r option maps the user to root inside a new user namespace, which allows network
        // setup without real privileges, and -n adds the empty network. The test name as argument
        // limits the child to this one test.
        child.start("unshare", {"-rn", QCoreApplication::applicationFilePath(), "multicastAndBroadcastInANamespace"});
        if (!child.waitForStarted(5000))
            QSKIP("unshare is not available");
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        // A message from unshare itself means the system forbids namespaces, which is a reason to
        // skip. Any other failure comes from the test in the child and must fail here as well.
        if (child.exitCode() != 0 && out.contains("unshare:"))
            QSKIP("no network namespace can be made here");
        // A skipped test also leaves exit code 0, so the exit code alone is not enough: the PASS
        // line has to be there and no SKIP may appear.
        QVERIFY2(child.exitCode() == 0 && out.contains("PASS   : TestMatrixSender::multicastAndBroadcastInANamespace"),
                 qPrintable(out));
        QVERIFY2(!out.contains("SKIP"), qPrintable(out));
    }

private:
    // Declared under private and not among the slots, so Qt Test does not run it by itself and it
    // touches only the child's network.
    void insideNamespace()
    {
        for (const QStringList &args :
             {QStringList{"link", "set", "lo", "up"}, QStringList{"route", "add", "224.0.0.0/4", "dev", "lo"},
              QStringList{"addr", "add", "10.99.0.1/24", "brd", "10.99.0.255", "dev", "lo"}}) {
            if (QProcess::execute("ip", args) != 0)
                QSKIP("the namespace's network cannot be set up");
        }
        const QNetworkInterface lo = QNetworkInterface::interfaceFromName("lo");
        QUdpSocket groups;
        QVERIFY(groups.bind(QHostAddress::AnyIPv4, 5568, QUdpSocket::ShareAddress));
        // The last two parts of a group address are the universe in big-endian order: 0.1 is
        // universe 1, 0.7 is 7, and 250.214 is 250 * 256 + 214 = 64214, used for universe
        // discovery.
        for (const char *g : {"239.255.0.1", "239.255.0.2", "239.255.0.7", "239.255.250.214"})
            QVERIFY2(groups.joinMulticastGroup(QHostAddress(g), lo), g);
        QUdpSocket broadcast;
        QVERIFY(broadcast.bind(QHostAddress::AnyIPv4, 6454, QUdpSocket::ShareAddress));

        MatrixConfig grouped = loopbackConfig(MatrixProtocol::Sacn, 20, 17, "239.255.0.1"); // universes 1 and 2
        grouped.sync = true;
        MatrixConfig everyone = loopbackConfig(MatrixProtocol::ArtNet, 4, 4, "10.99.0.255");
        everyone.sync = true;
        MatrixConfig alsoEveryone = everyone;
        // Both controllers share an address, so they need different universes or start() would
        // refuse the show as a duplicate.
        alsoEveryone.universe = 1;
        Project project = show({grouped, everyone, alsoEveryone});
        project.syncUniverse = 7;
        project.interfaceAddress = "10.99.0.1";
        MatrixSender sender;
        sender.setUniverseDiscovery(true);
        QString error;
        QVERIFY2(sender.start(project, &error), qPrintable(error));
        // One buffer per controller, in the show's order: 1020 bytes for the two sACN universes
        // and 48 bytes for each 4 × 4 Art-Net grid.
        sender.sendBuffers({QByteArray(20 * 17 * 3, '\x01'), QByteArray(48, '\x02'), QByteArray(48, '\x03')});

        QList<QPair<QString, QByteArray>> got;
        // Waits for 5 datagrams though 4 are expected. The loop then runs out its idle time, and a
        // surplus datagram would end up in the list and fail the comparison.
        for (int idle = 0; got.size() < 5 && idle < 20;) {
            if (!groups.hasPendingDatagrams() && !groups.waitForReadyRead(50)) {
                ++idle;
                continue;
            }
            while (groups.hasPendingDatagrams()) {
                const QNetworkDatagram d = groups.receiveDatagram();
                got.append({d.destinationAddress().toString(), d.data()});
            }
        }
        QStringList to;
        for (const auto &g : got)
            to.append(g.first);
        // Each universe to its own group, the universe list to the discovery group, then the sync to its group.
        QCOMPARE(to, (QStringList{"239.255.0.1", "239.255.0.2", "239.255.250.214", "239.255.0.7"}));
        WirePacket sync;
        QVERIFY(wire::decodeSacnSync(got.last().second, &sync));
        QCOMPARE(sync.universe, 7);
        WirePacket page;
        QList<int> listed;
        QVERIFY(wire::decodeSacnDiscovery(got.at(2).second, &page, &listed));
        // Only universes with LED data are listed; the sync universe 7 is not among them.
        QCOMPARE(listed, (QList<int>{1, 2}));

        // Two Art-Net controllers on the broadcast address: their data, then one ArtSync for both.
        QList<QByteArray> art;
        for (int idle = 0; art.size() < 3 && idle < 20;) {
            if (!broadcast.hasPendingDatagrams() && !broadcast.waitForReadyRead(50)) {
                ++idle;
                continue;
            }
            while (broadcast.hasPendingDatagrams())
                art.append(broadcast.receiveDatagram().data());
        }
        // Two data packets and one ArtSync. A second sync for the same broadcast address would
        // make 4, or be caught by the final wait if it came late.
        QCOMPARE(art.size(), 3);
        WirePacket a, b;
        QVERIFY(wire::decodeArtNet(art[0], &a) && wire::decodeArtNet(art[1], &b));
        QCOMPARE((QList<int>{a.universe, b.universe}), (QList<int>{0, 1}));
        QVERIFY(wire::decodeArtSync(art[2]));
        QVERIFY(!broadcast.waitForReadyRead(100));
    }

private slots:

    // --- Bad input: refused with a message naming the controller, and nothing sent.
    void refusedShows_data()
    {
        QTest::addColumn<Project>("project");
        QTest::addColumn<QString>("error");                                                 // empty: accepted
        const MatrixConfig a = loopbackConfig(MatrixProtocol::ArtNet, 32, 16, "127.0.0.2"); // universes 0-3
        MatrixConfig b = a;
        // A 32 × 16 grid takes 4 universes, so the ranges 0–3 and 3–6 meet in universe 3 alone.
        // The message names that universe and both controllers.
        b.universe = 3;
        QTest::newRow("same universe, same address")
            << show({a, b}) << "Bộ điều khiển 2: Universe 3 đã được Bộ điều khiển 1 gửi tới cùng địa chỉ 127.0.0.2";
        MatrixConfig named = b;
        // A controller with a name is called by it in messages; one without is called by its
        // position, counted from 1.
        named.name = "Truss";
        Project truss = show({a, named});
        truss.controllers[0].name = "Floor";
        QTest::newRow("named controllers") << truss << "Truss: Universe 3 đã được Floor gửi tới cùng địa chỉ 127.0.0.2";
        MatrixConfig elsewhere = b;
        elsewhere.host = "127.0.0.3";
        QTest::newRow("same universes, other address") << show({a, elsewhere}) << "";
        MatrixConfig otherPort = b;
        otherPort.port = 6455;
        QTest::newRow("same address, other port") << show({a, otherPort}) << "";
        MatrixConfig after = a;
        after.universe = 4;
        QTest::newRow("next universes, same address") << show({a, after}) << "";
        MatrixConfig off = b;
        off.enabled = false;
        QTest::newRow("duplicate switched off") << show({a, off}) << "";
        // DDP has no universes to tell two controllers apart, so sharing address and port is
        // already a conflict. The message shows 4048 although no port was set.
        MatrixConfig ddp = loopbackConfig(MatrixProtocol::Ddp, 4, 4, "127.0.0.2");
        QTest::newRow("two DDP to one address")
            << show({ddp, ddp}) << "Bộ điều khiển 2: Cùng địa chỉ 127.0.0.2 cổng 4048 với Bộ điều khiển 1";
        MatrixConfig outside = a;
        // The region ends at 1900 + 100 = 2000, beyond the frame's width of 1920.
        outside.rect = QRect(1900, 0, 100, 100);
        QTest::newRow("region outside the frame")
            << show({outside}) << "Bộ điều khiển 1: Vùng lấy hình 1900, 0, 100 × 100 nằm ngoài khung hình 1920 × 1080";
        MatrixConfig top = a;
        // The first universe is still valid, but the grid needs four and the last would be 32767 +
        // 3 = 32770.
        top.universe = 32767;
        QTest::newRow("beyond the Art-Net universes")
            << show({top})
            << "Bộ điều khiển 1: Lưới 32 × 16 cần universe 32767–32770, quá universe cuối 32767 của giao thức";
        MatrixConfig sacnSync = loopbackConfig(MatrixProtocol::Sacn, 4, 4, "127.0.0.2");
        sacnSync.sync = true;
        QTest::newRow("sACN sync without a sync universe")
            << show({sacnSync}) << "Bộ điều khiển 1: Đồng bộ sACN cần một universe đồng bộ";
        // A switched-off controller is left out of the checks, so a show holding nothing else has
        // nowhere to send.
        QTest::newRow("nothing enabled") << show({off}) << "Không có bộ điều khiển nào được bật";
        Project gone = show({a});
        gone.interfaceAddress = "192.0.2.77"; // a documentation address: on no machine
        QTest::newRow("interface not on this machine") << gone << "Không có giao diện mạng 192.0.2.77 trên máy này";
        Project loopbackInterface = show({a});
        loopbackInterface.interfaceAddress = "127.0.0.1";
        QTest::newRow("interface present") << loopbackInterface << "";
    }
    void refusedShows()
    {
        QFETCH(Project, project);
        QFETCH(QString, error);
        MatrixSender sender;
        QString why;
        QCOMPARE(sender.start(project, &why), error.isEmpty());
        // On success the text must still be empty, so this also checks that start() writes no
        // message when it accepts a show.
        QCOMPARE(why, error);
        QCOMPARE(sender.isActive(), error.isEmpty());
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
        Project project = show({loopbackConfig(MatrixProtocol(protocol), 32, 16)});
        project.controllers[0].universe = universe;
        // Full brightness and a linear gamma leave colour values as they are, so the expected
        // bytes differ from the picture only in their order.
        project.controllers[0].brightness = 100;
        project.controllers[0].gamma = 1.0;
        project.controllers[0].order = "GRB";
        QVERIFY(sender.start(project));

        const int count = packetsFor(MatrixProtocol(protocol), 512);
        for (int frame = 1; frame <= 2; ++frame) {
            sender.sendFrame(solid(qRgb(200, 100, 50)), project);
            const QList<WirePacket> packets = decodeAll(protocol, rx.take(count));
            QCOMPARE(packets.size(), count);
            for (const WirePacket &p : packets) {
                // The sender's first number is 1. DDP sends number % 15 + 1, so frame 1 arrives as
                // 2 and frame 2 as 3.
                QCOMPARE(p.sequence, protocol == 2 ? frame + 1 : frame); // one number per frame
                if (protocol == 1)
                    QCOMPARE(p.cid, sender.componentId());
            }
            QByteArray expected;
            // The colour 200, 100, 50 is c8, 64, 32 in hex, and GRB order puts 64 first.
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
        Project project = show({loopbackConfig(MatrixProtocol(protocol), 1, 1)});
        QVERIFY(sender.start(project));
        // 0 means that nothing has been sent; the first frame raises it to 1.
        QCOMPARE(sender.currentSequence(), quint8(0));
        // 271 frames go past the wrap at 255 and then through a full DDP cycle of 15.
        for (int frame = 1; frame <= 256 + 15; ++frame) {
            sender.sendFrame(solid(qRgb(1, 2, 3)), project);
            const QList<WirePacket> packets = decodeAll(protocol, rx.take(1));
            QCOMPARE(packets.size(), 1);
            const int sequence = (frame - 1) % 255 + 1; // 1 … 255, then 1 again; never 0
            QCOMPARE(int(sender.currentSequence()), sequence);
            // At the wrap, frame 255 arrives in DDP as 1 and frame 256, number 1 again, as 2, so
            // the short count runs on without a jump.
            QCOMPARE(packets[0].sequence, protocol == 2 ? sequence % 15 + 1 : sequence);
        }
    }

    void nothingIsSentUnlessActive()
    {
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project = show({loopbackConfig(MatrixProtocol::ArtNet, 4, 4)});
        sender.sendFrame(solid(qRgb(255, 0, 0)), project); // never started
        sender.sendBuffers({QByteArray(48, '\x01')});
        // Stopping a sender that was never started must not send the dark frame either.
        sender.stop();
        QVERIFY(rx.quiet());
        QCOMPARE(sender.currentSequence(), quint8(0));

        QVERIFY(sender.start(project));
        // A null picture is passed over entirely: no datagram leaves and no sequence number is
        // used.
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
        Project project = show({loopbackConfig(MatrixProtocol(protocol), 20, 10)});
        QVERIFY(sender.start(project));
        const int count = packetsFor(MatrixProtocol(protocol), 200);
        sender.sendFrame(solid(qRgb(255, 255, 255)), project);
        // Takes the white frame off the socket first, so that everything read afterwards was sent
        // by stop().
        QCOMPARE(rx.take(count).size(), count);

        sender.stop();
        QVERIFY(!sender.isActive());
        // 200 LEDs need 2 universes. sACN therefore sends 2 dark packets and 3 rounds of 2
        // terminated ones, 8 in all; the other protocols send just the dark frame.
        const QList<WirePacket> all = decodeAll(protocol, rx.take(protocol == 1 ? 4 * count : count));
        QCOMPARE(all.size(), protocol == 1 ? 4 * count : count);
        const QList<WirePacket> dark = all.mid(0, count);
        const int first = protocol == 1 ? 1 : 0;
        QCOMPARE(wire::reassemble(protocol, dark, first, 600), QByteArray(600, '\0'));
        // Comparing zeros with zeros says little about how much was sent, so the lengths are added
        // up as well. The pieces of 510 and 90 bytes are even, so Art-Net adds no pad to the sum.
        int carried = 0;
        for (const WirePacket &p : dark)
            carried += int(p.data.size());
        QCOMPARE(carried, 600);
        for (const WirePacket &p : dark)
            QCOMPARE(p.options, 0);

        // sACN then ends each universe's stream with three terminated packets, numbered on; the others are done.
        const QList<WirePacket> ending = all.mid(count);
        // Packets come round by round: with count 2, packets 0 and 1 are universes 1 and 2 under
        // sequence 3, and packets 2 and 3 the same universes under 4. For Art-Net and DDP the list
        // is empty.
        for (int i = 0; i < ending.size(); ++i) {
            QCOMPARE(ending[i].options, 0x40);
            QCOMPARE(ending[i].universe, 1 + i % count);
            QCOMPARE(ending[i].sequence, 3 + i / count);
            QCOMPARE(ending[i].data, QByteArray(ending[i].data.size(), '\0'));
        }
        // sACN used 1 for the picture, 2 for the dark frame and 3 to 5 for the ending.
        QCOMPARE(int(sender.currentSequence()), protocol == 1 ? 5 : 2);

        // A second stop and a late frame must both have no effect, or LEDs could light up again
        // after the stop.
        sender.stop();
        sender.sendFrame(solid(qRgb(255, 255, 255)), project);
        QVERIFY(rx.quiet());
    }

    // Mapping edits reach the LEDs on the next frame; what start checked (address, protocol) stays as started.
    void settingsFollowTheProjectEachFrame()
    {
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project = show({loopbackConfig(MatrixProtocol::ArtNet, 2, 1)});
        project.controllers[0].brightness = 100;
        project.controllers[0].gamma = 1.0;
        QVERIFY(sender.start(project));
        project.controllers[0].host = "::1"; // a later edit of the address is not followed until the next start
        project.controllers[0].protocol = MatrixProtocol::Ddp;
        project.controllers[0].order = "BGR";
        sender.sendFrame(solid(qRgb(10, 20, 30)), project);
        const QList<WirePacket> packets = decodeAll(0, rx.take(1));
        QCOMPARE(packets.size(), 1);
        // The colour 10, 20, 30 is 0a, 14, 1e in hex, reversed by BGR. Two LEDs make 6 bytes, so
        // there is no pad byte.
        QCOMPARE(packets[0].data, QByteArray::fromHex("1e140a 1e140a"));
        // The reported configuration is a mix: the protocol from start() and the colour order from
        // the latest frame.
        QCOMPARE(sender.outputConfig(0).protocol, MatrixProtocol::ArtNet);
        QCOMPARE(sender.outputConfig(0).order, QString("BGR"));
        QCOMPARE(sender.destination(), QHostAddress(QHostAddress::LocalHost));
    }

    void wiringCheckOverAFullLap()
    {
        Receiver rx;
        MatrixSender sender;
        sender.setPortOverride(rx.port());
        Project project = show({loopbackConfig(MatrixProtocol::Ddp, 32, 16)}); // brightness 30: level 76
        QVERIFY(sender.start(project));
        sender.setWiringCheck(true);
        QVERIFY(sender.isWiringCheck());
        // The dot stays on each LED for 3 frames, so a lap over 512 LEDs takes 1536. The loop
        // includes frame 1536 to see the dot return to LED 0.
        for (int frame = 0; frame <= 3 * 512; ++frame) {
            sender.sendFrame(solid(qRgb(0, 255, 0)), project); // the picture is ignored
            const QList<WirePacket> packets = decodeAll(2, rx.take(2));
            QCOMPARE(packets.size(), 2);
            QByteArray expected(512 * 3, '\0');
            // Frames 0 to 2 light LED 0, frames 3 to 5 light LED 1, and frame 1535 is the last on
            // LED 511.
            const int dot = frame / 3 % 512;
            expected.replace(3 * dot, 3, QByteArray(3, char(76)));
            // Written after the dot because the first LED stays red, 0x4c = 76, even while the dot
            // is on it. In the opposite order the first three frames would expect white there.
            expected.replace(0, 3, QByteArray::fromHex("4c0000"));
            QCOMPARE(wire::reassemble(2, packets, 0, 512 * 3), expected);
        }
        // The counter counts frames, not LEDs, and goes on past a full lap: frames 0 to 1536 make
        // 1537.
        QCOMPARE(sender.currentDotCounter(), 3 * 512 + 1);

        sender.setWiringCheck(true); // switching again restarts the dot
        QCOMPARE(sender.currentDotCounter(), 0);
        sender.setWiringCheck(false);
        QCOMPARE(sender.currentDotCounter(), 0);
        // The dot above was checked at the default brightness; full brightness makes green arrive
        // as exactly 00ff00.
        project.controllers[0].brightness = 100;
        project.controllers[0].gamma = 1.0;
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
        Project project = show({loopbackConfig(MatrixProtocol::ArtNet, 32, 16)});
        QVERIFY(sender.start(project));
        for (int frame = 0; frame < 40; ++frame) {
            sender.sendFrame(solid(qRgb(255, 0, 0)), project);
            QCoreApplication::processEvents(); // let any socket notification through
        }
        QVERIFY(sender.isActive());
        QCOMPARE(sender.buffersSent(), 40);
        // A refusal may or may not be reported for a particular send, so only the total of 40
        // frames times 4 packets can be relied on.
        QCOMPARE(sender.datagramsSent() + sender.datagramsDropped(), 40 * 4);

        // A receiver now opens on the same port while the sender simply carries on, without a new
        // start. Its first frame is number 41, as the frames sent to the closed port used up
        // numbers too.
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
        // The port is fixed by the protocol here, so another program may already hold it; the row
        // is then skipped instead of failing.
        Receiver rx(QHostAddress::LocalHost, quint16(port));
        if (!rx.isBound())
            QSKIP("the protocol port is in use on this machine");
        MatrixSender sender;
        // Neither an override nor a port in the configuration is given, so the datagram arrives
        // only if the sender falls back to the protocol's default.
        QVERIFY(sender.start(show({loopbackConfig(MatrixProtocol(protocol), 1, 1)})));
        sender.sendBuffers({QByteArray(3, '\x07')});
        const QList<WirePacket> packets = decodeAll(protocol, rx.take(1));
        QCOMPARE(packets.size(), 1);
    }

    void componentIdIsARandomUuid()
    {
        MatrixSender a, b;
        // The sender has an identifier before any start, independent of a project.
        const QByteArray cid = a.componentId();
        QCOMPARE(cid.size(), 16);
        // The upper half of byte 6 holds the UUID version and the top two bits of byte 8 the
        // variant, binary 10. The uchar casts keep a byte of 0x80 or above from turning negative.
        QCOMPARE(uchar(cid.at(6)) >> 4, 4);      // version 4, in RFC 4122 byte order
        QCOMPARE(uchar(cid.at(8)) & 0xC0, 0x80); // RFC 4122 variant
        QVERIFY(cid != b.componentId());
        QCOMPARE(a.componentId(), cid); // fixed for the sender's life
    }
};

// Creates a QCoreApplication, which processEvents() and applicationFilePath() need, but no GUI
// application. QImage works without one.
QTEST_GUILESS_MAIN(TestMatrixSender)
#include "tst_matrixsender.moc"
