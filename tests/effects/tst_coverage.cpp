/*
 * Checks that a shape rasterised once into a coverage mask and then replayed in a colour leaves
 * the pixels that QPainter leaves. The replay tests draw a shape in white to get its mask, replay
 * the mask over one copy of a background, draw the shape directly over another copy and compare
 * the two images. Other tests compare masks made in different ways, check when replay is refused
 * and how many masks a store keeps, and draw borders and text while allocation is denied. Some
 * tests change settings that outlive them, the SIMD cap and the allocation limit, so these have to
 * be put back before a failing check can leave the function.
 */
#include "render/coverage.h"

#include "model/zonegeometry.h"
#include "render/borders.h"
#include "render/caches.h"
#include "render/drawingmode.h"
#include "render/fillcoverage.h"
#include "render/simd.h"
#include "render/textlayer.h"
#include "tests/support/scattered.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

#include <cmath>
#include <functional>

namespace {

// A background with every channel value somewhere, so blending differences show.
QImage background(QImage::Format format, int w = 160, int h = 120)
{
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The products wrap at 256, so neighbouring pixels get unrelated values: at (36, 2)
            // the sum is 258 and alpha becomes 2. RGB32 has no alpha to vary and stays opaque.
            const int a = format == QImage::Format_RGB32 ? 255 : (x * 7 + y * 3) % 256;
            const QColor c((x * 13 + y) % 256, (y * 11 + x * 2) % 256, (x * y) % 256, a);
            // For a premultiplied image setPixel stores the value as given, so the colour has to
            // be premultiplied here. With alpha 255 qPremultiply changes nothing, which leaves the
            // RGB32 case as it was.
            image.setPixel(x, y, qPremultiply(c.rgba()));
        }
    }
    return image;
}

// One drawing call in a given colour; with white it makes the mask.
struct Case
{
    const char *name;
    // Has to draw everything in the colour it is given and set any pen or brush it needs itself,
    // because the same function makes both the white mask and the coloured reference.
    std::function<void(QPainter &, const QColor &)> draw;
    // Bounds the drawing in device pixels with room for the fractional shift the test adds; a
    // rasterised area that is too small would cut the shape off.
    QRectF area;
};

QList<Case> cases()
{
    QPainterPath curve(QPointF(10.3, 100.7));
    curve.cubicTo(40.2, -20.1, 90.9, 150.3, 150.6, 20.25);
    QPainterPath star;
    star.moveTo(80, 10);
    // Starts at 1 because moveTo above is already the point for i = 0. For i = 1 the angle is 144
    // degrees, giving about (109.4, 100.5). The path keeps the default odd-even rule, so the
    // pentagon in the middle stays empty.
    for (int i = 1; i < 5; ++i)
        star.lineTo(80 + 50 * std::sin(i * 4 * M_PI / 5), 60 - 50 * std::cos(i * 4 * M_PI / 5));
    star.closeSubpath();
    // The lambdas capture the paths by value, as they are called long after the local paths of
    // this function are gone.
    return {
        {"filled curve", [curve](QPainter &p, const QColor &c) { p.fillPath(curve, c); }, QRectF(0, 0, 160, 120)},
        {"wide stroke",
         [curve](QPainter &p, const QColor &c) {
             p.strokePath(curve, QPen(c, 13.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         },
         QRectF(0, 0, 160, 120)},
        {"thin line",
         [](QPainter &p, const QColor &c) {
             p.setPen(QPen(c, 2.3, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
             p.drawLine(QPointF(3.2, 7.9), QPointF(150.1, 99.4));
         },
         QRectF(0, 0, 160, 120)},
        {"ellipse",
         [](QPainter &p, const QColor &c) {
             // The default pen is black and would outline the ellipse, so the mask would no longer
             // hold the coverage of the fill alone.
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(70.4, 50.6), 33.3, 21.7);
         },
         QRectF(30, 20, 90, 70)},
        {"odd-even star", [star](QPainter &p, const QColor &c) { p.fillPath(star, c); }, QRectF(20, 5, 120, 110)},
    };
}

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. A failed QVERIFY or QCOMPARE returns from the function it stands in, so
// lambdas here return a value and the check is made in the slot itself.
class TestCoverage : public QObject
{
    Q_OBJECT

private slots:
    // The colour a solid fill blends, under every painter opacity, is the one Qt itself puts down.
    void solidColorMatchesQt()
    {
        // The fixed seed gives the same colours on every run, so a failure can be repeated.
        QRandomGenerator random(7);
        const QList<double> opacities = {1.0, 0.0, 0.001, 0.1, 0.25, 0.37, 0.5, 0.618, 0.9, 0.999};
        for (int i = 0; i < 400; ++i) {
            const QColor color(random.bounded(256), random.bounded(256), random.bounded(256),
                               i % 4 == 0 ? 255 : random.bounded(256));
            for (double opacity : opacities) {
                // Over a transparent premultiplied pixel, source-over leaves the source itself.
                // pixel() returns the stored premultiplied value for this format, so solidColor
                // has to return a premultiplied colour too.
                QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
                pixel.fill(Qt::transparent);
                QPainter p(&pixel);
                p.setOpacity(opacity);
                p.fillRect(QRectF(0, 0, 1, 1), color);
                p.end();
                QCOMPARE(pixel.pixel(0, 0), coverage::solidColor(color, opacity));
            }
        }
        QColor fine;
        // 0.3 of 65535 is about 19660, which lies between 76 * 257 = 19532 and 77 * 257 = 19789.
        // Colours built from 8-bit integers, as in the loop above, never land between such steps,
        // so rounding to 8 bits too early would go unnoticed there.
        fine.setRgbF(0.3f, 0.6f, 0.9f, 0.4f); // 16-bit channels that are not multiples of 257
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(Qt::transparent);
        QPainter p(&pixel);
        p.fillRect(QRectF(0, 0, 1, 1), fine);
        p.end();
        QCOMPARE(pixel.pixel(0, 0), coverage::solidColor(fine, 1));
    }

    // Rasterised once and replayed, a primitive leaves exactly the pixels that drawing it leaves, on both formats,
    // for opaque and translucent colours and painter opacities, with and without a clip path, and at a whole-pixel
    // offset from where it was rasterised.
    void replayMatchesDrawing_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("antialiased");
        QTest::newRow("rgb32") << int(QImage::Format_RGB32) << true;
        QTest::newRow("argb32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied) << true;
        QTest::newRow("aliased") << int(QImage::Format_RGB32) << false;
    }
    void replayMatchesDrawing()
    {
        // A mask depends on shape, transform, clip and antialiasing but not on colour or opacity.
        // Each row therefore makes 5 * 2 * 2 = 20 masks and replays each with 4 colours at 2
        // opacities, 160 comparisons in all.
        QFETCH(int, format);
        QFETCH(bool, antialiased);
        QPainterPath clip;
        clip.addEllipse(QPointF(75.5, 62.25), 60.3, 41.9);
        // Alpha 3 leaves little beyond rounding, and alpha 254 is one step below opaque, so
        // treating it as opaque would show.
        const QList<QColor> colours = {QColor(255, 40, 20), QColor(20, 200, 255, 120), QColor(250, 250, 250, 3),
                                       QColor(0, 0, 0, 254)};
        // The fractions put edges inside pixels, so even straight parts get partial coverage.
        const QTransform shift = QTransform::fromTranslate(0.375, -0.25);
        // Counts the filled stretches over all shapes. Without at least one, the compacted masks
        // would be no different from the plain ones and comparing them would prove nothing.
        qsizetype solidRuns = 0;
        for (const Case &c : cases()) {
            for (bool clipped : {false, true}) {
                for (const QPoint &offset : {QPoint(0, 0), QPoint(-7, -5)}) {
                    // The left transform applies first. With offset (-7, -5) the point (70, 50)
                    // goes to (70.375, 49.75) and is rasterised at (77.375, 54.75); replaying at
                    // the offset brings it back to where the direct drawing has it.
                    const QTransform moved = shift * QTransform::fromTranslate(-offset.x(), -offset.y());
                    // The area unites the shape's place with and without the offset, so it covers
                    // the moved shape too, and the 200 by 150 device leaves room for the 7 and 5
                    // extra pixels.
                    const coverage::Mask mask =
                        coverage::rasterize(QSize(200, 150), moved, antialiased, c.area.translated(-offset) | c.area,
                                            clipped ? &clip : nullptr, [&c](QPainter &p) { c.draw(p, Qt::white); });
                    QVERIFY(!mask.rect.isEmpty());
                    // Compacted, its wholly covered stretches laid as fills, it leaves the same pixels.
                    const coverage::Mask compact = coverage::compacted(mask);
                    QCOMPARE(compact.rect, mask.rect);
                    solidRuns += std::count_if(compact.runs.cbegin(), compact.runs.cend(),
                                               [](const coverage::Run &r) { return r.offset == coverage::kSolidRun; });
                    for (const QColor &colour : colours) {
                        for (double opacity : {1.0, 0.45}) {
                            QImage direct = background(QImage::Format(format));
                            QImage replayed = direct;
                            {
                                // The inner block ends the painter before its image is copied or
                                // compared.
                                QPainter p(&direct);
                                p.setRenderHint(QPainter::Antialiasing, antialiased);
                                p.setOpacity(opacity);
                                // Set before the clip, because setClipPath maps the path through
                                // the transform in force at that moment. The mask gets the same
                                // clip through the moved transform.
                                p.setTransform(shift);
                                if (clipped)
                                    p.setClipPath(clip);
                                c.draw(p, colour);
                            }
                            // Copied before the mask is replayed, while it still holds the bare
                            // background. One step later it would already carry the shape, and the
                            // compact mask would blend over it a second time.
                            QImage fromCompact = replayed;
                            {
                                QPainter p(&replayed);
                                // Opacity is the only setting this painter needs, since transform,
                                // clip and antialiasing are already part of the mask.
                                p.setOpacity(opacity);
                                coverage::replay(p, mask, colour, offset);
                            }
                            {
                                QPainter p(&fromCompact);
                                p.setOpacity(opacity);
                                coverage::replay(p, compact, colour, offset);
                            }
                            QVERIFY(fromCompact == replayed);
                            QVERIFY2(direct == replayed, qPrintable(QStringLiteral("%1, clip %2, offset %3, %4 at %5")
                                                                        .arg(QLatin1String(c.name))
                                                                        .arg(clipped)
                                                                        .arg(offset.x())
                                                                        .arg(colour.name(QColor::HexArgb))
                                                                        .arg(opacity)));
                        }
                    }
                }
            }
        }
        QVERIFY(solidRuns > 0);
    }

    // Runs of every length from one pixel to several groups of the widest kernel, with ragged ends, whole pixels
    // only, a half-covered pixel inside or a gap of a few empty pixels, replayed under each instruction set the
    // processor has and compacted or not, leave the pixels Qt's own drawing leaves: the kernels' ends, where a run's
    // last pixels do not fill a group, their short cut over wholly covered groups in an opaque colour, and runs
    // joined across a gap.
    void replayEveryRunLength_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("format");
        for (simd::Set set : {simd::Set::Plain, simd::Set::Sse2, simd::Set::Avx2}) {
            // Relies on the sets being ordered from least to most capable: a processor whose best
            // is Sse2 gets rows for Plain and Sse2.
            if (set > simd::supported())
                continue;
            for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
                QTest::addRow("%s, %s", simd::name(set), format == QImage::Format_RGB32 ? "rgb32" : "argb32pm")
                    << int(set) << int(format);
            }
        }
    }
    void replayEveryRunLength()
    {
        QFETCH(int, set);
        QFETCH(int, format);
        // 41 pixels make five AVX2 registers of eight 32-bit pixels and one pixel over.
        constexpr int kLongest = 41;
        constexpr int kKinds = 4;
        // Row 4L + k holds L covered pixels from x = 2 on, of kind k; the last kind has a gap of 1 to 9 pixels.
        auto gapOf = [](int length) { return 1 + length % 9; };
        auto draw = [&](QPainter &p, const QColor &c) {
            for (int length = 1; length <= kLongest; ++length) {
                const double y = kKinds * length;
                // For length 5, half is 2 and the rows are 20 to 23. Row 20 covers pixels 2 to 6,
                // the two end ones by three quarters; row 21 covers the same five wholly. Row 22
                // has pixel 4 half covered and the other four whole. Row 23 has pixel 3 whole
                // between half-covered 2 and 4, then 5 to 9 empty and 10 to 12 whole.
                const int half = length / 2;
                p.fillRect(QRectF(2.25, y, length - 0.5, 1), c);
                p.fillRect(QRectF(2, y + 1, length, 1), c);
                p.fillRect(QRectF(2, y + 2, half + 0.5, 1), c);
                // Starts one pixel after the half-covered one. Two rectangles sharing a pixel
                // would blend a translucent colour there twice when drawn directly, while the mask
                // holds a single coverage value for it.
                p.fillRect(QRectF(2 + half + 1, y + 2, length - half - 1, 1), c);
                p.fillRect(QRectF(2.5, y + 3, half, 1), c);
                p.fillRect(QRectF(2 + half + gapOf(length), y + 3, length - half, 1), c);
            }
        };
        // A row of the last kind ends at 2 + length + gap, at most 2 + 41 + 6 = 49, inside the
        // width of 57. The last row is 4 * 41 + 3 = 167, inside the height of 168.
        const QSize size(kLongest + 16, kKinds * kLongest + 4);
        const coverage::Mask mask = coverage::rasterize(size, QTransform(), true, QRectF(QPoint(0, 0), size), nullptr,
                                                        [&](QPainter &p) { draw(p, Qt::white); });
        // Lengths start at 1, so rows 0 to 3 stay empty and the mask begins at row 4.
        QCOMPARE(mask.rect.top(), kKinds);
        QCOMPARE(mask.rect.left(), 2);
        const coverage::Mask compact = coverage::compacted(mask);
        QCOMPARE(compact.rect, mask.rect);
        const simd::Set was = simd::active();
        // Set after the mask is made and compacted, so the chosen instruction set is in force for
        // the replay alone. The checks above can still return early without leaving a cap behind.
        simd::setCap(simd::Set(set));
        for (const coverage::Mask &m : {mask, compact}) {
            for (const QColor &colour : {QColor(255, 40, 20), QColor(20, 200, 255, 120), QColor(0, 0, 0, 254)}) {
                QImage direct = background(QImage::Format(format), size.width(), size.height());
                QImage replayed = direct;
                {
                    QPainter p(&direct);
                    p.setRenderHint(QPainter::Antialiasing);
                    draw(p, colour);
                }
                coverage::replay(replayed, m, colour, 1.0);
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        if (direct.pixel(x, y) != replayed.pixel(x, y)) {
                            // QFAIL returns at once, so the cap has to be restored first or later
                            // tests would run under this row's instruction set.
                            simd::setCap(was);
                            // The row number gives back the case: y = 23 is length 23 / 4 = 5 and
                            // kind 23 % 4 = 3.
                            QFAIL(qPrintable(QStringLiteral("run of %1 pixels, kind %2, at x %3, %4: %5 for %6")
                                                 .arg(y / kKinds)
                                                 .arg(y % kKinds)
                                                 .arg(x)
                                                 .arg(colour.name(QColor::HexArgb))
                                                 .arg(replayed.pixel(x, y), 8, 16)
                                                 .arg(direct.pixel(x, y), 8, 16)));
                        }
                    }
                }
            }
        }
        simd::setCap(was);
    }

    void replayLimitAndOffset()
    {
        // A rectangle fully covered, replayed 10 pixels right and limited to a band: only the band changes.
        const coverage::Mask mask =
            coverage::rasterize(QSize(100, 100), QTransform(), true, QRectF(0, 0, 100, 100), nullptr,
                                [](QPainter &p) { p.fillRect(QRectF(10, 10, 30, 30), Qt::white); });
        QCOMPARE(mask.rect, QRect(10, 10, 30, 30));
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::black);
        // Mask columns 10 to 39 land on 20 to 49, and of rows 10 to 39 the limit leaves 20 to 24.
        // The probes below lie inside the band and just outside each of its four edges.
        coverage::replay(image, mask, Qt::red, 1.0, QPoint(10, 0), QRect(0, 20, 100, 5));
        QCOMPARE(image.pixel(30, 22), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(19, 22), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(20, 22), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(49, 24), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(50, 24), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(30, 19), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(30, 25), qRgb(0, 0, 0));
        // Nothing covered, or an area off the device: an empty mask.
        QVERIFY(
            coverage::rasterize(QSize(100, 100), QTransform(), true, QRectF(200, 0, 10, 10), nullptr, [](QPainter &p) {
                p.fillRect(QRectF(200, 0, 10, 10), Qt::white);
            }).rect.isEmpty());
        QVERIFY(coverage::rasterize(QSize(100, 100), QTransform(), true, QRectF(0, 0, 10, 10), nullptr, [](QPainter &) {
                }).rect.isEmpty());
    }

    void replayableOnlyWhereExact()
    {
        QImage rgb(10, 10, QImage::Format_RGB32);
        QImage argb(10, 10, QImage::Format_ARGB32);
        QPainter p(&rgb);
        QVERIFY(coverage::replayable(p));
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        QVERIFY(!coverage::replayable(p));
        // Each refused setting is undone before the next is tried, so a refusal has a single
        // cause.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipRect(0, 0, 5, 5);
        QVERIFY(!coverage::replayable(p));
        p.setClipping(false);
        {
            // The painter is back to source-over without a clip here, so the refusal comes from
            // these two objects. They last until the block ends.
            const caches::Off off;
            const drawing::UseReference reference;
            QVERIFY(!coverage::replayable(p));
        }
        p.end();
        QPainter q(&argb);
        // A painter with default settings is refused here because of its image: ARGB32 stores
        // colours that are not premultiplied.
        QVERIFY(!coverage::replayable(q));
    }

    void storeStaysWithinBudget()
    {
        // Three entries of 3000 fit in the 10000 bytes, while a fourth goes over both the budget
        // and the entry count.
        caches::LruStore<caches::MaskGroup> store(10000, 3);
        // Builds a mask of one row and one run with a value byte per pixel, so the second argument
        // sets how much the entry weighs. Returns whether the store took it.
        auto insert = [&](const QByteArray &key, int bytes) {
            coverage::Mask m;
            m.rect = QRect(0, 0, bytes, 1);
            m.values = QByteArray(bytes, '\x01');
            m.runs = {coverage::Run{0, 0, bytes, 0}};
            const QList<coverage::Mask> group{m};
            return store.insert(key, group, coverage::groupBytes(key, group)).has_value();
        };
        QVERIFY(insert("a", 3000));
        QVERIFY(insert("b", 3000));
        QVERIFY(insert("c", 3000));
        QVERIFY(store.find("a")); // a becomes the most recent
        QVERIFY(insert("d", 3000));
        QVERIFY(store.find("a"));
        QVERIFY(!store.find("b")); // the least recently used went
        QVERIFY(store.bytesHeld() <= store.budget());
        // Refused although 6000 is below the whole budget of 10000, and a refused group must not
        // be found under its key afterwards.
        QVERIFY(!insert("huge", 6000));
        QVERIFY(!store.find("huge"));
        // The entry count bounds it too.
        QVERIFY(insert("e", 10));
        // These entries weigh next to nothing, so the limit of three does the work. Looking up a
        // again after d came in left c as the oldest, so e displaces c and f displaces d.
        QVERIFY(insert("f", 10));
        QCOMPARE(store.size(), 3);
        QVERIFY(!store.find("c"));
        store.clear();
        QCOMPARE(store.bytesHeld(), 0);
        QVERIFY(!store.find("a"));
    }

    // A long path rasterised in strips of its figures gives the mask of rasterising it whole, bit for bit: glyphs
    // with holes, diacritics and straight bars, an odd-even figure, across strip edges at many fractions of a pixel,
    // scaled and turned, stroked wide and filled.
    void stripedMatchesWhole_data()
    {
        QTest::addColumn<QTransform>("transform");
        QTest::newRow("whole pixels") << QTransform::fromTranslate(4, 3);
        QTest::newRow("eighths") << QTransform::fromTranslate(4.375, 3.125);
        QTest::newRow("odd fractions") << QTransform::fromTranslate(4.3, 2.71);
        QTest::newRow("twice the size") << QTransform(2, 0, 0, 2, 8.25, 6);
        // Calls on a QTransform put the new step in front, so the path is first turned by 4.5
        // degrees about its own origin and then moved. Level bars then cross strip edges at a
        // slant.
        QTest::newRow("turned") << QTransform().translate(40, 30).rotate(4.5);
    }
    void stripedMatchesWhole()
    {
        QFETCH(QTransform, transform);
        // If this family is not installed, Qt picks another. The outlines then differ, but both
        // masks still come from the same path and the comparison holds.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(48);
        QPainterPath path;
        path.addText(0, 48, font, QStringLiteral("Chào mừng — quý khách | 2026_ Đêm nhạc hội"));
        path.addText(0, 110, font, QStringLiteral("Ảnh ◆ ẞ ||| ____ Ơn giời, ước mơ"));
        QPainterPath star;
        star.setFillRule(Qt::OddEvenFill);
        for (int i = 0; i < 5; ++i)
            star.lineTo(500 + 60 * std::sin(i * 4 * M_PI / 5), 60 - 50 * std::cos(i * 4 * M_PI / 5));
        star.closeSubpath();
        const QSize device(2400, 400);
        const QPen pen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // Compares the layout as well as the pixels: equal offsets mean the values are stored in
        // the same order. The sizes are compared first, which keeps the index into b in range.
        auto same = [](const coverage::Mask &a, const coverage::Mask &b) {
            if (a.rect != b.rect || a.values != b.values || a.runs.size() != b.runs.size())
                return false;
            for (int i = 0; i < a.runs.size(); ++i) {
                const coverage::Run &p = a.runs.at(i), &q = b.runs.at(i);
                if (p.x != q.x || p.y != q.y || p.length != q.length || p.offset != q.offset)
                    return false;
            }
            return true;
        };
        for (const QPainterPath &shape : {path, star}) {
            // The same rasterizer makes all four masks for a shape, so its reuse is tested along
            // with the strips.
            coverage::Rasterizer rasterizer(device, transform, true, nullptr);
            const QRectF area = coverage::deviceBounds(shape, transform, 8);
            const coverage::Mask stroked = rasterizer.take(area, [&](QPainter &p) { p.strokePath(shape, pen); });
            const coverage::Mask filled = rasterizer.take(area, [&](QPainter &p) { p.fillPath(shape, Qt::white); });
            // Guards against two empty masks passing as equal.
            QVERIFY(stroked.values.size() > 1000);
            // The callback draws the part it is handed, not the captured shape, since dividing the
            // path among the strips is what is being tested.
            QVERIFY(same(rasterizer.takeStriped(
                             area, shape, 11, [&](QPainter &p, const QPainterPath &part) { p.strokePath(part, pen); }),
                         stroked));
            QVERIFY(
                same(rasterizer.takeStriped(area, shape, 2,
                                            [](QPainter &p, const QPainterPath &part) { p.fillPath(part, Qt::white); }),
                     filled));
        }
    }

    // An outline whose rows hold many edges, filled from the area its edges sweep, covers each pixel as Qt fills it
    // but for a few levels where edges pass (Qt rounds positions to 256ths of a pixel): criss-crossing points under
    // both fill rules, deep rays, tall zig-zags, an outline reaching past the area on every side, at fractions of a
    // pixel and scaled.
    void crowdedFillMatchesQt_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<bool>("crowded");
        QPolygonF scattered;
        for (const QPointF &p : support::scatteredPoints(120, 5))
            scattered.append(QPointF(p.x() * 400, p.y() * 300));
        QPainterPath oddEven;
        oddEven.addPolygon(scattered);
        oddEven.closeSubpath();
        // The same outline under the other rule: where it winds twice in one direction, odd-even
        // leaves a hole and this fills.
        QPainterPath winding = oddEven;
        winding.setFillRule(Qt::WindingFill);
        QPainterPath rays(QPointF(390, 150));
        // Even points lie 190 out and odd ones 10, so 60 rays leave the centre; the starting point
        // (390, 150) is the one for i = 0. The factor 0.75 flattens the figure to 142.5 above and
        // below the middle, within the 300 rows.
        for (int i = 1; i < 120; ++i) {
            const double a = M_PI * i / 60, r = i % 2 ? 10 : 190;
            rays.lineTo(200 + r * std::cos(a), 150 + 0.75 * r * std::sin(a));
        }
        rays.closeSubpath();
        QPainterPath zigzag(QPointF(5, 5));
        // Each of the 59 lines and the closing one runs between y = 5 and y = 295, so every row in
        // between is crossed by all 60 edges.
        for (int i = 1; i < 60; ++i)
            zigzag.lineTo(5 + 390.0 * i / 60, i % 2 ? 295 : 5);
        zigzag.closeSubpath();
        QPainterPath star(QPointF(200, 10));
        for (int i = 1; i < 5; ++i)
            star.lineTo(200 + 140 * std::sin(i * 4 * M_PI / 5), 150 - 140 * std::cos(i * 4 * M_PI / 5));
        star.closeSubpath();
        QTest::newRow("scattered, odd-even") << oddEven << QTransform::fromTranslate(0.3, 0.71) << true;
        QTest::newRow("scattered, winding") << winding << QTransform::fromTranslate(0.3, 0.71) << true;
        // The corners of the 400 by 300 area go to (-60.5, -37.25) and (459.5, 337.75), beyond the
        // device on every side.
        QTest::newRow("scattered past every side") << oddEven << QTransform(1.3, 0, 0, 1.25, -60.5, -37.25) << true;
        QTest::newRow("deep rays") << rays << QTransform() << true;
        QTest::newRow("tall zig-zag") << zigzag << QTransform::fromTranslate(0.125, 0) << true;
        // With only five edges crowded() has to say no, yet filled() is still run on it and has to
        // match Qt.
        QTest::newRow("a star, not crowded") << star << QTransform::fromTranslate(0.5, 0.25) << false;
    }
    void crowdedFillMatchesQt()
    {
        QFETCH(QPainterPath, path);
        QFETCH(QTransform, transform);
        QFETCH(bool, crowded);
        QCOMPARE(coverage::crowded(path, transform), crowded);
        const QSize device(400, 300);
        const QRect area = QRect(QPoint(0, 0), device);
        const coverage::Mask byQt = coverage::rasterize(device, transform, true, QRectF(area), nullptr,
                                                        [&](QPainter &p) { p.fillPath(path, Qt::white); });
        const coverage::Mask ours = coverage::filled(path, transform, area);
        // Unpacks a mask into one byte per pixel, because two masks may divide the same coverage
        // into different runs. It works for runs whose offset is a position in values, so the
        // masks are not compacted first. The cast to uchar keeps coverage above 127 from turning
        // negative.
        auto dense = [&](const coverage::Mask &m) {
            QImage image(device, QImage::Format_Grayscale8);
            image.fill(0);
            for (const coverage::Run &run : m.runs) {
                for (int k = 0; k < run.length; ++k)
                    image.scanLine(run.y)[run.x + k] = uchar(m.values.at(run.offset + k));
            }
            return image;
        };
        const QImage a = dense(byQt), b = dense(ours);
        int worst = 0;
        qint64 off = 0, covered = 0;
        // Wholly covered and empty pixels agree: only edge pixels differ.
        qint64 disagree = 0;
        for (int y = 0; y < device.height(); ++y) {
            for (int x = 0; x < device.width(); ++x) {
                const int d = std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
                worst = std::max(worst, d);
                off += d;
                covered += a.constScanLine(y)[x] > 0;
                // Counts pixels that Qt has empty or full and the other mask has at any other
                // level, even by one.
                disagree += (a.constScanLine(y)[x] == 0 || a.constScanLine(y)[x] == 255) &&
                            a.constScanLine(y)[x] != b.constScanLine(y)[x];
            }
        }
        QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
        // A level or two a pixel on average, where thin rays are mostly edge.
        QVERIFY2(off < 2 * covered, qPrintable(QStringLiteral("%1 levels over %2 pixels").arg(off).arg(covered)));
        // Fewer than one such pixel for every hundred covered: with 30000 covered, at most 299.
        QVERIFY2(disagree * 100 < covered, qPrintable(QString::number(disagree)));
    }

    // When the picture a mask is rasterised on cannot be had, the shape is drawn directly and nothing is kept:
    // the border or text must not vanish.
    void failedAllocationDrawsDirectly_data()
    {
        // Each row fills one of the two columns. An empty textFx selects the border, which is why
        // resting text has to pass a word of its own.
        QTest::addColumn<QString>("border");
        QTest::addColumn<QString>("textFx");
        QTest::newRow("solid border") << "solid" << QString();
        QTest::newRow("running border") << "rainbow" << QString();
        QTest::newRow("bulbs border") << "bulbs" << QString();
        QTest::newRow("comet border") << "comet" << QString();
        QTest::newRow("resting text") << QString() << "none";
        QTest::newRow("ticker") << QString() << "left";
    }
    void failedAllocationDrawsDirectly()
    {
        QFETCH(QString, border);
        QFETCH(QString, textFx);
        Layer text;
        text.type = LayerType::Text;
        text.text = QStringLiteral("Đêm hội");
        text.textFx = textFx;
        text.fontSize = 40;
        text.outlineWidth = 2;
        text.rect = QRectF(20, 20, 260, 110);
        Zone zone;
        zone.rect = QRectF(10.5, 10.5, 280, 130);
        zone.radius = 20;
        zone.border.style = border;
        zone.border.width = 8;
        // Paints a new picture from the same inputs on each call, so two results can differ only
        // through what the caches and settings do in between.
        auto frame = [&] {
            QImage image(300, 150, QImage::Format_RGB32);
            image.fill(QColor(20, 40, 60));
            QPainter p(&image);
            if (textFx.isEmpty())
                borders::draw(p, zonePath(zone), zone.border, 0.8);
            else
                drawTextLayer(p, text, 0.8);
            return image;
        };
        // The zero byte counts checked below need caches holding nothing from an earlier row, so
        // this comes before any drawing.
        const caches::Fresh fresh;
        QImage plain;
        {
            // Both objects end with this block, so the reference picture is drawn without the
            // caches and the frames after it with them.
            const caches::Off off;
            const drawing::UseReference reference;
            plain = frame();
        }
        caches::setAllocationLimit(0);
        QImage first = frame();
        QImage second = frame(); // the shape has been seen before: masks would be made now
        // The limit is lifted before the first comparison, because a failing QCOMPARE returns and
        // would leave allocation denied for the following rows.
        caches::setAllocationLimit(-1);
        QCOMPARE(first, plain);
        QCOMPARE(second, plain);
        QCOMPARE(caches::borderMasks().bytesHeld(), 0);
        QCOMPARE(caches::textMasks().bytesHeld(), 0);
        // Once memory is there again, masks are made and kept, and draw the same.
        QCOMPARE(frame(), plain);
        QCOMPARE(frame(), plain);
        // Added together because a row draws either a border or text and so fills only one of the
        // two stores.
        QVERIFY(caches::borderMasks().bytesHeld() + caches::textMasks().bytesHeld() > 0);
    }
};

// Supplies main() with the application object that fonts and text need. The class with Q_OBJECT is
// defined in a source file, so moc's output has to be included after it.
QTEST_MAIN(TestCoverage)
#include "tst_coverage.moc"
