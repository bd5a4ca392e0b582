// lumivane-cli send against a receiver on loopback, decoding what arrives independently of the packet builders.
#include "tests/support/cli.h"
#include "tests/support/files.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

// The LED bytes of one datagram, or an empty array when it is not a data packet of the protocol.
QByteArray ledBytes(int protocol, const QByteArray &d)
{
    switch (protocol) {
    case 0: // ArtDmx: "Art-Net\0", opcode 0x5000 little-endian, length big-endian at 16, data from 18
        // The size check comes first because bytes 8 to 17 are read without further tests. The
        // explicit length 8 makes the closing NUL part of the comparison, and a packet with
        // another opcode gives an empty array.
        if (d.size() < 18 || !d.startsWith(QByteArray("Art-Net\0", 8)) || quint8(d[8]) != 0x00 || quint8(d[9]) != 0x50)
            return {};
        return d.mid(18, (quint8(d[16]) << 8) | quint8(d[17]));
    case 1: // E1.31: DMX start code at 125, data from 126; the property count at 123 includes the start code
        // The length 12 keeps the three padding zeros of the identifier in the comparison. 126
        // bytes is the least size at which the count and the start code can both be present.
        if (d.size() < 126 || d.mid(4, 12) != QByteArray("ASC-E1.17\0\0\0", 12))
            return {};
        // For the 4 × 2 matrix the count is 25: one start code and 24 LED bytes, so 24 are taken.
        return d.mid(126, ((quint8(d[123]) << 8) | quint8(d[124])) - 1);
    default: // DDP: 10-byte header, data length big-endian at 8
        // No signature is tested here, only the size. A length field larger than the datagram is
        // harmless, since mid() stops at the end and the comparison with the expected bytes then
        // fails.
        if (d.size() < 10)
            return {};
        return d.mid(10, (quint8(d[8]) << 8) | quint8(d[9]));
    }
}

// makeShow stores no port and the tests using runAndReceive pass no --port, so the receiver has to
// listen where the tool sends by default. The destination lines in drivesLoopbackReceiver_data
// carry the same three numbers.
quint16 portOf(int protocol)
{
    return protocol == 0 ? 6454 : protocol == 1 ? 5568 : 4048;
}

} // namespace

// Each test runs the real tool as a process and judges it by exit code, printed lines and
// datagrams. Exit code 2 stands for bad arguments, 1 for a run that failed. Tests going through
// runAndReceive need the protocol's fixed port and skip if it is taken;
// drivesEveryEnabledController lets the system choose ports instead.
class TestCliSend : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // A 320 × 180 show whose only scene is one flat colour, sent to a 4 × 2 matrix at full brightness, gamma 1.
    QString makeShow(int protocol)
    {
        QImage still(320, 180, QImage::Format_RGB32);
        // A flat colour gives every LED the same value however the picture is scaled down, and
        // three different channel values make a swapped colour order visible.
        still.fill(QColor(200, 100, 50));
        support::saveImage(dir.filePath("flat.png"), still);
        // The image path is relative, so flat.png and the show must stay in the same directory.
        // The layer covers the whole canvas, leaving no background to mix into an LED.
        const QJsonObject layer{{"type", 0}, {"path", "flat.png"}, {"x", 0}, {"y", 0}, {"w", 320}, {"h", 180}};
        // The stored host lies in a block reserved for documentation, so data reaches a loopback
        // receiver only when --host or a controller entry replaces it. The matrix has no name,
        // which is why the output calls it "controller 1".
        const QJsonObject root{
            {"format", "kv-lumivane"},
            {"width", 320},
            {"height", 180},
            {"scenes", QJsonArray{QJsonObject{{"name", "Flat"}, {"layers", QJsonArray{layer}}}}},
            {"matrix", QJsonObject{{"protocol", protocol},
                                   {"width", 4},
                                   {"height", 2},
                                   {"brightness", 100},
                                   {"gamma", 1.0},
                                   {"host", "192.0.2.1"}}},
        };
        // One file per protocol: a second call with the same number overwrites the earlier show.
        const QString path = dir.filePath(QString("show%1.lmvx").arg(protocol));
        support::writeJson(path, root);
        return path;
    }

    // Runs the tool while collecting what reaches the protocol's port on 127.0.0.1 (bounded in time).
    bool runAndReceive(int protocol, const QStringList &args, QList<QByteArray> *received, QString *out)
    {
        QUdpSocket receiver;
        // Binding comes before the tool starts, so the first datagram cannot be missed. If it
        // fails, no process is started and both output parameters stay untouched.
        if (!receiver.bind(QHostAddress::LocalHost, portOf(protocol)))
            return false;
        QProcess p;
        support::startCli(p, args);
        QElapsedTimer limit;
        limit.start();
        // The loop ends once the tool has exited and a further 100 ms bring nothing, so packets
        // sent just before the exit, such as the dark frame, are still collected. The 20 s limit
        // stops a tool that hangs.
        while (limit.elapsed() < 20000) {
            receiver.waitForReadyRead(20);
            while (receiver.hasPendingDatagrams()) {
                // The buffer takes the size of the waiting datagram, because readDatagram drops
                // whatever does not fit.
                QByteArray d(int(receiver.pendingDatagramSize()), 0);
                receiver.readDatagram(d.data(), d.size());
                received->append(d);
            }
            // waitForFinished also lets the process object notice that the tool has ended.
            if ((p.state() == QProcess::NotRunning || p.waitForFinished(1)) && !receiver.waitForReadyRead(100))
                break;
        }
        p.waitForFinished(1000);
        *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private slots:
    void drivesLoopbackReceiver_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("destination");
        // The show sets no universe, so the rows also fix the defaults: 0 for Art-Net, 1 for sACN,
        // and none printed for DDP.
        QTest::newRow("Art-Net") << 0 << "controller 1: Art-Net to 127.0.0.1:6454, 4 × 2 LEDs, universe 0";
        QTest::newRow("sACN") << 1 << "controller 1: sACN to 127.0.0.1:5568, 4 × 2 LEDs, universe 1";
        QTest::newRow("DDP") << 2 << "controller 1: DDP to 127.0.0.1:4048, 4 × 2 LEDs";
    }
    void drivesLoopbackReceiver()
    {
        QFETCH(int, protocol);
        QFETCH(QString, destination);
        QList<QByteArray> received;
        QString out;
        const QStringList args{"send", makeShow(protocol), "--scene", "1", "--seconds", "0.5", "--host", "127.0.0.1"};
        if (!runAndReceive(protocol, args, &received, &out) && received.isEmpty())
            QSKIP("the protocol's port is taken on this machine");
        // At least five datagrams keep the middle one apart from both ends: with 5, index 2 is the
        // picture and index 4 the dark frame.
        QVERIFY2(received.size() >= 5, qPrintable(out));
        QByteArray picture;
        // Eight LEDs of three bytes make 24. Full brightness and gamma 1 let the scene's colour
        // through unchanged.
        for (int i = 0; i < 8; ++i)
            picture.append(char(200)).append(char(100)).append(char(50));
        QCOMPARE(ledBytes(protocol, received.at(received.size() / 2)), picture);
        QCOMPARE(ledBytes(protocol, received.last()), QByteArray(24, 0)); // dark on stop
        // Where the frames go is said before they go; the counts after, the controller's and the total.
        const QStringList lines = out.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), destination);
        // The frame count depends on timing and is left open, but the packet count must equal the
        // datagrams received, the dark ones included.
        QVERIFY2(QRegularExpression(QString("^controller 1: \\d+ frames, %1 packets$").arg(received.size()))
                     .match(lines.at(1))
                     .hasMatch(),
                 qPrintable(out));
        QVERIFY2(lines.at(2).startsWith("Sent ") && lines.at(2).endsWith(QString(" %1 packets").arg(received.size())),
                 qPrintable(out));
    }

    // Every datagram refused (port 0 takes none): the reason, and failure, instead of "Sent … 0 packets".
    void nothingSentIsAFailure()
    {
        // Port 0 passes the argument check, so this fails while sending, with code 1, and not as a
        // usage error.
        const support::CliRun r = support::runCli(
            {"send", makeShow(2), "--scene", "1", "--seconds", "0.2", "--host", "127.0.0.1", "--port", "0"});
        QCOMPARE(r.code, 1);
        // The whole output is compared, so a count line or a "Sent" line after the destination
        // would fail the test.
        QCOMPARE(r.out.trimmed(), QString("controller 1: DDP to 127.0.0.1:0, 4 × 2 LEDs"));
        // Only the beginning is compared, as the reason after the colon is left open.
        QVERIFY2(r.err.trimmed().section('\n', -1).startsWith("No packet could be sent to 127.0.0.1:0: "),
                 qPrintable(r.err));
    }

    void wiringCheckReplacesThePicture()
    {
        QList<QByteArray> received;
        QString out;
        const QStringList args{"send",   makeShow(2), "--scene",       "1", "--seconds", "0.2",
                               "--host", "127.0.0.1", "--wiring-check"};
        if (!runAndReceive(2, args, &received, &out) && received.isEmpty())
            QSKIP("the protocol's port is taken on this machine");
        QVERIFY(!received.isEmpty());
        QByteArray first(24, 0);
        // Byte 0 is the red of LED 0. The value 255 cannot come from the scene, whose red is 200.
        first[0] = char(255); // LED 0 red, nothing else
        QCOMPARE(ledBytes(2, received.first()), first);
    }

    void invalidHostSendsNothing()
    {
        // The address has only three parts. It is reported as a failure of the controller, code 1,
        // and not as a usage error.
        const support::CliRun r =
            support::runCli({"send", makeShow(0), "--scene", "1", "--seconds", "1", "--host", "192.168.1"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed().section('\n', -1), QString("Bộ điều khiển 1: Địa chỉ IP không hợp lệ: 192.168.1"));
    }

    // Every enabled controller of the show, each on its own loopback address, or only the one named.
    void drivesEveryEnabledController_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("destinations"); // the first lines, in list order
        QTest::addColumn<QList<bool>>("fed");          // which receiver got data
        // %1, %2 and %3 stand for the ports of the three receivers, known only once the sockets
        // are bound.
        QTest::newRow("all enabled") << QStringList{}
                                     << QStringList{"Floor: Art-Net to 127.0.0.2:%1, 4 × 2 LEDs, universe 0, synced",
                                                    "controller 2: DDP to 127.0.0.3:%2, 4 × 2 LEDs"}
                                     << QList<bool>{true, true};
        // The second controller has no name of its own, so it is addressed by its position in the
        // list.
        QTest::newRow("one by name") << QStringList{"--controller", "controller 2"}
                                     << QStringList{"controller 2: DDP to 127.0.0.3:%2, 4 × 2 LEDs"}
                                     << QList<bool>{false, true};
        // Naming a controller drives it even though it is disabled. The fed column covers only the
        // first two receivers; the third is checked separately at the end of the test.
        QTest::newRow("a disabled one by name")
            << QStringList{"--controller", "Spare"}
            << QStringList{"Spare: sACN to 127.0.0.4:%3, 4 × 2 LEDs, universe 1"} << QList<bool>{false, false};
    }
    void drivesEveryEnabledController()
    {
        QFETCH(QStringList, extra);
        QFETCH(QStringList, destinations);
        QFETCH(QList<bool>, fed);
        QUdpSocket a, b, spare;
        // Port 0 asks the system for a free port, so this test does not depend on the protocols'
        // usual ports.
        QVERIFY(a.bind(QHostAddress("127.0.0.2"), 0) && b.bind(QHostAddress("127.0.0.3"), 0) &&
                spare.bind(QHostAddress("127.0.0.4"), 0));
        QJsonObject root = QJsonDocument::fromJson(support::readFile(makeShow(0))).object();
        const QJsonObject base = root["matrix"].toObject();
        // The three start as copies of the single matrix, Art-Net with the same size and colour
        // settings, and change only what differs.
        QJsonObject floor = base, wall = base, off = base;
        floor["name"] = "Floor";
        floor["host"] = "127.0.0.2";
        floor["port"] = a.localPort();
        floor["sync"] = true;
        wall["protocol"] = 2;
        wall["host"] = "127.0.0.3";
        wall["port"] = b.localPort();
        off["name"] = "Spare";
        off["protocol"] = 1;
        off["host"] = "127.0.0.4";
        off["port"] = spare.localPort();
        off["enabled"] = false;
        // The "matrix" object stays in the file beside the list, yet the expected lines name only
        // the controllers of the list.
        root["controllers"] = QJsonArray{floor, wall, off};
        const QString path = dir.filePath("many.lmvx");
        support::writeJson(path, root);

        // No --host is given, so each controller uses its own address. The datagrams wait in the
        // sockets until the run is over.
        const support::CliRun r =
            support::runCli(QStringList{"send", path, "--scene", "1", "--seconds", "0.3"} + extra);
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.trimmed().split('\n');
        for (int i = 0; i < destinations.size(); ++i)
            QCOMPARE(lines.at(i), QString(destinations.at(i))
                                      .replace("%1", QString::number(a.localPort()))
                                      .replace("%2", QString::number(b.localPort()))
                                      .replace("%3", QString::number(spare.localPort())));
        // Two controllers give 5 lines, one gives 3.
        QCOMPARE(lines.size(), 2 * destinations.size() + 1); // a count line per controller, then the total
        QCOMPARE(QList<bool>({a.hasPendingDatagrams(), b.hasPendingDatagrams()}), fed);
        if (extra.contains("Spare"))
            QVERIFY(spare.hasPendingDatagrams());
    }

    void unknownControllerName()
    {
        const support::CliRun r =
            support::runCli({"send", makeShow(0), "--scene", "1", "--seconds", "1", "--controller", "Nope"});
        QCOMPARE(r.code, 1);
        // A show with only a "matrix" object still offers one selectable name, its default.
        QCOMPARE(r.err.trimmed().section('\n', -1), QString("No controller is named Nope; the show has: controller 1"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no seconds") << QStringList{"send", "x.lmvx", "--scene", "1"};
        // Scenes are counted from 1 on the command line, so 0 is refused.
        QTest::newRow("scene zero") << QStringList{"send", "x.lmvx", "--scene", "0", "--seconds", "1"};
        QTest::newRow("negative seconds") << QStringList{"send", "x.lmvx", "--scene", "1", "--seconds", "-1"};
        QTest::newRow("host without value")
            << QStringList{"send", "x.lmvx", "--scene", "1", "--seconds", "1", "--host"};
        // 70000 is above 65535, the highest port number.
        QTest::newRow("port out of range")
            << QStringList{"send", "x.lmvx", "--scene", "1", "--seconds", "1", "--port", "70000"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QCOMPARE(support::runCli(args).code, 2);
    }
};

QTEST_MAIN(TestCliSend)
#include "tst_cli_send.moc"
