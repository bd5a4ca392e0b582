#include "app/startup.h"
#include "output/matrixdialog.h"
#include "output/matrixsender.h"
#include "output/outputwindow.h"
#include "remote/httpserver.h"
#include "remote/livecontrol.h"
#include "remote/oscserver.h"
#include "remote/remotecontrol.h"
#include "remote/remotesettings.h"
#include "remote/tokenstore.h"
#include "render/engine.h"
#include "ui/mainwindow.h"
#include "ui/remotedialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebSocket>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <lo/lo.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

Project threeScenes()
{
    Project p = Project::createNew();
    p.scenes[0].name = "Intro";
    for (const char *name : {"Song", "Finale"}) {
        Scene s;
        s.id = newId();
        s.name = name;
        p.scenes.append(s);
    }
    p.transition = "cut";
    // Matrix frames go nowhere but this computer.
    p.controllers[0].host = "127.0.0.1";
    return p;
}

struct Reply
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// One request on its own connection, written byte for byte as given (the server runs on this thread, so the wait
// turns the event loop).
Reply rawRequest(quint16 port, const QByteArray &bytes, int timeoutMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return {};
    socket.write(bytes);
    QByteArray data;
    const bool finished = QTest::qWaitFor(
        [&] {
            data += socket.readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end < 0)
                return socket.state() == QAbstractSocket::UnconnectedState;
            const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
            const auto m = length.match(QString::fromLatin1(data.left(end)));
            if (m.hasMatch() && data.size() - end - 4 >= m.captured(1).toLongLong())
                return true;
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    data += socket.readAll();
    Reply r;
    if (!finished)
        return r;
    const qsizetype end = data.indexOf("\r\n\r\n");
    r.head = data.left(end);
    r.body = end < 0 ? QByteArray() : data.mid(end + 4);
    const QList<QByteArray> first = data.left(data.indexOf("\r\n")).split(' ');
    r.status = first.size() > 1 ? first.at(1).toInt() : 0;
    return r;
}

Reply http(quint16 port, const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
           const QList<QByteArray> &extra = {})
{
    QByteArray req = method + ' ' + path + " HTTP/1.1\r\n";
    bool host = false;
    for (const QByteArray &h : extra) {
        req += h + "\r\n";
        host = host || h.toLower().startsWith("host:");
    }
    if (!host)
        req += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    req += "Connection: close\r\n";
    if (!body.isEmpty() || method == "PUT" || method == "POST")
        req += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return rawRequest(port, req + "\r\n" + body);
}

QByteArray webSocketHandshake(quint16 port, const QByteArray &target, const QByteArray &origin)
{
    QByteArray req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n";
    if (!origin.isEmpty())
        req += "Origin: " + origin + "\r\n";
    return req + "\r\n";
}

// An OSC message of path with the arguments added by fill, as bytes for the wire.
QByteArray osc(const char *path, const std::function<void(lo_message)> &fill = {})
{
    lo_message m = lo_message_new();
    if (fill)
        fill(m);
    size_t size = 0;
    void *data = lo_message_serialise(m, path, nullptr, &size);
    QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
    free(data);
    lo_message_free(m);
    return bytes;
}

struct OscIn
{
    QByteArray path;
    QByteArray types;
    QList<QVariant> args;
};

OscIn decode(QByteArray bytes)
{
    OscIn in;
    int result = 0;
    lo_message m = lo_message_deserialise(bytes.data(), size_t(bytes.size()), &result);
    if (!m)
        return in;
    in.path = lo_get_path(bytes.data(), bytes.size());
    in.types = lo_message_get_types(m);
    lo_arg **argv = lo_message_get_argv(m);
    for (int i = 0; i < in.types.size(); ++i) {
        // The arguments are only 4-byte aligned: copied out, never read through the union.
        switch (in.types.at(i)) {
        case 'i': {
            qint32 v;
            std::memcpy(&v, argv[i], sizeof v);
            in.args.append(v);
            break;
        }
        case 'f': {
            float v;
            std::memcpy(&v, argv[i], sizeof v);
            in.args.append(double(v));
            break;
        }
        case 's':
            in.args.append(QString::fromUtf8(reinterpret_cast<const char *>(argv[i])));
            break;
        default:
            in.args.append(QVariant());
        }
    }
    lo_message_free(m);
    return in;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A command as the window's own controls give it, and the same through HTTP and OSC.
struct Command
{
    std::function<void(MainWindow &)> prepare; // run on both windows first (may be empty)
    std::function<void(MainWindow &)> byHand;
    QByteArray method, path, body;
    QByteArray oscPath;
    std::function<void(lo_message)> oscArgs;
};

QPushButton *buttonWithText(MainWindow &w, const char *text)
{
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->text() == QString::fromUtf8(text))
            return b;
    }
    return nullptr;
}

QMap<QString, Command> commands()
{
    QMap<QString, Command> c;
    c["take scene 2"] = {{},     [](MainWindow &w) { w.takeLive(1, QString()); },
                         "POST", "/api/v1/scenes/2/take",
                         {},     "/lumivane/scene/2/take",
                         {}};
    const auto live = [](MainWindow &w) { w.takeLive(0, QString()); };
    c["take scene 3 with a fade of 700 ms"] = {live,
                                               [](MainWindow &w) { w.takeLive(2, "fade", 700); },
                                               "POST",
                                               "/api/v1/scenes/3/take",
                                               R"({"transition": "fade", "ms": 700})",
                                               "/lumivane/scene/3/take",
                                               [](lo_message m) {
                                                   lo_message_add_string(m, "fade");
                                                   lo_message_add_int32(m, 700);
                                               }};
    c["edit scene 3"] = {{},     [](MainWindow &w) { w.scenesStrip()->setCurrentRow(2); },
                         "POST", "/api/v1/scenes/3/edit",
                         {},     "/lumivane/scene/3/edit",
                         {}};
    const auto editThird = [](MainWindow &w) { w.scenesStrip()->setCurrentRow(2); };
    c["take"] = {editThird, [](MainWindow &w) { buttonWithText(w, "▶  PHÁT")->click(); },
                 "POST",    "/api/v1/take",
                 {},        "/lumivane/take",
                 {}};
    c["cut"] = {
        editThird, [](MainWindow &w) { buttonWithText(w, "CẮT")->click(); }, "POST", "/api/v1/cut", {}, "/lumivane/cut",
        {}};
    c["fade"] = {editThird, [](MainWindow &w) { buttonWithText(w, "MỜ")->click(); },
                 "POST",    "/api/v1/fade",
                 {},        "/lumivane/fade",
                 {}};
    c["blackout on"] = {{},
                        [](MainWindow &w) { w.blackoutToggle()->click(); },
                        "PUT",
                        "/api/v1/blackout",
                        R"({"on": true})",
                        "/lumivane/blackout",
                        [](lo_message m) { lo_message_add_int32(m, 1); }};
    c["freeze on"] = {live,
                      [](MainWindow &w) { w.freezeToggle()->click(); },
                      "PUT",
                      "/api/v1/freeze",
                      R"({"on": true})",
                      "/lumivane/freeze",
                      [](lo_message m) { lo_message_add_int32(m, 1); }};
    c["freeze off"] = {[](MainWindow &w) { w.freezeToggle()->click(); },
                       [](MainWindow &w) { w.freezeToggle()->click(); },
                       "PUT",
                       "/api/v1/freeze",
                       R"({"on": false})",
                       "/lumivane/freeze",
                       [](lo_message m) { lo_message_add_int32(m, 0); }};
    c["quick text with its effect"] = {{},
                                       [](MainWindow &w) {
                                           w.quickText()->setText("Hello");
                                           for (QComboBox *combo : w.findChildren<QComboBox *>()) {
                                               const int row = combo->findData(QStringLiteral("blink"));
                                               if (row >= 0 && combo->parent() == w.quickText()->parent())
                                                   combo->setCurrentIndex(row);
                                           }
                                           w.overlayToggle()->click();
                                       },
                                       "PUT",
                                       "/api/v1/quicktext",
                                       R"({"text": "Hello", "effect": "blink"})",
                                       "/lumivane/quicktext",
                                       [](lo_message m) {
                                           lo_message_add_string(m, "Hello");
                                           lo_message_add_string(m, "blink");
                                       }};
    c["quick text cleared"] = {[](MainWindow &w) {
                                   w.quickText()->setText("Hello");
                                   w.overlayToggle()->click();
                               },
                               [](MainWindow &w) { w.overlayToggle()->click(); },
                               "DELETE",
                               "/api/v1/quicktext",
                               {},
                               "/lumivane/quicktext",
                               [](lo_message m) { lo_message_add_string(m, ""); }};
    c["test pattern green"] = {{},
                               [](MainWindow &w) {
                                   for (QAction *a : w.testPatternButton()->menu()->actions()) {
                                       if (a->data().toInt() == 3)
                                           a->trigger();
                                   }
                               },
                               "PUT",
                               "/api/v1/testpattern",
                               R"({"pattern": 3})",
                               "/lumivane/testpattern",
                               [](lo_message m) { lo_message_add_int32(m, 3); }};
    c["LED output on"] = {{},
                          [](MainWindow &w) { w.ledToggle()->click(); },
                          "PUT",
                          "/api/v1/led",
                          R"({"on": true})",
                          "/lumivane/led",
                          [](lo_message m) { lo_message_add_int32(m, 1); }};
    c["matrix sending on"] = {{},
                              [](MainWindow &w) {
                                  w.openMatrixDialog();
                                  w.ledMatrixDialog()->findChild<QPushButton *>("start")->click();
                                  w.ledMatrixDialog()->hide();
                              },
                              "PUT",
                              "/api/v1/matrix",
                              R"({"on": true})",
                              "/lumivane/matrix",
                              [](lo_message m) { lo_message_add_int32(m, 1); }};
    return c;
}

// What the operator sees of the live state, without what moves with time.
struct Seen
{
    LiveState state;
    QString status;
    QStringList strip;
    QString testButton, ledButton, matrixButton;
    bool outputShown;
    QString takenWith; // the transition of the last take and its length
    double takenSeconds;

    static Seen of(MainWindow &w)
    {
        Seen s{w.liveState(),
               w.statusText()->text(),
               {},
               w.testPatternButton()->text(),
               w.ledToggle()->text(),
               w.matrixToggle()->text(),
               w.output()->isVisible(),
               w.liveEngine()->transitionKind(),
               w.liveEngine()->transitionSeconds()};
        // How far a transition has run depends on when it is looked at.
        s.state.fps = 0;
        s.state.runningTransition.clear();
        s.state.transitionProgress = 1;
        // The other window's scene ids differ: compare by name and place.
        for (auto &scene : s.state.scenes)
            scene.id.clear();
        for (int i = 0; i < w.scenesStrip()->count(); ++i)
            s.strip.append(w.scenesStrip()->item(i)->text());
        return s;
    }
};

// A page open in headless Chromium, driven through its debugging socket: what the page's script has made of it is
// read as it is now, with no virtual clock racing the page's own connection.
class BrowserPage
{
public:
    BrowserPage() = default;
    BrowserPage(const BrowserPage &) = delete;
    BrowserPage &operator=(const BrowserPage &) = delete;
    ~BrowserPage()
    {
        chromium.kill();
        chromium.waitForFinished(5000);
    }

    // Opens url in the browser found at browser; false with the reason in error.
    bool open(const QString &browser, const QString &url, QString *error)
    {
        QStringList args{"--headless=new",
                         "--disable-gpu",
                         "--no-first-run",
                         "--disable-background-networking",
                         "--user-data-dir=" + profile.path(),
                         "--remote-debugging-address=127.0.0.1",
                         "--remote-debugging-port=0",
                         url};
#ifdef Q_OS_UNIX
        // Chromium refuses to start as root with its sandbox on; anyone else keeps it.
        if (::geteuid() == 0)
            args.prepend("--no-sandbox");
#endif
        chromium.start(browser, args);
        QByteArray said;
        const QRegularExpression listening(QStringLiteral("DevTools listening on ws://127\\.0\\.0\\.1:(\\d+)/"));
        QRegularExpressionMatch m;
        if (!QTest::qWaitFor(
                [&] {
                    said += chromium.readAllStandardError();
                    m = listening.match(QString::fromUtf8(said));
                    return m.hasMatch();
                },
                30000)) {
            *error = QStringLiteral("the browser did not open its debugging socket: ") + QString::fromUtf8(said);
            return false;
        }
        const quint16 debugPort = quint16(m.captured(1).toUInt());
        const QString port = QString::number(QUrl(url).port());
        QString pageSocket;
        if (!QTest::qWaitFor(
                [&] {
                    const Reply list = rawRequest(debugPort, "GET /json/list HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                                 QByteArray::number(debugPort) + "\r\n\r\n");
                    for (const QJsonValue &target : QJsonDocument::fromJson(list.body).array()) {
                        if (target["type"].toString() == "page" && target["url"].toString().contains(port))
                            pageSocket = target["webSocketDebuggerUrl"].toString();
                    }
                    return !pageSocket.isEmpty();
                },
                10000)) {
            *error = QStringLiteral("the browser lists no page for ") + url;
            return false;
        }
        QObject::connect(&debug, &QWebSocket::textMessageReceived, &debug, [this](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.contains("id"))
                answers.insert(o["id"].toInt(), o);
        });
        debug.open(QUrl(pageSocket));
        if (!QTest::qWaitFor([&] { return debug.state() == QAbstractSocket::ConnectedState; }, 10000)) {
            *error = debug.errorString() + " " + pageSocket;
            return false;
        }
        return true;
    }

    // The value of a script expression in the page, as a string; empty when the page does not answer.
    QString evaluate(const QString &expression)
    {
        const int id = ++lastId;
        const QJsonObject call{{"id", id},
                               {"method", "Runtime.evaluate"},
                               {"params", QJsonObject{{"expression", expression}, {"returnByValue", true}}}};
        debug.sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
        if (!QTest::qWaitFor([&] { return answers.contains(id); }, 5000))
            return QString();
        return answers.take(id).value("result").toObject().value("result").toObject().value("value").toString();
    }

private:
    QTemporaryDir profile;
    QProcess chromium;
    QWebSocket debug;
    QMap<int, QJsonObject> answers;
    int lastId = 0;
};

} // namespace

class TestRemote : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

    void startWindow()
    {
        window = std::make_unique<MainWindow>();
        window->loadProject(threeScenes(), QString());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The remote control of the window on loopback, at free ports.
    RemoteControl *startRemote(const QStringList &allow = {})
    {
        RemoteSettings s;
        s.enabled = true;
        s.httpPort = 0;
        s.oscPort = 0;
        s.oscAllow = allow;
        QString error;
        if (!window->startRemote(s, &error)) {
            qWarning() << error;
            return nullptr;
        }
        return window->remoteControl();
    }
    void sendOsc(quint16 port, const QByteArray &packet)
    {
        QUdpSocket out;
        out.writeDatagram(packet, QHostAddress::LocalHost, port);
    }

private slots:
    // No test reads or writes the password store of the machine it runs on.
    void initTestCase() { tokenstore::useMemoryStore(true); }
    void init() { startWindow(); }
    void cleanup()
    {
        window->output()->hide();
        window->stopMatrix();
        window.reset();
    }

    // Each command through HTTP and through OSC leaves the window as its own control does.
    void commandsAgreeWithTheWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("overOsc");
        for (const QString &name : commands().keys()) {
            QTest::newRow(qPrintable(name + " / HTTP")) << name << false;
            QTest::newRow(qPrintable(name + " / OSC")) << name << true;
        }
    }
    void commandsAgreeWithTheWindow()
    {
        QFETCH(QString, command);
        QFETCH(bool, overOsc);
        const Command c = commands().value(command);

        MainWindow byHand;
        byHand.loadProject(threeScenes(), QString());
        byHand.show();
        QVERIFY(QTest::qWaitForWindowExposed(&byHand));
        if (c.prepare)
            c.prepare(byHand);
        c.byHand(byHand);

        RemoteControl *remote = startRemote();
        QVERIFY(remote);
        if (c.prepare)
            c.prepare(*window);
        const int stepsBefore = int(window->editHistory().canUndo());
        const Seen before = Seen::of(*window);
        if (overOsc) {
            sendOsc(remote->osc()->port(), osc(c.oscPath.constData(), c.oscArgs));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const Seen now = Seen::of(*window);
                    return now.state != before.state || now.testButton != before.testButton;
                },
                3000));
        } else {
            const Reply r = http(remote->http()->port(), c.method, c.path, c.body);
            QCOMPARE(r.status, 200);
            QVERIFY(QJsonDocument::fromJson(r.body).object().contains("program"));
        }
        const Seen expected = Seen::of(byHand);
        const Seen got = Seen::of(*window);
        QCOMPARE(remotecommandsStateText(got.state), remotecommandsStateText(expected.state));
        QCOMPARE(got.status, expected.status);
        QCOMPARE(got.strip, expected.strip);
        QCOMPARE(got.testButton, expected.testButton);
        QCOMPARE(got.ledButton, expected.ledButton);
        QCOMPARE(got.matrixButton, expected.matrixButton);
        QCOMPARE(got.outputShown, expected.outputShown);
        QCOMPARE(got.takenWith, expected.takenWith);
        QCOMPARE(got.takenSeconds, expected.takenSeconds);
        // Live controls are not edits.
        QCOMPARE(int(window->editHistory().canUndo()), stepsBefore);
        byHand.output()->hide();
        byHand.stopMatrix();
    }

    // Refusals, each with its JSON reason.
    void refusals_data()
    {
        QTest::addColumn<bool>("tokenRequired");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        const QByteArray on = R"({"on": true})";
        using H = QList<QByteArray>;
        QTest::newRow("unknown path") << false << QByteArray("GET") << QByteArray("/api/v1/nothing") << QByteArray()
                                      << H{} << 404 << "path";
        QTest::newRow("unknown scene") << false << QByteArray("POST") << QByteArray("/api/v1/scenes/4/take")
                                       << QByteArray() << H{} << 404 << "scene";
        QTest::newRow("scene 0") << false << QByteArray("POST") << QByteArray("/api/v1/scenes/0/edit") << QByteArray()
                                 << H{} << 404 << "scene";
        QTest::newRow("wrong method") << false << QByteArray("GET") << QByteArray("/api/v1/blackout") << QByteArray()
                                      << H{} << 405 << "";
        QTest::newRow("body over 64 KB") << false << QByteArray("PUT") << QByteArray("/api/v1/blackout")
                                         << QByteArray(65 * 1024, ' ') << H{} << 413 << "body";
        QTest::newRow("malformed JSON") << false << QByteArray("PUT") << QByteArray("/api/v1/blackout")
                                        << QByteArray("{\"on\": tru") << H{} << 400 << "body";
        QTest::newRow("on not a flag") << false << QByteArray("PUT") << QByteArray("/api/v1/freeze")
                                       << QByteArray(R"({"on": 1})") << H{} << 400 << "on";
        QTest::newRow("pattern out of range") << false << QByteArray("PUT") << QByteArray("/api/v1/testpattern")
                                              << QByteArray(R"({"pattern": 6})") << H{} << 400 << "pattern";
        QTest::newRow("unknown transition") << false << QByteArray("POST") << QByteArray("/api/v1/scenes/1/take")
                                            << QByteArray(R"({"transition": "spin"})") << H{} << 400 << "transition";
        QTest::newRow("duration out of range") << false << QByteArray("POST") << QByteArray("/api/v1/scenes/1/take")
                                               << QByteArray(R"({"ms": 10001})") << H{} << 400 << "ms";
        QTest::newRow("unknown text effect")
            << false << QByteArray("PUT") << QByteArray("/api/v1/quicktext")
            << QByteArray(R"({"text": "x", "effect": "spin"})") << H{} << 400 << "effect";
        QTest::newRow("foreign origin") << false << QByteArray("PUT") << QByteArray("/api/v1/blackout") << on
                                        << H{"Origin: http://example.invalid"} << 403 << "Origin";
        QTest::newRow("foreign host name") << false << QByteArray("GET") << QByteArray("/api/v1/state") << QByteArray()
                                           << H{"Host: example.invalid:7780"} << 403 << "Host";
        QTest::newRow("no token") << true << QByteArray("GET") << QByteArray("/api/v1/state") << QByteArray() << H{}
                                  << 401 << "token";
        QTest::newRow("wrong token") << true << QByteArray("PUT") << QByteArray("/api/v1/blackout") << on
                                     << H{"Authorization: Bearer 0123456789abcdef0123456789abcdeX"} << 401 << "token";
        QTest::newRow("no token for the page")
            << true << QByteArray("GET") << QByteArray("/") << QByteArray() << H{} << 401 << "token";
    }
    void refusals()
    {
        QFETCH(bool, tokenRequired);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QList<QByteArray>, headers);
        QFETCH(int, status);
        QFETCH(QString, field);
        RemoteHttpServer server(window.get());
        QString error;
        QVERIFY2(server.start(QHostAddress::LocalHost, 0, tokenRequired, "0123456789abcdef0123456789abcdef", &error),
                 qPrintable(error));
        const LiveState before = window->liveState();
        const Reply r = http(server.port(), method, path, body, headers);
        QCOMPARE(r.status, status);
        const QJsonObject reason = QJsonDocument::fromJson(r.body).object();
        QVERIFY(!reason.value("error").toString().isEmpty());
        QCOMPARE(reason.value("field").toString(), field);
        QVERIFY(window->liveState() == before);
    }

    // Heads libmicrohttpd would answer with a page of its own, or not at all: the client gets the API's JSON error.
    void malformedHeadsAreAnsweredInJson_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray host = "Host: 127.0.0.1\r\n";
        QTest::newRow("not a request line") << QByteArray("GARBAGE\r\n\r\n") << 400;
        QTest::newRow("target not a path") << QByteArray("GET api/v1/state HTTP/1.1\r\n" + host + "\r\n") << 400;
        QTest::newRow("unknown version") << QByteArray("GET /api/v1/state HTTP/9.9\r\n" + host + "\r\n") << 505;
        QTest::newRow("header without a colon")
            << QByteArray("GET / HTTP/1.1\r\n" + host + "Bad header\r\n\r\n") << 400;
        QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\n" + host + "X-A: 1\r\n  2\r\n\r\n") << 400;
        QTest::newRow("control byte in a value")
            << QByteArray("GET / HTTP/1.1\r\n" + host + "X-A: a\x01b\r\n\r\n") << 400;
        QTest::newRow("negative length") << QByteArray("PUT /api/v1/blackout HTTP/1.1\r\n" + host +
                                                       "Content-Length: -5\r\n\r\n")
                                         << 400;
        QTest::newRow("chunked body") << QByteArray("PUT /api/v1/quicktext HTTP/1.1\r\n" + host +
                                                    "Transfer-Encoding: chunked\r\n\r\nzz\r\n")
                                      << 411;
        QTest::newRow("head over 8 KB") << QByteArray("GET / HTTP/1.1\r\n" + QByteArray(9000, 'X') + ": y\r\n\r\n")
                                        << 431;
        QTest::newRow("head never finished") << QByteArray("GET / HTTP/1.1\r\n" + host) << 408;
    }
    void malformedHeadsAreAnsweredInJson()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        RemoteHttpServer server(window.get());
        QVERIFY(server.start(QHostAddress::LocalHost, 0, false, {}, nullptr));
        const Reply r = rawRequest(server.port(), request, 8000);
        QCOMPARE(r.status, status);
        QVERIFY2(r.head.toLower().contains("content-type: application/json"), r.head.constData());
        QVERIFY(!QJsonDocument::fromJson(r.body).object().value("error").toString().isEmpty());
        // The server still answers.
        QCOMPARE(http(server.port(), "GET", "/api/v1/state").status, 200);
    }

    // What passes: the token by header or in the address, the page's own origin.
    void accepted_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::newRow("bearer token") << QByteArray("/api/v1/state")
                                      << QList<QByteArray>{"Authorization: Bearer 0123456789abcdef0123456789abcdef"};
        QTest::newRow("token in the address")
            << QByteArray("/?token=0123456789abcdef0123456789abcdef") << QList<QByteArray>{};
        QTest::newRow("same origin change")
            << QByteArray("/api/v1/blackout")
            << QList<QByteArray>{"Authorization: Bearer 0123456789abcdef0123456789abcdef", "Host: 10.1.2.3:7780",
                                 "Origin: http://10.1.2.3:7780"};
    }
    void accepted()
    {
        QFETCH(QByteArray, path);
        QFETCH(QList<QByteArray>, headers);
        RemoteHttpServer server(window.get());
        QVERIFY(server.start(QHostAddress::LocalHost, 0, true, "0123456789abcdef0123456789abcdef", nullptr));
        const bool change = path.endsWith("blackout");
        const Reply r =
            http(server.port(), change ? "PUT" : "GET", path, change ? R"({"on": true})" : QByteArray(), headers);
        QCOMPARE(r.status, 200);
        if (change)
            QVERIFY(window->blackoutToggle()->isChecked());
    }

    void networkListenNeedsAToken()
    {
        RemoteSettings s;
        s.enabled = true;
        s.listen = remotesettings::networkAddress();
        s.httpPort = 0;
        s.oscPort = 0;
        s.token.clear();
        QString error;
        QVERIFY(!window->startRemote(s, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!window->remoteControl()->isRunning());
        QCOMPARE(window->remoteControl()->http()->isListening(), false);
    }

    void eventSocketRefusals_data()
    {
        QTest::addColumn<bool>("tokenRequired");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<int>("status");
        QTest::newRow("foreign origin") << false << QByteArray("/api/v1/events") << QByteArray("http://example.invalid")
                                        << 403;
        QTest::newRow("no token") << true << QByteArray("/api/v1/events") << QByteArray() << 401;
        QTest::newRow("own origin with token")
            << true << QByteArray("/api/v1/events?token=0123456789abcdef0123456789abcdef")
            << QByteArray("http://127.0.0.1:%1") << 101;
    }
    void eventSocketRefusals()
    {
        QFETCH(bool, tokenRequired);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, origin);
        QFETCH(int, status);
        RemoteHttpServer server(window.get());
        QVERIFY(server.start(QHostAddress::LocalHost, 0, tokenRequired, "0123456789abcdef0123456789abcdef", nullptr));
        origin.replace("%1", QByteArray::number(server.port()));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
        socket.write(webSocketHandshake(server.port(), target, origin));
        QByteArray got;
        QVERIFY(QTest::qWaitFor(
            [&] {
                got += socket.readAll();
                return got.contains("\r\n");
            },
            5000));
        QCOMPARE(got.split(' ').value(1).toInt(), status);
        QCOMPARE(server.clientCount(), status == 101 ? 1 : 0);
    }

    // Every one of 32 event sockets gets the whole state first and then every program change; a 33rd is refused.
    void eventSocketsFollowTheProgram()
    {
        RemoteControl *remote = startRemote();
        QVERIFY(remote);
        const quint16 port = remote->http()->port();
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(port));
        std::vector<std::unique_ptr<QWebSocket>> clients;
        QList<QList<int>> programs(RemoteHttpServer::kMaxClients);
        for (int i = 0; i < RemoteHttpServer::kMaxClients; ++i) {
            clients.push_back(std::make_unique<QWebSocket>());
            QObject::connect(
                clients.back().get(), &QWebSocket::textMessageReceived, this, [&programs, i](const QString &text) {
                    const QJsonObject state = QJsonDocument::fromJson(text.toUtf8()).object()["state"].toObject();
                    const int program = state["program"].toObject()["index"].toInt();
                    if (programs[i].isEmpty() || programs[i].last() != program)
                        programs[i].append(program);
                });
            clients.back()->open(url);
        }
        QVERIFY(QTest::qWaitFor([&] { return remote->http()->clientCount() == RemoteHttpServer::kMaxClients; }, 10000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &p : programs) {
                    if (p.isEmpty())
                        return false;
                }
                return true;
            },
            5000));
        const Reply full = rawRequest(port, webSocketHandshake(port, "/api/v1/events", {}));
        QCOMPARE(full.status, 503);

        QList<int> expected{0};
        auto everyoneSaw = [&](int program) {
            expected.append(program);
            return QTest::qWaitFor(
                [&] {
                    for (const auto &p : programs) {
                        if (p != expected)
                            return false;
                    }
                    return true;
                },
                5000);
        };
        QCOMPARE(http(port, "POST", "/api/v1/scenes/2/take").status, 200);
        QVERIFY(everyoneSaw(2));
        sendOsc(remote->osc()->port(), osc("/lumivane/scene/3/take"));
        QVERIFY(everyoneSaw(3));
        QCOMPARE(http(port, "POST", "/api/v1/scenes/1/take").status, 200);
        QVERIFY(everyoneSaw(1));
    }

    // A subscriber gets the whole state, then what changes; the sender list keeps others out; at most 16 listeners,
    // each gone 60 s after its last subscribe.
    void oscFeedbackAndListeners()
    {
        RemoteControl *remote = startRemote();
        QVERIFY(remote);
        auto clock = std::make_shared<qint64>(0);
        qint64 &now = *clock;
        remote->osc()->setClock([clock] { return *clock; });
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress::LocalHost, 0));
        auto received = [&listener] {
            QList<OscIn> in;
            while (listener.hasPendingDatagrams())
                in.append(decode(listener.receiveDatagram().data()));
            return in;
        };
        QList<OscIn> got;
        listener.writeDatagram(osc("/lumivane/subscribe"), QHostAddress::LocalHost, remote->osc()->port());
        QVERIFY(QTest::qWaitFor(
            [&] {
                got += received();
                return got.size() >= 6;
            },
            3000));
        QStringList paths;
        for (const OscIn &m : got.mid(0, 6))
            paths.append(QString::fromLatin1(m.path));
        QCOMPARE(paths, QStringList({"/lumivane/program", "/lumivane/preview", "/lumivane/blackout", "/lumivane/freeze",
                                     "/lumivane/transition", "/lumivane/fps"}));
        QCOMPARE(got.at(1).args, QList<QVariant>({1, QString("Intro")}));

        got.clear();
        listener.writeDatagram(osc("/lumivane/scene/2/take"), QHostAddress::LocalHost, remote->osc()->port());
        listener.writeDatagram(osc("/lumivane/blackout", [](lo_message m) { lo_message_add_int32(m, 1); }),
                               QHostAddress::LocalHost, remote->osc()->port());
        bool program = false, blackout = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const OscIn &m : received()) {
                    program =
                        program || (m.path == "/lumivane/program" && m.args == QList<QVariant>({2, QString("Song")}));
                    blackout = blackout || (m.path == "/lumivane/blackout" && m.args == QList<QVariant>({1}));
                }
                return program && blackout;
            },
            3000));

        // Sixteen more subscribe: the first one keeps its place, the seventeenth finds none.
        std::vector<std::unique_ptr<QUdpSocket>> others;
        for (int i = 0; i < OscServer::kMaxListeners; ++i) {
            others.push_back(std::make_unique<QUdpSocket>());
            QVERIFY(others.back()->bind(QHostAddress::LocalHost, 0));
            others.back()->writeDatagram(osc("/lumivane/subscribe"), QHostAddress::LocalHost, remote->osc()->port());
        }
        QTest::qWait(200);
        QCOMPARE(remote->osc()->listenerCount(), OscServer::kMaxListeners);
        now += OscServer::kListenerLifeMs - 1;
        others.front()->writeDatagram(osc("/lumivane/subscribe"), QHostAddress::LocalHost, remote->osc()->port());
        QTest::qWait(100);
        now += 1;
        remote->osc()->publish(LiveState(), window->liveState());
        QCOMPARE(remote->osc()->listenerCount(), 1);
    }

    void oscSendersOutsideTheListAreIgnored()
    {
        RemoteControl *remote = startRemote({"10.9.8.7", "192.168.0.0/16"});
        QVERIFY(remote);
        sendOsc(remote->osc()->port(), osc("/lumivane/blackout", [](lo_message m) { lo_message_add_int32(m, 1); }));
        QTest::qWait(200);
        QVERIFY(!window->blackoutToggle()->isChecked());
        RemoteControl *open = startRemote({"127.0.0.0/8"});
        sendOsc(open->osc()->port(), osc("/lumivane/blackout", [](lo_message m) { lo_message_add_int32(m, 1); }));
        QVERIFY(QTest::qWaitFor([&] { return window->blackoutToggle()->isChecked(); }, 3000));
    }

    // Bounded fuzz: malformed OSC packets and HTTP requests change nothing, crash nothing and leave both servers
    // answering. What memory and the frame clock did is printed for the notes.
    void malformedInputIsRefused()
    {
        RemoteControl *remote = startRemote();
        QVERIFY(remote);
        const LiveState before = window->liveState();
        QRandomGenerator random(26);
        const QByteArray valid = osc("/lumivane/testpattern", [](lo_message m) { lo_message_add_int32(m, 3); });
        const qint64 rssBefore = residentKb();
        qint64 longestGapMs = 0;
        QElapsedTimer gap;
        gap.start();
        const int tickKey = window->addTickHandler([&] { longestGapMs = qMax(longestGapMs, gap.restart()); });

        QUdpSocket out;
        QElapsedTimer budget;
        budget.start();
        int oscSent = 0;
        for (; oscSent < 10000 && budget.elapsed() < 20000; ++oscSent) {
            QByteArray packet;
            switch (oscSent % 5) {
            case 0: // random bytes
                packet.resize(1 + random.bounded(200));
                for (char &b : packet)
                    b = char(random.bounded(256));
                break;
            case 1: // a valid message cut short
                packet = valid.left(random.bounded(int(valid.size())));
                break;
            case 2: { // a valid message with bytes flipped, never its address's first byte
                packet = valid;
                packet[1 + random.bounded(int(packet.size()) - 1)] = char(random.bounded(256));
                if (decode(packet).path == "/lumivane/testpattern")
                    packet = valid.left(7);
                break;
            }
            case 3: // a bundle whose element claims more than there is
                packet = QByteArray("#bundle\0", 8) + QByteArray(8, '\0') + QByteArray("\x7f\xff\xff\xf0", 4) + valid;
                break;
            default: // a bundle nested deeper than followed
                packet = valid;
                for (int d = 0; d < 8; ++d) {
                    const quint32 n = quint32(packet.size());
                    packet = QByteArray("#bundle\0", 8) + QByteArray(8, '\0') +
                             QByteArray::fromHex(QByteArray::number(n, 16).rightJustified(8, '0')) + packet;
                }
            }
            out.writeDatagram(packet, QHostAddress::LocalHost, remote->osc()->port());
            if (oscSent % 100 == 99)
                QTest::qWait(1);
        }
        QTest::qWait(100);

        const quint16 port = remote->http()->port();
        const QList<QByteArray> shapes{
            "GARBAGE\r\n\r\n",
            "GET /api/v1/state HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n",
            "PUT /api/v1/blackout HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -5\r\n\r\n",
            "PUT /api/v1/blackout HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\n{\"on",
            "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n",
            "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 99\r\n\r\n",
            "POST /api/v1/scenes/99999999999/take HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
            "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
            "GET / HTTP/1.1\r\n" + QByteArray(9000, 'X') + ": y\r\n\r\n",
            "PUT /api/v1/quicktext HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        };
        int httpSent = 0;
        budget.restart();
        std::vector<std::unique_ptr<QTcpSocket>> open;
        for (; httpSent < 10000 && budget.elapsed() < 30000; ++httpSent) {
            QByteArray request = shapes.at(httpSent % shapes.size());
            if (httpSent % 3 == 0) {
                // Random bytes within a request head, and requests cut short then abandoned.
                request.resize(qMax<qsizetype>(4, random.bounded(int(request.size()) + 1)));
                if (httpSent % 2 == 0)
                    request[random.bounded(int(request.size()))] = char(random.bounded(256));
            }
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            socket->write(request);
            open.push_back(std::move(socket));
            if (open.size() == 16) {
                QTest::qWait(5);
                open.clear();
            }
        }
        open.clear();
        QTest::qWait(200);
        window->removeTickHandler(tickKey);
        qInfo("fuzz: %d OSC packets, %d HTTP requests; resident memory %+lld KB; longest gap between ticks %lld ms",
              oscSent, httpSent, residentKb() - rssBefore, longestGapMs);

        LiveState after = window->liveState();
        after.fps = before.fps;
        QVERIFY(after == before);
        // Still answering.
        QCOMPARE(http(port, "PUT", "/api/v1/testpattern", R"({"pattern": 2})").status, 200);
        sendOsc(remote->osc()->port(), valid);
        QVERIFY(QTest::qWaitFor([&] { return window->liveState().testPattern == 3; }, 3000));
    }

    void pageFollowsTheLanguageAndNeedsNothingOutside()
    {
        RemoteControl *remote = startRemote();
        QVERIFY(remote);
        const Reply r = http(remote->http()->port(), "GET", "/");
        QCOMPARE(r.status, 200);
        QVERIFY(r.head.toLower().contains("content-type: text/html"));
        QVERIFY(r.body.contains("\"Điều khiển từ xa\""));
        QVERIFY(!r.body.contains("http://") && !r.body.contains("https://") && !r.body.contains("//cdn"));
        QVERIFY(!r.body.contains("{/*TEXTS*/}"));
    }

    // The page in a real browser: it connects, lists the scenes with their pictures, marks the program and the
    // preview and says it is connected, in the interface language.
    void pageInABrowser()
    {
        const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (browser.isEmpty())
            QSKIP("no chromium");
        RemoteControl *remote = startRemote();
        QVERIFY(remote);
        window->takeLive(1, QString());
        BrowserPage page;
        QString error;
        QVERIFY2(page.open(browser, QStringLiteral("http://127.0.0.1:%1/").arg(remote->http()->port()), &error),
                 qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(page.evaluate("document.getElementById('link').textContent"), QString("Đã kết nối"),
                                  15000);
        // The scenes are listed once the first state has come over the event socket.
        QTRY_VERIFY_WITH_TIMEOUT(page.evaluate("document.body.innerText").contains("ĐANG PHÁT: Song"), 10000);
        const QString dom = page.evaluate("document.documentElement.outerHTML");
        QVERIFY2(dom.contains("id=\"link\" class=\"\">Đã kết nối</span>"), qPrintable(dom.left(2000)));
        QVERIFY(dom.contains(QRegularExpression("class=\"scene preview\"[^>]*data-index=\"1\"")));
        QVERIFY(dom.contains(QRegularExpression("class=\"scene program\"[^>]*data-index=\"2\"")));
        QVERIFY(dom.contains("<span>F3 Finale</span>"));
        QVERIFY(dom.contains("/api/v1/scenes/3/thumbnail.png"));
        QVERIFY(dom.contains("● ĐANG PHÁT: Song"));
    }

    // The page in a real browser, driven through the browser's debugging socket: when the server goes away the page
    // says the connection dropped, and when it comes back on the same port the page reconnects by itself.
    void pageShowsTheDropAndTheReturn()
    {
        const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (browser.isEmpty())
            QSKIP("no chromium");
        RemoteControl *remote = startRemote();
        QVERIFY(remote);
        const quint16 port = remote->http()->port();
        BrowserPage page;
        QString error;
        QVERIFY2(page.open(browser, QStringLiteral("http://127.0.0.1:%1/").arg(port), &error), qPrintable(error));
        // What the page's connection badge says.
        const auto badge = [&] { return page.evaluate("document.getElementById('link').textContent"); };
        QTRY_COMPARE_WITH_TIMEOUT(badge(), QString("Đã kết nối"), 15000);

        remote->http()->stop();
        QTRY_COMPARE_WITH_TIMEOUT(badge(), QString("Mất kết nối — đang thử lại…"), 10000);
        QVERIFY2(remote->http()->start(QHostAddress::LocalHost, port, false, {}, &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(badge(), QString("Đã kết nối"), 15000);
        // Reconnected, it follows the program again.
        window->takeLive(2, QString());
        const auto programName = [&] { return page.evaluate("document.body.innerText").contains("ĐANG PHÁT: Finale"); };
        QTRY_VERIFY_WITH_TIMEOUT(programName(), 10000);
    }

    void thumbnails()
    {
        RemoteControl *remote = startRemote();
        QVERIFY(remote);
        const Reply r = http(remote->http()->port(), "GET", "/api/v1/scenes/2/thumbnail.png");
        QCOMPARE(r.status, 200);
        const QImage image = QImage::fromData(r.body, "PNG");
        QCOMPARE(image.size(), QSize(192, 108));
        QCOMPARE(http(remote->http()->port(), "GET", "/api/v1/scenes/4/thumbnail.png").status, 404);
    }

    // A language switch rebuilds the window: the remote control goes along, its event sockets stay open, and the
    // page speaks the new language.
    void languageSwitchKeepsTheRemote()
    {
        RemoteControl *remote = startRemote();
        QVERIFY(remote);
        const quint16 port = remote->http()->port();
        QWebSocket client;
        int program = -1;
        connect(&client, &QWebSocket::textMessageReceived, this, [&program](const QString &text) {
            program = QJsonDocument::fromJson(text.toUtf8())
                          .object()["state"]
                          .toObject()["program"]
                          .toObject()["index"]
                          .toInt();
        });
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(port)));
        QVERIFY(QTest::qWaitFor([&] { return program == 0; }, 5000));

        MainWindow *old = window.release();
        QPointer<MainWindow> gone(old);
        window.reset(old->changeLanguage("en"));
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(window->remoteControl(), remote);
        QCOMPARE(http(port, "POST", "/api/v1/scenes/1/take").status, 200);
        QCOMPARE(window->liveState().program, 0);
        QVERIFY(QTest::qWaitFor([&] { return program == 1; }, 5000));
        QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
        QVERIFY(http(port, "GET", "/").body.contains("\"Điều khiển từ xa\":\"Remote control\""));
        applyInterfaceLanguage("vi");
        QSettings().remove("language");
    }

    // The dialog: network listening shows the token in the page's address and warns about an empty sender list;
    // its settings are what the fields hold.
    void settingsDialog()
    {
        RemoteSettings s;
        s.token = "0123456789abcdef0123456789abcdef";
        RemoteDialog dialog(s);
        auto *address = dialog.findChild<QLabel *>("pageAddress");
        QVERIFY(address->text().contains("http://127.0.0.1:7780/"));
        QVERIFY(!address->text().contains("token"));
        dialog.findChild<QCheckBox *>("remoteEnabled")->setChecked(true);
        dialog.findChild<QRadioButton *>("listenNetwork")->setChecked(true);
        dialog.findChild<QSpinBox *>("httpPort")->setValue(8080);
        QVERIFY(address->text().contains(":8080/?token=0123456789abcdef0123456789abcdef"));
        dialog.show();
        auto *warning = dialog.findChild<QLabel *>("allowWarning");
        QVERIFY(warning->isVisible());
        dialog.findChild<QPlainTextEdit *>("oscAllow")->setPlainText("10.0.0.5\n\n192.168.1.0/24 ");
        QVERIFY(!warning->isVisible());
        dialog.findChild<QPushButton *>("newToken")->click();
        const RemoteSettings chosen = dialog.settings();
        QVERIFY(chosen.enabled);
        QCOMPARE(chosen.listen, remotesettings::networkAddress());
        QCOMPARE(chosen.httpPort, 8080);
        QCOMPARE(chosen.oscAllow, QStringList({"10.0.0.5", "192.168.1.0/24"}));
        QVERIFY(chosen.token != s.token && chosen.token.size() == 32);
        dialog.findChild<QPushButton *>("copyToken")->click();
        QCOMPARE(QApplication::clipboard()->text(), chosen.token);
    }

    // The token never stays in the settings file: a run on this computer only makes none, one an older version left
    // there moves into the password store (or lasts for this run where there is none), saving keeps it out.
    void tokenStaysOutOfTheSettingsFile_data()
    {
        QTest::addColumn<bool>("storeAvailable");
        QTest::addColumn<QString>("left");
        QTest::newRow("store, nothing left") << true << QString();
        QTest::newRow("store, token left in the file") << true << "00112233445566778899aabbccddeeff";
        QTest::newRow("no store, nothing left") << false << QString();
        QTest::newRow("no store, token left in the file") << false << "00112233445566778899aabbccddeeff";
    }
    void tokenStaysOutOfTheSettingsFile()
    {
        QFETCH(bool, storeAvailable);
        QFETCH(QString, left);
        tokenstore::useMemoryStore(storeAvailable);
        QSettings settings;
        settings.remove("remote");
        if (!left.isEmpty())
            settings.setValue("remote/token", left);
        settings.sync();
        const auto fileHolds = [&](const QString &token) {
            settings.sync();
            QFile file(settings.fileName());
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(token.toUtf8());
        };

        RemoteSettings s = remotesettings::load();
        QVERIFY(s.token.isEmpty());
        QString stored;
        QVERIFY(tokenstore::read(&stored, nullptr) != tokenstore::Read::Found);
        remotesettings::fetchToken(&s);
        QVERIFY(s.token.size() >= 16);
        if (!left.isEmpty())
            QCOMPARE(s.token, left);
        QCOMPARE(s.tokenStored, storeAvailable);
        QVERIFY(!fileHolds(s.token));
        s.enabled = true;
        remotesettings::save(s);
        QVERIFY(!fileHolds(s.token));
        QVERIFY(remotesettings::load().enabled);

        // The next run finds the same token where there is a store, and must make a new one where there is none.
        RemoteSettings next = remotesettings::load();
        remotesettings::fetchToken(&next);
        QCOMPARE(next.token == s.token, storeAvailable);
        RemoteDialog dialog(next);
        dialog.show();
        QCOMPARE(dialog.findChild<QLabel *>("tokenNotStored")->isVisible(), !storeAvailable);
        tokenstore::useMemoryStore(true);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QStringList>("rest");
        QTest::addColumn<int>("oscPort");
        QTest::addColumn<int>("httpPort");
        QTest::addColumn<QString>("listen");
        QTest::newRow("show only") << QStringList{"lumivane", "a.lmvx"} << true << false
                                   << QStringList{"lumivane", "a.lmvx"} << 7700 << 7780 << "127.0.0.1";
        QTest::newRow("remote with everything")
            << QStringList{"lumivane", "--remote", "--osc-port", "9000",  "--http-port",
                           "8080",     "--listen", "0.0.0.0",    "a.lmvx"}
            << true << true << QStringList{"lumivane", "a.lmvx"} << 9000 << 8080 << "0.0.0.0";
        QTest::newRow("port out of range") << QStringList{"lumivane", "--remote", "--osc-port", "70000"} << false
                                           << true << QStringList{} << 7700 << 7780 << "127.0.0.1";
        QTest::newRow("not an address") << QStringList{"lumivane", "--remote", "--listen", "stage"} << false << true
                                        << QStringList{} << 7700 << 7780 << "127.0.0.1";
        QTest::newRow("value missing") << QStringList{"lumivane", "--remote", "--http-port"} << false << true
                                       << QStringList{} << 7700 << 7780 << "127.0.0.1";
        QTest::newRow("unknown option") << QStringList{"lumivane", "--remot"} << false << false << QStringList{} << 7700
                                        << 7780 << "127.0.0.1";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QFETCH(bool, remote);
        QFETCH(QStringList, rest);
        QFETCH(int, oscPort);
        QFETCH(int, httpPort);
        QFETCH(QString, listen);
        RemoteSettings s;
        bool asked = false;
        QStringList others;
        QString error;
        QCOMPARE(remotesettings::parseArguments(arguments, &s, &asked, &others, &error), ok);
        QCOMPARE(error.isEmpty(), ok);
        if (!ok)
            return;
        QCOMPARE(asked, remote);
        QCOMPARE(s.enabled, remote);
        QCOMPARE(others, rest);
        QCOMPARE(s.oscPort, oscPort);
        QCOMPARE(s.httpPort, httpPort);
        QCOMPARE(s.listen, listen);
    }

private:
    static QString remotecommandsStateText(const LiveState &s)
    {
        QString t;
        QDebug(&t) << s.program << s.preview << s.transition << s.transitionMs << s.runningTransition
                   << s.transitionProgress << s.blackout << s.freeze << s.quickTextOn << s.quickText
                   << s.quickTextEffect << s.testPattern << s.led << s.matrix;
        return t;
    }
};

QTEST_MAIN(TestRemote)
#include "tst_remote.moc"
