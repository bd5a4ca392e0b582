// The pure arithmetic behind the main window's frame clock and output window, checked without an application.
#include "output/placement.h"
#include "render/frameclock.h"

#include <QtTest>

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
        QTest::newRow("ratio 1.5") << QRect(1920, 0, 2560, 1440) << 1.5 << QPoint(0, 0) << QRect(1920, 0, 1280, 720);
        QTest::newRow("offsets in physical pixels")
            << QRect(0, 0, 1280, 720) << 2.0 << QPoint(101, -7) << QRect(51, -4, 960, 540);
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
        QTest::newRow("zero width") << 0 << 1.0;
    }
    void matrixOnlyScale()
    {
        QFETCH(int, output);
        QTEST(matrixOnlyRenderScale(output), "scale");
    }

    void tickInterval_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("interval");
        QTest::newRow("over budget") << qint64(40) << 8;
        QTest::newRow("at the floor") << qint64(25) << 8;
        QTest::newRow("just above the floor") << qint64(24) << 9;
        QTest::newRow("quick tick") << qint64(5) << 28;
        QTest::newRow("instant tick") << qint64(0) << 33;
    }
    void tickInterval()
    {
        QFETCH(qint64, elapsed);
        QTEST(nextTickInterval(elapsed), "interval");
    }

    void headlessPause_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<qint64>("pause");
        QTest::newRow("rest of the budget") << qint64(5) << qint64(1000) << qint64(28);
        QTest::newRow("late frame: no pause") << qint64(40) << qint64(1000) << qint64(-7);
        QTest::newRow("run ends first") << qint64(5) << qint64(10) << qint64(10);
        QTest::newRow("run over") << qint64(0) << qint64(0) << qint64(0);
    }
    void headlessPause()
    {
        QFETCH(qint64, elapsed);
        QFETCH(qint64, remaining);
        QTEST(headlessTickPause(elapsed, remaining), "pause");
    }
};

QTEST_APPLESS_MAIN(TestWindowMath)
#include "tst_windowmath.moc"
