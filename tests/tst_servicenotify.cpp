// What the service manager hears: readiness once, the watchdog at half its interval, from the notifier and from
// the headless player, on a notification socket of the test's own.
#include "service/servicenotify.h"
#include "tests/support/cli.h"
#include "tests/support/files.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A datagram socket bound to a path, as the service manager's notification socket is.
class NotifySocket
{
public:
    explicit NotifySocket(const QString &path) : where(path)
    {
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        qstrncpy(addr.sun_path, p.constData(), sizeof(addr.sun_path));
        ::unlink(p.constData());
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    }
    ~NotifySocket()
    {
        if (fd >= 0)
            ::close(fd);
        ::unlink(where.toLocal8Bit().constData());
    }
    bool isBound() const { return bound; }
    // Every message waiting, in order.
    QStringList take()
    {
        QStringList messages;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return messages;
            messages << QString::fromUtf8(buffer, int(n));
        }
    }

private:
    QString where;
    int fd = -1;
    bool bound = false;
};

} // namespace

class TestServiceNotify : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        if (!service::available())
            QSKIP("built without libsystemd");
    }

    // Pets at the times given (ms on the frame clock) with a 2 s watchdog: only those half an interval apart go out.
    void watchdogPacing_data()
    {
        QTest::addColumn<QList<int>>("frameMs");
        QTest::addColumn<int>("pets");
        QTest::newRow("first frame") << QList<int>{0} << 1;
        QTest::newRow("30 frames a second for 3 s") << [] {
            QList<int> t;
            for (int i = 0; i < 90; ++i)
                t << i * 33;
            return t;
        }() << 3;
        QTest::newRow("a stalled clock pets nothing meanwhile") << QList<int>{0, 33, 5000} << 2;
    }
    void watchdogPacing()
    {
        QFETCH(QList<int>, frameMs);
        QFETCH(int, pets);
        NotifySocket socket(dir.filePath("pace.sock"));
        QVERIFY(socket.isBound());
        qputenv("NOTIFY_SOCKET", dir.filePath("pace.sock").toLocal8Bit());
        qputenv("WATCHDOG_USEC", "2000000");
        qputenv("WATCHDOG_PID", QByteArray::number(qint64(::getpid())));
        service::Notifier notifier;
        QVERIFY(notifier.watched());
        QCOMPARE(notifier.watchdogIntervalNs(), qint64(2'000'000'000));
        notifier.ready("Playing show.lmvx");
        notifier.ready("again");
        for (int ms : frameMs)
            notifier.frame(qint64(ms) * 1'000'000);
        QStringList expected{"READY=1\nSTATUS=Playing show.lmvx"};
        for (int i = 0; i < pets; ++i)
            expected << "WATCHDOG=1";
        QCOMPARE(socket.take(), expected);
        // A watchdog meant for another process is not ours to pet.
        qputenv("WATCHDOG_PID", "1");
        QVERIFY(!service::Notifier().watched());
        qunsetenv("NOTIFY_SOCKET");
        qunsetenv("WATCHDOG_USEC");
        qunsetenv("WATCHDOG_PID");
    }

    // The headless player says it is ready and pets the watchdog from its frame clock.
    void playerNotifies()
    {
        const QString show = dir.filePath("show.lmvx");
        support::writeJson(show, QJsonObject{{"format", "kv-lumivane"},
                                             {"width", 64},
                                             {"height", 36},
                                             {"scenes", QJsonArray{QJsonObject{{"id", "a"}, {"name", "A"}}}},
                                             {"playlist", QJsonObject{{"entries", QJsonArray{QJsonObject{
                                                                                     {"scene", "a"}, {"seconds", 5}}}}}},
                                             {"matrix", QJsonObject{{"protocol", 2}, {"host", "127.0.0.1"}}}});
        NotifySocket socket(dir.filePath("player.sock"));
        QVERIFY(socket.isBound());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NOTIFY_SOCKET", dir.filePath("player.sock"));
        // systemd names the watched process; a test cannot know the child's id beforehand, so it names none.
        env.insert("WATCHDOG_USEC", "400000");
        const support::CliRun r = support::runCli(
            {"play", show, "--seconds", "1", "--port", "9", "--state", dir.filePath("state.json")}, env);
        QCOMPARE(r.code, 0);
        const QStringList messages = socket.take();
        QVERIFY2(messages.size() >= 5, qPrintable(messages.join('|')));
        QCOMPARE(messages.first(), QString("READY=1\nSTATUS=Playing show.lmvx"));
        QCOMPARE(messages.last(), QString("STOPPING=1"));
        // One pet per 200 ms over a second: 5, give or take the edges.
        const qsizetype pets = messages.count("WATCHDOG=1");
        QVERIFY2(pets >= 4 && pets <= 7, qPrintable(QString::number(pets)));
    }
};

QTEST_GUILESS_MAIN(TestServiceNotify)
#include "tst_servicenotify.moc"
