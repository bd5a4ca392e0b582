// From a remote command to the first changed program frame on the wire: 200 takes each over OSC and over HTTP on
// loopback, alternating a black scene and a lit one, timed from the command leaving the client to the first DDP
// packet of the matrix output (to a loopback receiver) that shows the new scene. Reported in frame-clock ticks
// (33 ms): median, 95th percentile and worst. The frame clock runs as in the application.
//
// Run pinned to one core: taskset -c 0 bench_remote
#include "bench/support/bench.h"
#include "bench/support/editorapp.h"
#include "output/matrixsender.h"
#include "remote/httpserver.h"
#include "remote/oscserver.h"
#include "remote/remotecontrol.h"
#include "ui/mainwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <lo/lo.h>

#include <algorithm>
#include <vector>

namespace {

constexpr double kTickMs = 1000.0 / 30;
constexpr int kCommands = 200;
// Bytes before this offset are header; only those after it tell whether a packet shows light.
constexpr int kDdpHeader = 10;

struct Fixture
{
    MainWindow *window = nullptr;
    QUdpSocket receiver;
};
Fixture *fixture = nullptr;

// Builds the show whose two scenes can be told apart by one test, all pixel bytes zero or not.
// commandToWire() takes the lit scene as number 2 and the black one as number 1, so the order of
// the scenes matters.
Project showOfTwo()
{
    Project p = Project::createNew();
    Zone &zone = makeNewZone(p.zones, p.height, ZoneShape::Rectangle, QRectF(0, 0, p.width, p.height));
    // A visible border would put light into the black scene too.
    zone.border.style = QStringLiteral("none");
    Scene lit;
    lit.id = newId();
    lit.name = QStringLiteral("Lit");
    Layer layer;
    layer.id = newId();
    layer.type = LayerType::Effect;
    layer.effect = QStringLiteral("gradient");
    layer.rect = QRectF(0, 0, p.width, p.height);
    lit.layers.append(layer);
    p.scenes.append(lit);
    // A gradual transition would mix both scenes for a while, and the first non-zero byte would no
    // longer mark a completed change.
    p.transition = QStringLiteral("cut");
    p.controllers[0].protocol = MatrixProtocol::Ddp;
    p.controllers[0].host = QStringLiteral("127.0.0.1");
    p.controllers[0].brightness = 100;
    return p;
}

// Whether the newest DDP packet shows light, or -1 when none came.
int newestLit()
{
    int lit = -1;
    // Empties the queue, so the last packet with pixel data decides; calling it and ignoring the
    // result discards old packets.
    while (fixture->receiver.hasPendingDatagrams()) {
        const QByteArray d = fixture->receiver.receiveDatagram().data();
        if (d.size() <= kDdpHeader)
            continue;
        lit = std::any_of(d.begin() + kDdpHeader, d.end(), [](char c) { return c != 0; }) ? 1 : 0;
    }
    return lit;
}

// Pumps the event loop, since timers and sockets on this thread are served only there, and checks
// the receiver after each pass. The 3 s limit counts from the start of the caller's clock, not
// from this call. atNs is set only on success.
bool waitForLit(int wanted, qint64 *atNs, const QElapsedTimer &clock)
{
    while (clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (newestLit() == wanted) {
            *atNs = clock.nsecsElapsed();
            return true;
        }
    }
    return false;
}

// Builds an OSC message without arguments; number 2 gives the address /lumivane/scene/2/take.
QByteArray oscTake(int number)
{
    lo_message m = lo_message_new();
    size_t size = 0;
    const QByteArray path = "/lumivane/scene/" + QByteArray::number(number) + "/take";
    // Given no buffer, liblo allocates one that the caller must free; QByteArray has copied the
    // bytes by then.
    void *data = lo_message_serialise(m, path.constData(), nullptr, &size);
    QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
    free(data);
    lo_message_free(m);
    return bytes;
}

// Each take asks for the opposite of what is showing, so leftover packets of the previous scene
// cannot satisfy the wait. One iteration makes all 200 takes, so the counters, not the reported
// time, describe a single command.
void commandToWire(benchmark::State &state, bool overOsc)
{
    RemoteControl *remote = fixture->window->remoteControl();
    std::vector<double> ticks;
    QUdpSocket osc;
    for (auto _ : state) {
        ticks.clear();
        for (int i = 0; i < kCommands; ++i) {
            const int scene = i % 2 == 0 ? 2 : 1; // lit, then black
            QElapsedTimer clock;
            clock.start();
            qint64 sent = 0, seen = 0;
            QTcpSocket http;
            if (overOsc) {
                // Old packets are cleared before the timestamp so that reading them is not charged
                // to the command.
                newestLit();
                sent = clock.nsecsElapsed();
                osc.writeDatagram(oscTake(scene), QHostAddress::LocalHost, remote->osc()->port());
            } else {
                // Connecting happens before the timestamp, so only the request itself is measured.
                // If it takes the full 3 s, waitForLit() finds its limit already used up and the
                // benchmark is skipped with an error.
                http.connectToHost(QHostAddress::LocalHost, remote->http()->port());
                while (http.state() != QAbstractSocket::ConnectedState && clock.elapsed() < 3000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                newestLit();
                sent = clock.nsecsElapsed();
                // The socket buffers the request; the event loop run by waitForLit() sends it.
                http.write("POST /api/v1/scenes/" + QByteArray::number(scene) +
                           "/take HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            }
            if (!waitForLit(scene == 2 ? 1 : 0, &seen, clock)) {
                state.SkipWithError("no changed frame within 3 s");
                return;
            }
            // Nanoseconds to milliseconds to ticks: a delay of 50 ms is 1.5 ticks.
            ticks.push_back((seen - sent) / 1e6 / kTickMs);
        }
    }
    std::sort(ticks.begin(), ticks.end());
    state.counters["median ticks"] = ticks[ticks.size() / 2];
    // With 200 sorted samples this is index 190, leaving nine slower ones; the median is index
    // 100.
    state.counters["p95 ticks"] = ticks[size_t(ticks.size() * 0.95)];
    state.counters["worst ticks"] = ticks.back();
}

bool setUp(QString *error)
{
    fixture = new Fixture;
    // Port 0 lets the system pick a free port, which the sender is given below before sending
    // starts.
    if (!fixture->receiver.bind(QHostAddress::LocalHost, 0)) {
        *error = fixture->receiver.errorString();
        return false;
    }
    fixture->window = new MainWindow;
    fixture->window->loadProject(showOfTwo(), QString());
    fixture->window->show();
    fixture->window->matrix()->setPortOverride(fixture->receiver.localPort());
    if (!fixture->window->setMatrixSending(true, error))
        return false;
    RemoteSettings settings;
    settings.enabled = true;
    // Zero avoids fixed port numbers; commandToWire() asks the running servers for theirs.
    settings.oscPort = 0;
    settings.httpPort = 0;
    if (!fixture->window->startRemote(settings, error))
        return false;
    for (bool overOsc : {true, false}) {
        benchmark::RegisterBenchmark(overOsc ? "command to wire/OSC" : "command to wire/HTTP", commandToWire,
                                     overOsc)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}

void tearDown()
{
    // The fixture does not own the window through its raw pointer, so it is deleted explicitly,
    // and first, while the receiver still exists. A setUp() that stopped early leaves it null,
    // which delete accepts.
    if (fixture)
        delete fixture->window;
    delete fixture;
    fixture = nullptr;
}

const bench::Setup setup(setUp, tearDown, bench::makeEditorApplication);

} // namespace
