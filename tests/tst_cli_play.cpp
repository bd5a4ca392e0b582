// lumivane-cli schedule and play: the dry run's timeline, and the headless player on a loopback receiver,
// killed and resumed.
#include "tests/support/cli.h"
#include "tests/support/files.h"

#include <QElapsedTimer>
#include <QImage>
#include <QNetworkDatagram>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

// The LED bytes of a DDP datagram (10-byte header, data length big-endian at 8).
QByteArray ddpLeds(const QByteArray &d)
{
    return d.size() < 10 ? QByteArray() : d.mid(10, (quint8(d[8]) << 8) | quint8(d[9]));
}

QByteArray flat(int r, int g, int b)
{
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes.append(char(r)).append(char(g)).append(char(b));
    return bytes;
}

} // namespace

class TestCliPlay : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Two flat scenes, red and blue, on a 4 × 2 DDP matrix at full brightness and gamma 1, with plan holding the
    // "playlist" and "schedule" objects.
    QString makeShow(const QString &name, const QJsonObject &plan)
    {
        QJsonArray scenes;
        for (const auto &[id, colour] : {std::pair{"red", QColor(200, 0, 0)}, std::pair{"blue", QColor(0, 0, 200)}}) {
            QImage still(64, 36, QImage::Format_RGB32);
            still.fill(colour);
            support::saveImage(dir.filePath(QString(id) + ".png"), still);
            const QJsonObject layer{{"type", 0}, {"path", QString(id) + ".png"}, {"x", 0}, {"y", 0}, {"w", 64}, {"h", 36}};
            scenes.append(QJsonObject{{"id", id}, {"name", id}, {"layers", QJsonArray{layer}}});
        }
        QJsonObject root{{"format", "kv-lumivane"},
                         {"width", 64},
                         {"height", 36},
                         {"transition", "cut"},
                         {"scenes", scenes},
                         {"matrix", QJsonObject{{"protocol", 2},
                                                {"width", 4},
                                                {"height", 2},
                                                {"brightness", 100},
                                                {"gamma", 1.0},
                                                {"host", "127.0.0.1"}}}};
        for (auto it = plan.begin(); it != plan.end(); ++it)
            root.insert(it.key(), it.value());
        const QString path = dir.filePath(name);
        support::writeJson(path, root);
        return path;
    }

private slots:
    // The dry run in both forms, hand-worked: the evening rule past midnight at half brightness, the playlist
    // around it, merged where nothing changes.
    void dryRun()
    {
        const QString show = makeShow("dry.lmvx", QJsonDocument::fromJson(R"({
            "playlist": {"entries": [{"scene": "red", "seconds": 20}]},
            "schedule": {"outside": "playlist", "rules": [
                {"name": "Evening", "days": ["thu"], "start": "22:00", "end": "02:00", "play": "scene:blue",
                 "brightness": 50},
                {"name": "Broken", "start": "12:60", "end": "13:00", "play": "black"}]}})")
                                                      .object());
        const QStringList common{"schedule", show, "--from", "2026-12-24 18:00", "--hours", "48", "--zone",
                                 "America/New_York"};
        const support::CliRun text = support::runCli(common);
        QCOMPARE(text.code, 0);
        QCOMPARE(text.out, QString("2026-12-24 18:00  2026-12-24 22:00  playlist  (outside the rules)\n"
                                   "2026-12-24 22:00  2026-12-25 02:00  scene:blue (blue)  rule Evening  brightness 50%\n"
                                   "2026-12-25 02:00  2026-12-26 18:00  playlist  (outside the rules)\n"));
        QCOMPARE(text.err, QString("Quy tắc «Broken»: giờ hoặc ngày không hợp lệ, bỏ qua quy tắc.\n"));

        const support::CliRun json = support::runCli(common + QStringList{"--json"});
        QCOMPARE(json.code, 0);
        const QJsonArray expected = QJsonDocument::fromJson(R"([
            {"start": "2026-12-24T18:00:00", "end": "2026-12-24T22:00:00", "play": "playlist", "rule": null,
             "brightness": null},
            {"start": "2026-12-24T22:00:00", "end": "2026-12-25T02:00:00", "play": "scene:blue", "rule": "Evening",
             "brightness": 50},
            {"start": "2026-12-25T02:00:00", "end": "2026-12-26T18:00:00", "play": "playlist", "rule": null,
             "brightness": null}])")
                                        .array();
        QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).array(), expected);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("no hours") << QStringList{"--hours", "0"} << "--hours 0: hours from 1 to 8784";
        QTest::newRow("not a time") << QStringList{"--from", "2026-12-24 25:00"}
                                    << "--from 2026-12-24 25:00: a local time as \"YYYY-MM-DD HH:MM\"";
        QTest::newRow("not a zone") << QStringList{"--zone", "Mars/Base"}
                                    << "--zone Mars/Base: not a time zone (e.g. Europe/Berlin)";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, firstLine);
        const support::CliRun r = support::runCli(QStringList{"schedule", makeShow("usage.lmvx", {})} + args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err.section('\n', 0, 0), firstLine);
    }

    // The player on the wire: the playlist's entries in turn, then killed with SIGKILL while the long entry is on
    // air; restarted with --resume, the wall shows that entry again (not the first one) within 3 s of the restart.
    void killedAndResumed()
    {
        const QString show = makeShow("resume.lmvx", QJsonDocument::fromJson(R"({
            "playlist": {"entries": [{"scene": "red", "seconds": 1}, {"scene": "blue", "seconds": 600}]}})")
                                                         .object());
        const QString state = dir.filePath("state/playback.json");
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        const QStringList args{"play", show, "--state", state, "--port", QString::number(receiver.localPort()),
                               "--seconds", "20"};
        // Reads datagrams until the LEDs show want or the limit passes; the ms that took, or -1.
        auto waitFor = [&](const QByteArray &want, int limitMs) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < limitMs) {
                receiver.waitForReadyRead(20);
                while (receiver.hasPendingDatagrams()) {
                    QByteArray d(int(receiver.pendingDatagramSize()), 0);
                    receiver.readDatagram(d.data(), d.size());
                    if (ddpLeds(d) == want)
                        return int(t.elapsed());
                }
            }
            return -1;
        };

        QProcess first;
        support::startCli(first, args);
        QVERIFY(waitFor(flat(200, 0, 0), 10000) >= 0);
        QVERIFY(waitFor(flat(0, 0, 200), 5000) >= 0);
        first.kill(); // SIGKILL: no dark frame, no last word
        QVERIFY(first.waitForFinished(5000));
        QVERIFY(QFile::exists(state));
        while (receiver.hasPendingDatagrams())
            receiver.receiveDatagram();

        QProcess second;
        QElapsedTimer restart;
        restart.start();
        support::startCli(second, args + QStringList{"--resume"});
        bool redSeen = false;
        int blueAfterMs = -1;
        while (restart.elapsed() < 10000 && blueAfterMs < 0) {
            receiver.waitForReadyRead(20);
            while (receiver.hasPendingDatagrams()) {
                QByteArray d(int(receiver.pendingDatagramSize()), 0);
                receiver.readDatagram(d.data(), d.size());
                redSeen = redSeen || ddpLeds(d) == flat(200, 0, 0);
                if (ddpLeds(d) == flat(0, 0, 200)) {
                    blueAfterMs = int(restart.elapsed());
                    break;
                }
            }
        }
        second.kill();
        second.waitForFinished(5000);
        qInfo("scheduled picture back %d ms after the restart", blueAfterMs);
        QVERIFY2(blueAfterMs >= 0 && blueAfterMs < 3000, qPrintable(QString::number(blueAfterMs)));
        QVERIFY(!redSeen); // it continued, rather than starting the playlist again
    }

    // A state file that cannot be used is said on standard error, and the show starts from the beginning.
    void badStateStartsFresh()
    {
        const QString show = makeShow("fresh.lmvx", QJsonDocument::fromJson(R"({
            "playlist": {"entries": [{"scene": "red", "seconds": 5}]}})")
                                                        .object());
        const QString state = dir.filePath("broken-state.json");
        support::writeFile(state, "{\"format\": \"lumivane-playback\", \"proj");
        const support::CliRun r = support::runCli(
            {"play", show, "--state", state, "--resume", "--seconds", "0.3", "--host", "127.0.0.1", "--port", "9"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains("không đọc được, phát lại từ đầu"), qPrintable(r.err));
        QVERIFY2(r.out.contains("scene:red (red) entry 1"), qPrintable(r.out));
    }
};

QTEST_GUILESS_MAIN(TestCliPlay)
#include "tst_cli_play.moc"
