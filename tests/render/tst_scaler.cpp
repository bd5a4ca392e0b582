#include "render/caches.h"
#include "render/scaler.h"
#include "render/simd.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Every instruction set this processor runs, the plain loops first.
QList<simd::Set> setsHere()
{
    QList<simd::Set> sets;
    for (simd::Set s : {simd::Set::Plain, simd::Set::Sse2, simd::Set::Ssse3, simd::Set::Avx2}) {
        if (s <= simd::supported())
            sets.append(s);
    }
    return sets;
}

// The set in use for the guard's lifetime, as it was afterwards.
class Capped
{
public:
    explicit Capped(simd::Set set) : was(simd::active()) { simd::setCap(set); }
    ~Capped() { simd::setCap(was); }
    Capped(const Capped &) = delete;
    Capped &operator=(const Capped &) = delete;

private:
    simd::Set was;
};

quint32 grey(int level)
{
    return 0xff000000u | quint32(level) << 16 | quint32(level) << 8 | quint32(level);
}

} // namespace

class TestScaler : public QObject
{
    Q_OBJECT

private slots:
    // Which source columns each target column mixes and by how much, worked out by hand: the column centre (x + 0.5)
    // taken back to the picture, less the sampling centre; past the picture's edges its edge pixel alone, the last
    // one as the whole second of the pair before it.
    void columnsOfAPlacement_data()
    {
        QTest::addColumn<int>("x0");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("centre");
        QTest::addColumn<bool>("smooth");
        QTest::addColumn<std::vector<int>>("from");
        QTest::addColumn<std::vector<int>>("weight");
        // 4 pixels over 8 columns: positions -0.25, 0.25, 0.75 ... 3.25.
        QTest::newRow("doubled") << 0 << 8 << 4 << 0.0 << 0.5 << 0.5 << true << std::vector<int>{0, 0, 0, 1, 1, 2, 2, 2}
                                 << std::vector<int>{0, 16, 48, 16, 48, 16, 48, 64};
        // The same placement without smoothing, sampled where the column centre falls: 0.25, 0.75 ... 3.75.
        QTest::newRow("nearest") << 0 << 8 << 4 << 0.0 << 0.5 << 0.0 << false
                                 << std::vector<int>{0, 0, 1, 1, 2, 2, 2, 2} << std::vector<int>{0, 0, 0, 0, 0, 0, 64, 64};
        // 8 pixels over 4 columns, the picture moved 0.5 right, columns 1 .. 4: positions 1.5, 3.5, 5.5 and 7.5 (the
        // last pixel).
        QTest::newRow("halved and moved") << 1 << 4 << 8 << 0.5 << 2.0 << 0.5 << true
                                          << std::vector<int>{1, 3, 5, 6} << std::vector<int>{32, 32, 32, 64};
        // Weights round to the nearest 64th: a third is 21.3, two thirds 42.7.
        QTest::newRow("a third on") << 0 << 2 << 3 << -1.0 / 3 << 1.0 << 0.5 << true << std::vector<int>{0, 1}
                                    << std::vector<int>{21, 21};
        QTest::newRow("two thirds on") << 0 << 2 << 3 << -2.0 / 3 << 1.0 << 0.5 << true << std::vector<int>{0, 1}
                                       << std::vector<int>{43, 43};
        // One source pixel: nothing to pair it with.
        QTest::newRow("one pixel") << 0 << 3 << 1 << 0.0 << 1.0 / 3 << 0.5 << true << std::vector<int>{0, 0, 0}
                                   << std::vector<int>{0, 0, 0};
    }
    void columnsOfAPlacement()
    {
        QFETCH(int, x0);
        QFETCH(int, n);
        QFETCH(int, sourceWidth);
        QFETCH(double, left);
        QFETCH(double, step);
        QFETCH(double, centre);
        QFETCH(bool, smooth);
        QFETCH(std::vector<int>, from);
        QFETCH(std::vector<int>, weight);
        const scaler::Columns cols = scaler::makeColumns({x0, n, sourceWidth, left, step, centre, smooth});
        QCOMPARE(cols.from, from);
        QCOMPARE(std::vector<int>(cols.weight.begin(), cols.weight.end()), weight);
    }

    // Mixed pixels against arithmetic done by hand, on every set: across by 64ths rounded, down by 256ths cut.
    void mixedByHand()
    {
        // Levels 0, 100, 200, 40 doubled: columns weigh 16 and 48 64ths of the next pixel.
        const std::vector<quint32> row = {grey(0), grey(100), grey(200), grey(40), grey(40), grey(40), grey(40),
                                          grey(40), grey(40), grey(40), grey(40), grey(40), grey(40), grey(40)};
        const scaler::Columns cols = scaler::makeColumns({0, 8, 4, 0.0, 0.5, 0.5, true});
        // 100 * 16 / 64 = 25; 100 * 48 / 64 = 75; 100 + 100 * 16 / 64 = 125; 100 + 75 = 175;
        // 200 - 160 * 16 / 64 = 160; 200 - 120 = 80.
        const std::vector<int> across = {0, 25, 75, 125, 175, 160, 80, 40};
        for (simd::Set set : setsHere()) {
            const Capped capped(set);
            std::vector<quint32> out(8, 0);
            scaler::across(row.data(), 0, cols, 0, 8, out.data(), false);
            for (int i = 0; i < 8; ++i)
                QCOMPARE(out[size_t(i)], grey(across[size_t(i)]));
            // Down at 64 256ths of the second row (all 40): 3/4 of each level plus 10, cut.
            std::vector<quint32> second(row.size(), grey(40));
            std::vector<quint32> both(8, 0);
            scaler::acrossBoth(row.data(), second.data(), cols, 0, 8, 64, both.data());
            for (int i = 0; i < 8; ++i) {
                QCOMPARE(both[size_t(i)], grey((across[size_t(i)] * 192 + 40 * 64) >> 8));
            }
        }
    }

    // Every set gives the very pixels of the plain loops: enlarged, shrunk and nearest placements at fractional
    // places, rows read exactly and padded, an RGB32 picture's alpha forced, on any start and end column.
    void sameOnEverySet_data()
    {
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("step");
        QTest::addColumn<bool>("smooth");
        QTest::newRow("enlarged 3.3 times") << 97 << 3.7 << 0.3 << true;
        QTest::newRow("enlarged a little") << 300 << -2.25 << 0.93 << true;
        QTest::newRow("shrunk 1.6 times") << 500 << 0.5 << 1.6 << true;
        QTest::newRow("shrunk 7 times") << 2000 << -11.1 << 7.03 << true;
        QTest::newRow("nearest") << 120 << 1.5 << 0.41 << false;
        QTest::newRow("two pixels") << 2 << 0.0 << 0.01 << true;
    }
    void sameOnEverySet()
    {
        QFETCH(int, sourceWidth);
        QFETCH(double, left);
        QFETCH(double, step);
        QFETCH(bool, smooth);
        QRandomGenerator random(7);
        const int n = 301;
        std::vector<quint32> a(size_t(sourceWidth) + 8), b(size_t(sourceWidth) + 8);
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = random.generate();
            b[i] = random.generate();
        }
        const scaler::Columns cols = scaler::makeColumns({0, n, sourceWidth, left, step, 0.5, smooth});
        auto all = [&] {
            std::vector<quint32> out;
            for (const auto &[begin, end] : {std::pair(0, n), std::pair(3, n - 2), std::pair(5, 6)}) {
                for (quint32 alpha : {0u, 0xff000000u}) {
                    for (bool padded : {false, true}) {
                        std::vector<quint32> row(size_t(n), 0);
                        scaler::across(a.data(), alpha, cols, begin, end, row.data(), padded);
                        out.insert(out.end(), row.begin(), row.end());
                    }
                }
                std::vector<quint32> row(size_t(n), 0);
                scaler::acrossBoth(a.data(), b.data(), cols, begin, end, 77, row.data());
                out.insert(out.end(), row.begin(), row.end());
            }
            std::vector<quint32> rows(size_t(sourceWidth), 0);
            scaler::mixRowsInto(rows.data(), a.data(), b.data(), sourceWidth, 201);
            out.insert(out.end(), rows.begin(), rows.end());
            return out;
        };
        std::vector<quint32> plain;
        {
            const Capped capped(simd::Set::Plain);
            plain = all();
        }
        for (simd::Set set : setsHere()) {
            const Capped capped(set);
            QVERIFY2(all() == plain, simd::name(set));
        }
    }

    // The cap lowers the set in use and never raises it above what the processor has; names read back.
    void capAndNames()
    {
        const simd::Set was = simd::active();
        simd::setCap(simd::Set::Plain);
        QCOMPARE(simd::active(), simd::Set::Plain);
        QVERIFY(!simd::hasSse2());
        simd::setCap(simd::Set::Avx2);
        QCOMPARE(simd::active(), simd::supported());
        simd::setCap(was);
        for (simd::Set set : {simd::Set::Plain, simd::Set::Sse2, simd::Set::Ssse3, simd::Set::Avx2}) {
            simd::Set read = simd::Set::Plain;
            QVERIFY(simd::fromName(simd::name(set), &read));
            QCOMPARE(read, set);
        }
        simd::Set read = simd::Set::Sse2;
        QVERIFY(!simd::fromName("AVX2", &read));
        QVERIFY(!simd::fromName("", &read));
        QCOMPARE(read, simd::Set::Sse2);
    }

    // The column tables are kept by each thread under the cache owner: asked again they are the same table,
    // measured in bytesHeld, dropped by clearAll; a thread's tables stay within the entries of their budget row.
    void tablesUnderTheCacheOwner()
    {
        const caches::Fresh fresh;
        const qint64 before = caches::bytesHeld();
        const scaler::Placement placement{0, 1920, 640, 0.0, 1.0 / 3, 0.5, true};
        const std::shared_ptr<const scaler::Columns> first = scaler::columnsFor(placement);
        QVERIFY(scaler::columnsFor(placement) == first);
        QCOMPARE(caches::bytesHeld() - before, first->bytes());
        QVERIFY(first->bytes() >= 1920 * qint64(sizeof(int) + 1));
        caches::clearAll();
        QCOMPARE(caches::bytesHeld(), before);
        QVERIFY(scaler::columnsFor(placement) != first);

        const caches::Budget &budget = caches::budget(caches::Kind::ScaleColumns);
        QCOMPARE(budget.name, "scaler columns");
        for (int i = 0; i < budget.entries + 10; ++i)
            scaler::columnsFor({i, 16, 64, 0.0, 0.5, 0.5, true});
        const qint64 one = scaler::makeColumns({0, 16, 64, 0.0, 0.5, 0.5, true}).bytes();
        QCOMPARE(caches::bytesHeld() - before, budget.entries * one);
    }
};

QTEST_GUILESS_MAIN(TestScaler)
#include "tst_scaler.moc"
