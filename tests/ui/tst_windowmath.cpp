// The pure arithmetic behind the main window's frame clock and output window, checked without an application.
#include "output/placement.h"
#include "render/frameclock.h"
#include "render/framemeter.h"

#include <QRandomGenerator>
#include <QtTest>

// Qt Test runs a function once for each row filled in by the _data function of the same name.
// QFETCH and QTEST look columns up by exact name, so a renamed column has to change in both
// functions. Clock times here are qint64 nanoseconds.
class TestWindowMath : public QObject
{
    Q_OBJECT

private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QRect>("expected");
        // The project is the default 1920 × 1080 frame.
        QTest::newRow("ratio 1") << QRect(1920, 0, 1920, 1080) << 1.0 << QPoint(0, 0) << QRect(1920, 0, 1920, 1080);
        // The project's size is divided by the ratio while the screen's origin is kept: 1920 / 1.5
        // = 1280 and 1080 / 1.5 = 720, still at x = 1920. The screen's own size does not limit the
        // result, as the 800 × 600 rows below show.
        QTest::newRow("ratio 1.5") << QRect(1920, 0, 2560, 1440) << 1.5 << QPoint(0, 0) << QRect(1920, 0, 1280, 720);
        // The offsets are divided as well, and halves round away from zero: 101 / 2 = 50.5 gives
        // 51, and -7 / 2 = -3.5 gives -4.
        QTest::newRow("offsets in physical pixels")
            << QRect(0, 0, 1280, 720) << 2.0 << QPoint(101, -7) << QRect(51, -4, 960, 540);
        // With the ratio taken as 1, the position is a plain sum, 100 + 10 and 50 - 20, and the
        // project keeps its full size.
        QTest::newRow("ratio 0 counts as 1")
            << QRect(100, 50, 800, 600) << 0.0 << QPoint(10, -20) << QRect(110, 30, 1920, 1080);
        QTest::newRow("negative ratio counts as 1")
            << QRect(0, 0, 800, 600) << -2.0 << QPoint(0, 0) << QRect(0, 0, 1920, 1080);
    }
    void placement()
    {
        QFETCH(QRect, screen);
        QFETCH(double, ratio);
        QFETCH(QPoint, offset);
        Project p;
        p.offsetX = offset.x();
        p.offsetY = offset.y();
        QTEST(outputPlacement(p, screen, ratio), "expected");
    }

    void renderScale_data()
    {
        QTest::addColumn<int>("monitor");
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<double>("scale");
        QTest::newRow("monitor width") << 500 << 1920 << false << 500.0 / 1920;
        QTest::newRow("matrix needs 640 across") << 500 << 1920 << true << 640.0 / 1920;
        QTest::newRow("never below 320") << 100 << 1920 << false << 320.0 / 1920;
        // The cap of 1 has to win over the floor of 320: 320 / 200 would be 1.6 and enlarge the
        // frame.
        QTest::newRow("narrow frame at full size") << 100 << 200 << false << 1.0;
        QTest::newRow("wide monitor capped at 1") << 3000 << 1920 << false << 1.0;
    }
    void renderScale()
    {
        QFETCH(int, monitor);
        QFETCH(int, output);
        QFETCH(bool, matrix);
        QTEST(frameRenderScale(monitor, output, matrix), "scale");
    }

    // The headless sender renders as the window does with only the matrix fed.
    void matrixOnlyScale_data()
    {
        QTest::addColumn<int>("output");
        QTest::addColumn<double>("scale");
        QTest::newRow("full HD") << 1920 << 1.0 / 3;
        QTest::newRow("4K") << 3840 << 1.0 / 6;
        QTest::newRow("exactly 640") << 640 << 1.0;
        QTest::newRow("narrow frame at full size") << 320 << 1.0;
        // The width is the divisor, so zero needs an answer of its own instead of 640 / 0.
        QTest::newRow("zero width") << 0 << 1.0;
    }
    void matrixOnlyScale()
    {
        QFETCH(int, output);
        QTEST(matrixOnlyRenderScale(output), "scale");
    }

    // The next deadline is the later of two times: the scheduled one plus a period of 33333333 ns,
    // and the end of the work plus a pause of 8 ms.
    void tickDeadline_data()
    {
        QTest::addColumn<qint64>("scheduled");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("next");
        const qint64 ms = 1000000;
        QTest::newRow("quick tick") << qint64(0) << 5 * ms << qint64(33333333);
        QTest::newRow("fired 3 ms late, 5 ms of work") << qint64(0) << 8 * ms << qint64(33333333);
        // 25 + 8 = 33 ms still lies before 33.33 ms, so the period decides.
        QTest::newRow("just above the floor") << qint64(0) << 25 * ms << qint64(33333333);
        // 25333334 + 8000000 = 33333334, one nanosecond past the period, so the pause decides.
        QTest::newRow("at the floor") << qint64(0) << qint64(25333334) << qint64(33333334);
        QTest::newRow("overran: the pause, no burst") << qint64(0) << 50 * ms << 58 * ms;
        // Periods missed in between are dropped, not caught up: the schedule restarts from now.
        QTest::newRow("long after the last deadline") << qint64(0) << 5000 * ms << 5008 * ms;
        // The period counts from the scheduled 1000 ms, not from 1004 ms, which keeps lateness
        // from adding up.
        QTest::newRow("later in the run") << 1000 * ms << 1004 * ms << 1000 * ms + 33333333;
    }
    void tickDeadline()
    {
        QFETCH(qint64, scheduled);
        QFETCH(qint64, now);
        QTEST(nextTickDeadline(scheduled, now), "next");
    }

    void millisecondsToWait_data()
    {
        QTest::addColumn<qint64>("deadline");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("wait");
        // 28333333 ns are left. Rounding down to 28 ms would wake the timer before the deadline.
        QTest::newRow("rounded up") << qint64(33333333) << qint64(5000000) << 29;
        QTest::newRow("exactly one") << qint64(2000000) << qint64(1000000) << 1;
        QTest::newRow("due") << qint64(1000000) << qint64(1000000) << 0;
        QTest::newRow("past") << qint64(1000000) << qint64(9000000) << 0;
    }
    void millisecondsToWait()
    {
        QFETCH(qint64, deadline);
        QFETCH(qint64, now);
        QTEST(millisecondsUntil(deadline, now), "wait");
    }

    // The frame meter sums up each second of ticks: mean work, ticks per second of wall time, and the warning when
    // the mean overruns 33 ms or more than one tick in ten does. Ticks of work ms, one every period ms; the first
    // only starts the clock.
    void frameMeter_data()
    {
        QTest::addColumn<QList<int>>("work");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("reports");
        QTest::addColumn<double>("frameMs");
        QTest::addColumn<double>("fps");
        QTest::addColumn<bool>("overrun");
        // The 31 ticks after the first span 31 × 33 = 1023 ms and complete one report; 30 of them
        // would reach just 990 ms. The rate is 31 / 1.023 s, which equals 1000 / 33.
        QTest::newRow("light show at 30 frames a second")
            << QList<int>(32, 12) << 33 << 1 << 12.0 << 1000 / 33.0 << false;
        // 20 × 50 ms is exactly 1000 ms, and that is enough to close the second.
        QTest::newRow("heavy show, 20 frames a second") << QList<int>(21, 42) << 50 << 1 << 42.0 << 20.0 << true;
        QList<int> spikes(32, 10);
        // The spikes sit at 7, 14, 21 and 28, clear of the uncounted tick 0. The mean is 510 / 31,
        // about 16.5 ms, so the warning comes from the share alone: 4 of 31 is about 13 %.
        for (int i = 1; i <= 4; ++i)
            spikes[i * 7] = 60;
        QTest::newRow("four ticks in 31 overrun")
            << spikes << 33 << 1 << (27 * 10 + 4 * 60) / 31.0 << 1000 / 33.0 << true;
        QList<int> rare(32, 10);
        rare[15] = 45;
        QTest::newRow("a single overrun is no warning")
            << rare << 33 << 1 << (30 * 10 + 45) / 31.0 << 1000 / 33.0 << false;
        QTest::newRow("less than a second: nothing yet") << QList<int>(30, 12) << 33 << 0 << 0.0 << 0.0 << false;
        // Each report closes after 30 × 34 = 1020 ms, and the second one starts counting where the
        // first ended, so 60 counted ticks make two.
        QTest::newRow("two seconds, two reports") << QList<int>(61, 20) << 34 << 2 << 20.0 << 1000 / 34.0 << false;
    }
    void frameMeter()
    {
        QFETCH(QList<int>, work);
        QFETCH(int, period);
        QFETCH(int, reports);
        QFETCH(double, frameMs);
        QFETCH(double, fps);
        const qint64 ms = 1000000;
        FrameMeter meter;
        int made = 0;
        // The first tick ends well away from zero, so a meter that measured from 0 instead of from
        // that tick would report too early.
        qint64 end = 5000 * ms;
        for (int w : work) {
            made += meter.addTick(w * ms, end);
            end += period * ms;
        }
        QCOMPARE(made, reports);
        QVERIFY2(std::abs(meter.report().frameMs - frameMs) < 1e-6,
                 qPrintable(QString::number(meter.report().frameMs)));
        QVERIFY2(std::abs(meter.report().framesPerSecond - fps) < 1e-6,
                 qPrintable(QString::number(meter.report().framesPerSecond)));
        QTEST(meter.report().overrun, "overrun");
    }

    // An hour of ticks whose timers fire up to 3 ms late and whose work takes 2 to 20 ms, with an overrun now and
    // then: the deadlines keep 30 frames a second within 1 %, and no two ticks come closer than the 8 ms pause.
    void hourLongRate()
    {
        // The fixed seed gives the same sequence in each run, so a failure can be repeated.
        QRandomGenerator random(20261216);
        const qint64 ms = 1000000;
        const qint64 hour = 3600LL * 1000 * ms;
        qint64 deadline = 0; // what the tick was scheduled for
        qint64 fireAt = 0;   // when its timer was due: whole milliseconds after the previous tick's end
        qint64 lastStart = -1;
        qint64 ticks = 0;
        qint64 closest = hour;
        while (true) {
            const qint64 start = fireAt + random.bounded(3 * ms); // the timer's own lateness
            if (start >= hour)
                break;
            if (lastStart >= 0)
                closest = std::min(closest, start - lastStart);
            lastStart = start;
            ++ticks;
            // One tick in 1000 overruns, about 108 in the hour. Each costs some 55 ms of schedule,
            // together about 6 s or 0.17 %, well inside the tolerance.
            const qint64 work = ticks % 1000 == 0 ? 80 * ms : 2 * ms + random.bounded(18 * ms);
            const qint64 now = start + work;
            deadline = nextTickDeadline(deadline, now);
            fireAt = now + qint64(millisecondsUntil(deadline, now)) * ms;
            // Holds because the wait is rounded up to whole milliseconds.
            QVERIFY(fireAt >= deadline);
        }
        const double rate = ticks / 3600.0;
        // Scheduling from the actual start would add about 1.5 ms of mean lateness and 0.5 ms of
        // rounding to each period, giving roughly 28.3 frames a second and failing here.
        QVERIFY2(std::abs(rate - 30) <= 0.3, qPrintable(QString::number(rate)));
        QVERIFY2(closest >= 8 * ms, qPrintable(QString::number(closest)));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below for its slots
// to be found.
QTEST_APPLESS_MAIN(TestWindowMath)
#include "tst_windowmath.moc"
