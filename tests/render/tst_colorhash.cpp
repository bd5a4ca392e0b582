/*
 * Checks hash01 and mixColor against fixed values and edge cases. Qt Test calls a _data slot
 * first, then runs the slot it is named after once per row, where QFETCH reads the columns by
 * name.
 */
#include "render/colorhash.h"

#include <QtTest>

#include <limits>

class TestColorHash : public QObject
{
    Q_OBJECT

private slots:
    void hash01_data()
    {
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("k");
        QTest::addColumn<double>("expected");
        QTest::newRow("0, 0") << 0 << 0 << 0.8077;
        QTest::newRow("1, 0") << 1 << 0 << 0.6554;
    }
    void hash01()
    {
        QFETCH(int, i);
        QFETCH(int, k);
        QFETCH(double, expected);
        // Expected values hold four decimals, so the result is rounded to match. The leading :: is
        // needed because this slot hides the free function of the same name.
        QCOMPARE(std::round(::hash01(i, k) * 10000) / 10000, expected);
    }

    // Wrap-around arithmetic: extreme and negative arguments stay in range and repeat exactly.
    void hash01Range()
    {
        const int big = std::numeric_limits<int>::max();
        for (int i : {-1, big, std::numeric_limits<int>::min(), 12345}) {
            for (int k : {0, -7, big}) {
                const double v = ::hash01(i, k);
                QVERIFY(v >= 0 && v <= 1);
                QCOMPARE(::hash01(i, k), v);
            }
        }
        // Argument order must matter: a hash of i + k alone would fail here.
        QVERIFY(::hash01(2, 0) != ::hash01(0, 2));
    }

    void mixColor_data()
    {
        QTest::addColumn<double>("f");
        QTest::addColumn<QColor>("expected");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("start") << 0.0 << QColor(10, 200, 0);
        // Red is 10 + 245 × 0.5 = 132.5 and blue 127.5; both lose the fraction.
        QTest::newRow("middle truncates") << 0.5 << QColor(132, 100, 127);
        QTest::newRow("end") << 1.0 << QColor(255, 0, 255);
        QTest::newRow("below clamps") << -3.0 << QColor(10, 200, 0);
        QTest::newRow("above clamps") << 7.0 << QColor(255, 0, 255);
        QTest::newRow("NaN counts as 0") << nan << QColor(10, 200, 0);
    }
    void mixColor()
    {
        QFETCH(double, f);
        QFETCH(QColor, expected);
        // Alphas 40 and 0 would show up in the result if mixing carried them over.
        const QColor mixed = ::mixColor(QColor(10, 200, 0, 40), QColor(255, 0, 255, 0), f);
        QCOMPARE(mixed, expected);
        QCOMPARE(mixed.alpha(), 255);
    }
};

QTEST_APPLESS_MAIN(TestColorHash)
#include "tst_colorhash.moc"
