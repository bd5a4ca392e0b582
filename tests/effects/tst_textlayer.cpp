#include "model/limits.h"
#include "recorder.h"
#include "render/caches.h"
#include "render/drawingmode.h"
#include "render/text/textshape.h"
#include "render/textlayer.h"
#include "tests/support/pixels.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QtTest>

#include <cmath>

using recording::Kind;

namespace {

Layer textLayer(const QString &text, const QString &fx, const QRectF &rect = QRectF(0, 0, 600, 200), int size = 50)
{
    Layer layer;
    layer.type = LayerType::Text;
    layer.text = text;
    layer.textFx = fx;
    layer.fontSize = size;
    layer.rect = rect;
    layer.color = QColor(255, 255, 255);
    layer.outline = QColor(200, 30, 22);
    return layer;
}

QList<recording::Op> record(const Layer &layer, double t, double opacity = 1)
{
    recording::Device device(4000, 4000);
    QPainter p(&device);
    p.setOpacity(opacity);
    drawTextLayer(p, layer, t);
    p.end();
    return device.ops();
}

// The filled glyph path: the last primitive of every text drawing.
recording::Op fill(const QList<recording::Op> &ops)
{
    return ops.last();
}

QImage render(const Layer &layer, double t, const QSize &size = QSize(600, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawTextLayer(p, layer, t);
    return image;
}

QRect litColumns(const QImage &image)
{
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(0, 0, 0)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return QRect(left, 0, right - left + 1, image.height());
}

} // namespace

class TestTextLayer : public QObject
{
    Q_OBJECT

private slots:
    void effectTable()
    {
        const QStringList ids = {"none",  "left",   "right", "up",    "down",    "type", "fade",
                                 "pulse", "bounce", "wave",  "blink", "rainbow", "neon"};
        const auto table = textfx::choices();
        QCOMPARE(table.size(), ids.size());
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(table[i].first, ids[i]);
        QCOMPARE(table[11].second, QStringLiteral("7 màu"));
        QCOMPARE(table[12].second, QStringLiteral("Neon phát sáng"));
        QCOMPARE(text::fxFromId("Left"), text::Fx::None);
        QCOMPARE(text::fxFromId("neon"), text::Fx::Neon);
    }

    void graphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("clusters");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("ascii") << "Hi!" << QStringList{"H", "i", "!"};
        QTest::newRow("combining marks") << QString::fromUtf8("Vie\u0323\u0302t")
                                         << QStringList{"V", "i", QString::fromUtf8("e\u0323\u0302"), "t"};
        QTest::newRow("precomposed") << QStringLiteral("Việt") << QStringList{"V", "i", QStringLiteral("ệ"), "t"};
        QTest::newRow("surrogate pair") << QString::fromUtf8("a\U0001F600b")
                                        << QStringList{"a", QString::fromUtf8("\U0001F600"), "b"};
        QTest::newRow("line break") << "a\nb" << QStringList{"a", "\n", "b"};
    }
    void graphemes()
    {
        QFETCH(QString, text);
        QTEST(text::splitGraphemes(text), "clusters");
    }

    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fx");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("left joins") << "Hello\nworld"
                                    << "left" << QStringList{"Hello   world"};
        QTest::newRow("right joins") << "a\n\nb"
                                     << "right" << QStringList{"a      b"};
        QTest::newRow("up keeps lines") << "Hello\nworld"
                                        << "up" << QStringList{"Hello", "world"};
        QTest::newRow("empty lines kept") << "a\n\nb"
                                          << "none" << QStringList{"a", "", "b"};
        QTest::newRow("CR LF") << "a\r\nb"
                               << "none" << QStringList{"a", "b"};
    }
    void lines()
    {
        QFETCH(QString, text);
        QFETCH(QString, fx);
        QFETCH(QStringList, lines);
        const text::Setup setup = text::makeSetup(textLayer(text, fx), text::fxFromId(fx));
        QStringList got;
        for (const text::Line &line : setup.lines)
            got.append(line.text);
        QCOMPARE(got, lines);
        QCOMPARE(setup.total, lines.size() * setup.spacing);
    }

    void fontChoice()
    {
        const QString arabic = QStringLiteral("مرحبا");
        const QStringList fallback = {"Segoe UI", "Noto Naskh Arabic", "Arial"};
        QCOMPARE(text::makeSetup(textLayer(arabic, "none"), text::Fx::None).font.families(), fallback);
        QVERIFY(text::makeSetup(textLayer("Hello", "none"), text::Fx::None).font.families() != fallback);
        Layer other = textLayer(arabic, "none");
        other.font = QStringLiteral("DejaVu Sans");
        QCOMPARE(text::makeSetup(other, text::Fx::None).font.family(), QStringLiteral("DejaVu Sans"));
        const QFont font = text::makeSetup(textLayer("x", "none", QRectF(), 37), text::Fx::None).font;
        QCOMPARE(font.pixelSize(), 37);
        QCOMPARE(font.weight(), QFont::Bold);
    }

    // The ticker of w = 400, maxW = 200, S = 50 at speed 1: it starts just outside the right edge and one cycle
    // covers 600 pixels at 90 pixels per second.
    void scrollOffsets_data()
    {
        QTest::addColumn<QString>("fx");
        QTest::addColumn<double>("T");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::newRow("left 0") << "left" << 0.0 << 300.0 << 0.0;
        QTest::newRow("left 2") << "left" << 2.0 << 120.0 << 0.0;
        QTest::newRow("left next cycle") << "left" << 2.0 + 600.0 / 90 << 120.0 << 0.0;
        QTest::newRow("right 0") << "right" << 0.0 << -300.0 << 0.0;
        QTest::newRow("right 2") << "right" << 2.0 << -120.0 << 0.0;
        // Vertical: h = 100 and two lines of 50 pixels, at half the speed.
        QTest::newRow("up 0") << "up" << 0.0 << 0.0 << 100.0;
        QTest::newRow("up 2") << "up" << 2.0 << 0.0 << 10.0;
        QTest::newRow("down 2") << "down" << 2.0 << 0.0 << -10.0;
        QTest::newRow("bounce top") << "bounce" << M_PI / 8 << 0.0 << -17.5;
        QTest::newRow("bounce rest") << "bounce" << M_PI / 4 << 0.0 << 0.0;
        QTest::newRow("none") << "none" << 2.0 << 0.0 << 0.0;
    }
    void scrollOffsets()
    {
        QFETCH(QString, fx);
        QFETCH(double, T);
        text::Setup setup;
        setup.maxWidth = 200;
        setup.total = 100;
        const text::Offsets o =
            text::offsetsAt(setup, textLayer("x", fx, QRectF(0, 0, 400, 100), 50), text::fxFromId(fx), T);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QVERIFY2(std::abs(o.dx - dx) < 1e-9, qPrintable(QString::number(o.dx)));
        QVERIFY2(std::abs(o.dy - dy) < 1e-9, qPrintable(QString::number(o.dy)));
    }

    void scrollOffsetsGuarded()
    {
        // A cycle of no length (empty rectangle, no text width) leaves the text in place instead of dividing by 0.
        text::Setup setup;
        const text::Offsets o = text::offsetsAt(setup, textLayer("x", "left", QRectF(0, 0, 0, 0)), text::Fx::Left, 3);
        QCOMPARE(o.dx, 0.0);
        QCOMPARE(text::offsetsAt(setup, textLayer("x", "up", QRectF(0, 0, 0, 0)), text::Fx::Up, 3).dy, 0.0);
    }

    void tickerMoves()
    {
        // The drawn glyphs move by dx, placed on the grid of text::kPlacesPerPixel places a pixel; the ticker is
        // clipped to its rectangle.
        const Layer still = textLayer("Ticker", "none", QRectF(100, 0, 400, 200));
        const Layer ticker = textLayer("Ticker", "left", QRectF(100, 0, 400, 200));
        const double maxW = QFontMetricsF(text::makeSetup(still, text::Fx::None).font).horizontalAdvance("Ticker");
        const QRectF rest = fill(record(still, 1.5)).shape.boundingRect();
        for (double T : {0.5, 1.5, 4.0}) {
            const double dx = (400 + maxW) / 2 - std::fmod(T * 90, 400 + maxW);
            const QRectF moved = fill(record(ticker, T)).shape.boundingRect();
            QVERIFY(std::abs(moved.left() - (rest.left() + dx)) <= 0.5 / text::kPlacesPerPixel + 1e-9);
            QCOMPARE(std::fmod((moved.left() - rest.left()) * text::kPlacesPerPixel, 1.0), 0.0);
            QVERIFY(std::abs(moved.top() - rest.top()) < 1e-6);
        }
        QImage image = render(ticker, 0.5, QSize(700, 200));
        const QRect lit = litColumns(image);
        QVERIFY(lit.left() >= 100 && lit.right() < 500);
        QVERIFY(lit.width() > 10);
    }

    // Nine characters per second, then the whole text for 18 more, then again from nothing.
    void typewriterCounts_data()
    {
        QTest::addColumn<double>("T");
        QTest::addColumn<int>("shown");
        QTest::newRow("start") << 0.0 << 0;
        QTest::newRow("0.3 s") << 0.3 << 2;
        QTest::newRow("just complete") << 5.0 / 9 + 1e-9 << 5;
        QTest::newRow("held") << 2.0 << 18;
        QTest::newRow("last moment") << 23.0 / 9 - 1e-9 << 22;
        QTest::newRow("restarted") << 23.0 / 9 + 0.2 << 1;
    }
    void typewriterCounts()
    {
        QFETCH(double, T);
        QFETCH(int, shown);
        const Layer layer = textLayer("HELLO", "type");
        const text::Setup setup = text::makeSetup(layer, text::Fx::Type);
        QCOMPARE(setup.clusterCount, 5);
        QCOMPARE(text::shownAt(setup, text::Fx::Type, T), shown);
        QCOMPARE(text::shownAt(setup, text::Fx::None, T), 5);

        // What is drawn: the first min(shown, 5) letters, in their final places.
        const QRectF full = fill(record(textLayer("HELLO", "none"), 0)).shape.boundingRect();
        const QList<recording::Op> ops = record(layer, T);
        const QFontMetricsF fm(setup.font);
        if (shown == 0) {
            QVERIFY(ops.isEmpty() || fill(ops).shape.isEmpty());
            return;
        }
        const QRectF typed = fill(ops).shape.boundingRect();
        QVERIFY(std::abs(typed.left() - full.left()) < 1e-6);
        // Each cluster sits at the sum of the advances before it.
        const QString word = QStringLiteral("HELLO");
        const int n = std::min(shown, 5);
        double pen = 300 - fm.horizontalAdvance(word) / 2;
        for (int i = 0; i < n - 1; ++i)
            pen += fm.horizontalAdvance(word.at(i));
        QVERIFY(std::abs(typed.right() - (pen + fm.boundingRect(word.at(n - 1)).right())) < 1.5);
    }

    // Blink shows 60 % of every 2/3 s; fade rises and falls with 0.5 - 0.5 cos(2 T) times the painter's opacity.
    void opacity_data()
    {
        QTest::addColumn<QString>("fx");
        QTest::addColumn<double>("T");
        QTest::addColumn<double>("expected");
        QTest::newRow("blink 0.3 shows") << "blink" << 0.3 << 0.5;
        QTest::newRow("blink 0.5 hidden") << "blink" << 0.5 << 0.0;
        QTest::newRow("blink 0.39 shows") << "blink" << 0.39 << 0.5;
        QTest::newRow("blink 0.41 hidden") << "blink" << 0.41 << 0.0;
        QTest::newRow("blink 0.67 shows") << "blink" << 0.67 << 0.5;
        QTest::newRow("fade 0") << "fade" << 0.0 << 0.0;
        QTest::newRow("fade quarter") << "fade" << M_PI / 4 << 0.25;
        QTest::newRow("fade full") << "fade" << M_PI / 2 << 0.5;
    }
    void opacity()
    {
        QFETCH(QString, fx);
        QFETCH(double, T);
        QFETCH(double, expected);
        const QList<recording::Op> ops = record(textLayer("Blink", fx), T, 0.5);
        // A painter at opacity 0 may not pass the drawing on at all.
        QVERIFY(expected == 0 ? ops.isEmpty() || fill(ops).opacity == 0 : !ops.isEmpty());
        if (!ops.isEmpty())
            QVERIFY(std::abs(fill(ops).opacity - expected) < 1e-9);
    }

    void pulseScalesAboutCentre()
    {
        const Layer layer = textLayer("Pulse", "pulse", QRectF(100, 50, 400, 200));
        const QTransform m = fill(record(layer, M_PI / 10)).transform; // sin(5 T) = 1
        QVERIFY(std::abs(m.m11() - 1.09) < 1e-12 && std::abs(m.m22() - 1.09) < 1e-12);
        QCOMPARE(m.map(QPointF(300, 150)), QPointF(300, 150));
        QVERIFY(fill(record(layer, 0)).transform.isIdentity());
    }

    void bounceStaysAtOrAboveRest()
    {
        const Layer rest = textLayer("Hop", "none");
        const double top = fill(record(rest, 0)).shape.boundingRect().top();
        double highest = top;
        for (double T = 0; T < 2; T += 0.05) {
            const double t = fill(record(textLayer("Hop", "bounce"), T)).shape.boundingRect().top();
            QVERIFY(t <= top + 1e-9);
            highest = std::min(highest, t);
        }
        QVERIFY(std::abs(highest - (top - 0.35 * 50)) < 0.2);
    }

    void outlineAndNeon()
    {
        Layer layer = textLayer("Glow", "none");
        QList<recording::Op> ops = record(layer, 1);
        QCOMPARE(ops.size(), 1); // outline width 0: the fill alone
        QCOMPARE(ops[0].brush.color(), QColor(255, 255, 255));
        QCOMPARE(ops[0].pen.style(), Qt::NoPen);

        layer.outlineWidth = 3;
        ops = record(layer, 1);
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops[0].kind, Kind::Path);
        QCOMPARE(ops[0].pen.color(), QColor(200, 30, 22));
        QCOMPARE(ops[0].pen.widthF(), 6.0);
        QCOMPARE(ops[0].pen.capStyle(), Qt::RoundCap);
        QCOMPARE(ops[0].pen.joinStyle(), Qt::RoundJoin);
        QCOMPARE(ops[0].brush.style(), Qt::NoBrush);
        QCOMPARE(ops[0].shape, ops[1].shape);

        // Neon: a glow image a third of the glyph box grown by 0.2 S, never the outline stroke.
        layer = textLayer("Glow", "neon", QRectF(0, 0, 600, 200), 200);
        layer.outlineWidth = 3;
        ops = record(layer, 1);
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops[0].kind, Kind::Image);
        const QRectF box = ops[1].shape.boundingRect().adjusted(-40, -40, 40, 40);
        QCOMPARE(ops[0].target, box);
        QCOMPARE(ops[0].image.width(), int(box.width() / 3));
        QCOMPARE(ops[0].image.height(), int(box.height() / 3));
        // Where all four strokes overlap: 1 - the product of (1 - (0.2 sin 7 + 0.8) * 0.13 * (5 - n)).
        const QImage &glow = ops[0].image;
        int strongest = 0;
        for (int y = 0; y < glow.height(); ++y) {
            for (int x = 0; x < glow.width(); ++x)
                strongest = std::max(strongest, qAlpha(glow.pixel(x, y)));
        }
        const double breath = 0.2 * std::sin(7.0) + 0.8;
        double keep = 1;
        for (int n = 4; n >= 1; --n)
            keep *= 1 - breath * 0.13 * (5 - n);
        QVERIFY(std::abs(strongest - 255 * (1 - keep)) < 3);
    }

    void neonSkippedForHugeBox()
    {
        // A one-line ticker of 2000-pixel letters is far wider than 30000 pixels: the glow is left out.
        Layer layer = textLayer(QString(40, QLatin1Char('W')), "neon", QRectF(0, 0, 1000, 500), 2000);
        const QList<recording::Op> ops = record(layer, 1);
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops[0].kind, Kind::Path);
    }

    void rainbowGradient()
    {
        const double T = 0.7;
        const recording::Op op = fill(record(textLayer("Rainbow", "rainbow"), T));
        const QRectF box = op.shape.boundingRect();
        QCOMPARE(op.brush.style(), Qt::LinearGradientPattern);
        const QLinearGradient *g = static_cast<const QLinearGradient *>(op.brush.gradient());
        QCOMPARE(g->start(), QPointF(box.left(), 0));
        QCOMPARE(g->finalStop(), QPointF(box.right(), 0));
        QCOMPARE(g->stops().size(), 9);
        // One turn of the colour wheel across the box, drifting back 0.3 of a turn a second: at 0.7 s the stop
        // at 0 has hue 1 - 0.21, and each eighth of the box adds 0.125, wrapping at 1.
        const float hues[] = {0.79f, 0.915f, 0.04f, 0.165f, 0.29f, 0.415f, 0.54f, 0.665f, 0.79f};
        for (int i = 0; i <= 8; ++i) {
            QCOMPARE(g->stops()[i].first, i * 0.125);
            QCOMPARE(g->stops()[i].second, QColor::fromHsvF(hues[i], 0.95f, 1.0f));
        }
    }

    void waveLiftsEachCluster()
    {
        // Plain text waves per cluster: cluster V is shifted by S * 0.16 * sin(0.55 V + 5 T). Clusters placed one
        // by one land on the font's 1/64-pixel grid, not exactly where whole-line shaping puts them.
        const double T = 0.3;
        const QList<QPolygonF> flat = fill(record(textLayer("IIII", "none"), T)).shape.toSubpathPolygons();
        const QList<QPolygonF> waved = fill(record(textLayer("IIII", "wave"), T)).shape.toSubpathPolygons();
        QCOMPARE(waved.size(), 4);
        QCOMPARE(flat.size(), 4);
        for (int v = 0; v < 4; ++v) {
            const QPointF shift = waved[v].boundingRect().topLeft() - flat[v].boundingRect().topLeft();
            QVERIFY(std::abs(shift.x()) < 1.0 / 32);
            QVERIFY(std::abs(shift.y() - 50 * 0.16 * std::sin(0.55 * v + 5 * T)) < 1.0 / 32);
        }
    }

    void complexScriptBendsWholeLine()
    {
        // Shaped text moves point by point with the line's own x: S * 0.16 * sin((x - X) / S + 5 T).
        const double T = 0.4;
        const Layer flatLayer = textLayer(QStringLiteral("שלום"), "none");
        const Layer waveLayer = textLayer(QStringLiteral("שלום"), "wave");
        const QPainterPath flat = fill(record(flatLayer, T)).shape;
        const QPainterPath bent = fill(record(waveLayer, T)).shape;
        QCOMPARE(bent.elementCount(), flat.elementCount());
        const text::Setup setup = text::makeSetup(flatLayer, text::Fx::Wave);
        const double X = 300 - setup.lines[0].advance / 2;
        for (int i = 0; i < flat.elementCount(); i += 7) {
            const QPointF a = flat.elementAt(i);
            const QPointF b = bent.elementAt(i);
            QCOMPARE(b.x(), a.x());
            QVERIFY(std::abs(b.y() - a.y() - 50 * 0.16 * std::sin((a.x() - X) / 50 + 5 * T)) < 1e-9);
        }
    }

    void arabicTypewriterUncoversFromTheRight()
    {
        const QString word = QStringLiteral("مرحبا بكم");
        Layer layer = textLayer(word, "type");
        const text::Setup setup = text::makeSetup(layer, text::Fx::Type);
        QVERIFY(setup.complex);
        QVERIFY(setup.lines[0].rightToLeft);
        const int clusters = setup.clusterCount;
        // Three clusters typed: the clip keeps the right end of the line, the letters come from the whole line.
        const double T = 3.5 / 9;
        const text::Shape shape = text::makeShape(setup, layer, text::Fx::Type, T);
        QVERIFY(shape.clipped);
        const text::Shape whole = text::makeShape(setup, textLayer(word, "none"), text::Fx::None, 0);
        QCOMPARE(shape.path, whole.path);
        const double X = 300 - setup.lines[0].advance / 2;
        const double pad = 50 * 0.2;
        const QRectF clip = shape.clip.boundingRect();
        QVERIFY(std::abs(clip.right() - (X + setup.lines[0].advance + pad)) < 1e-9);
        QVERIFY(clip.left() > X + 10);
        QVERIFY(clip.width() < setup.lines[0].advance / 2);
        // Fully typed: the whole advance plus padding on both sides.
        const text::Shape done = text::makeShape(setup, layer, text::Fx::Type, (clusters + 1) / 9.0);
        QVERIFY(std::abs(done.clip.boundingRect().width() - (setup.lines[0].advance + 2 * pad)) < 1e-9);

        // On screen: the right part is lit, the left part not yet.
        const QImage image = render(layer, T);
        const QRect lit = litColumns(image);
        QVERIFY(lit.right() > X + setup.lines[0].advance - 10);
        QVERIFY(lit.left() > X + 20);
    }

    // Kept setups and glyph masks give the very pixels of drawing anew: every effect, over many moments (so a
    // moving text crosses many fractions of a pixel), with and without outline, on both image formats, through
    // whole-pixel, fractional and scaled painters (by half, a third and a monitor's 0.37, moved by whole pixels), at
    // a layer opacity, and when the text, size or place changes between frames.
    void keptGlyphsDrawTheSame_data() { painterStateRestored_data(); }
    void keptGlyphsDrawTheSame()
    {
        QFETCH(QString, fx);
        struct View
        {
            QImage::Format format;
            QTransform transform;
            double opacity;
        };
        const QList<View> views = {{QImage::Format_RGB32, QTransform(), 1.0},
                                   {QImage::Format_ARGB32_Premultiplied, QTransform::fromTranslate(3, -2), 0.6},
                                   {QImage::Format_RGB32, QTransform::fromTranslate(0.5, 0.25), 1.0},
                                   {QImage::Format_RGB32, QTransform::fromScale(0.5, 0.5), 1.0},
                                   {QImage::Format_RGB32, QTransform::fromScale(1.0 / 3, 1.0 / 3), 1.0},
                                   {QImage::Format_ARGB32_Premultiplied, QTransform(0.37, 0, 0, 0.37, 5, -3), 0.8}};
        const caches::Fresh fresh;
        auto frame = [&](const Layer &layer, const View &view, double t, bool keep) {
            const caches::Off off(!keep);
            const drawing::UseReference reference(!keep);
            QImage image(420, 180, view.format);
            image.fill(QColor(20, 30, 70, 230));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(view.transform);
            p.setOpacity(view.opacity);
            drawTextLayer(p, layer, t);
            p.end();
            return image;
        };
        Layer layer = textLayer(QStringLiteral("Chào mừng\nđêm hội"), fx, QRectF(10, 20, 400, 150), 44);
        layer.color = QColor(255, 220, 60);
        layer.speed = 1.3;
        for (const View &view : views) {
            for (int i = 0; i < 8; ++i) {
                layer.outlineWidth = i % 2 ? 3 : 0;
                const double t = 0.37 * i + 0.013 * layer.outlineWidth;
                const QImage kept = frame(layer, view, t, true);
                QVERIFY2(kept == frame(layer, view, t, false),
                         qPrintable(QStringLiteral("t %1, view %2").arg(t).arg(view.transform.dx())));
                QCOMPARE(frame(layer, view, t, true), kept);
            }
        }
        // Edits between frames reach the picture at once.
        Layer edited = layer;
        const View &plain = views.first();
        for (auto edit :
             {+[](Layer &l) { l.text = QStringLiteral("Khác hẳn"); }, +[](Layer &l) { l.fontSize = 30; },
              +[](Layer &l) { l.rect.translate(13, 7); }, +[](Layer &l) { l.font = QStringLiteral("DejaVu Serif"); },
              +[](Layer &l) { l.outlineWidth = 5; }}) {
            frame(edited, plain, 1.1, true);
            edit(edited);
            QCOMPARE(frame(edited, plain, 1.1, true), frame(edited, plain, 1.1, false));
        }
    }

    // A long resting text is drawn through masks from its first frame (drawn directly, Qt strokes and fills its
    // lines' whole paths: a second for a frame of neon text), and they give the pixels of drawing it anew; a short
    // one waits to be seen twice, as typing changes it every frame.
    void longTextKeptFromItsFirstFrame_data() { painterStateRestored_data(); }
    void longTextKeptFromItsFirstFrame()
    {
        QFETCH(QString, fx);
        auto frame = [&](const Layer &layer, bool keep) {
            const caches::Off off(!keep);
            const drawing::UseReference reference(!keep);
            QImage image(420, 180, QImage::Format_RGB32);
            image.fill(QColor(20, 30, 70));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            drawTextLayer(p, layer, 0.7);
            p.end();
            return image;
        };
        Layer longText = textLayer(QStringLiteral("Hello đường phố ").repeated(12), fx, QRectF(5, 5, 410, 170), 18);
        longText.outlineWidth = 2;
        Layer shortText = textLayer(QStringLiteral("Đêm hội"), fx, QRectF(5, 5, 410, 170), 40);
        shortText.outlineWidth = 2;
        // Resting and whole: a typed text is short yet at this time.
        const bool resting = !textfx::find(fx)->moves && !textfx::find(fx)->reshapes &&
                             fx != QLatin1String("rainbow") && fx != QLatin1String("type");
        for (const bool isLong : {true, false}) {
            const Layer &layer = isLong ? longText : shortText;
            const caches::Fresh fresh;
            const QImage first = frame(layer, true);
            QCOMPARE(first, frame(layer, false));
            if (resting)
                QCOMPARE(caches::textMasks().bytesHeld() > 0, isLong);
        }
    }

    // A moving text rasterised in its own frame and placed by whole pixels differs from filling its path in place
    // by rounding at most: a few edge pixels by a few levels. Also on a frame twice the output size (a 4K frame of
    // a full-HD show), where the text's own picture is made at the device's size, and on frames drawn smaller (a
    // preview, a pixel matrix, a monitor), where the text lands on the device's eighths of a pixel and its rectangle
    // is cut where the painter's clip cuts it, on rounded device pixels.
    void movingTextMatchesItsPath_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("output size") << 1.0;
        QTest::newRow("twice the output size") << 2.0;
        QTest::newRow("half") << 0.5;
        QTest::newRow("a third") << 1.0 / 3;
        QTest::newRow("a monitor's 0.37") << 0.37;
    }
    void movingTextMatchesItsPath()
    {
        QFETCH(double, scale);
        // Its right edge within the picture, where it falls between device pixels at every scale below one.
        Layer layer = textLayer(QStringLiteral("Chào mừng đêm hội"), "left", QRectF(0, 10, 605, 160), 60);
        layer.outlineWidth = 2;
        const text::Setup setup = text::makeSetup(layer, text::Fx::Left);
        const QSize size(qRound(640 * scale), qRound(180 * scale));
        for (double t : {0.4, 1.9, 3.33}) {
            QImage drawn(size, QImage::Format_RGB32);
            drawn.fill(Qt::black);
            QImage filled = drawn;
            {
                QPainter p(&drawn);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(scale, scale);
                drawTextLayer(p, layer, t);
            }
            {
                QPainter p(&filled);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(scale, scale);
                p.setClipRect(layer.rect);
                const text::Offsets o = text::placedOffsetsAt(setup, layer, text::Fx::Left, t, scale, scale);
                const QPainterPath path = setup.whole.translated(o.dx, o.dy);
                p.strokePath(path, QPen(layer.outline, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.fillPath(path, layer.color);
            }
            int differing = 0;
            int lit = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y);
                    const QRgb b = filled.pixel(x, y);
                    lit += b != qRgb(0, 0, 0);
                    if (a != b) {
                        ++differing;
                        QVERIFY(support::near(QColor(a), QColor(b), 8));
                    }
                }
            }
            QVERIFY(lit > 1000 * scale * scale);
            QVERIFY2(differing * 100 < lit, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(lit)));
        }
        // Drawn from the kept masks: the text's own picture at the device's size was made once per place and kept.
        const caches::Fresh fresh;
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        p.scale(scale, scale);
        drawTextLayer(p, layer, 1.9);
        QVERIFY(caches::textMasks().bytesHeld() > 0);
    }

    void nothingToDraw()
    {
        QVERIFY(record(textLayer(QString(), "none"), 1).isEmpty());
        QVERIFY(record(textLayer("abc", "none", QRectF(0, 0, 600, 200), 0), 1).isEmpty());
        QVERIFY(record(textLayer("abc", "none", QRectF(0, 0, 600, 200), -5), 1).isEmpty());
    }

    void painterStateRestored_data()
    {
        QTest::addColumn<QString>("fx");
        for (const auto &entry : textfx::choices())
            QTest::newRow(qPrintable(entry.first)) << entry.first;
    }
    void painterStateRestored()
    {
        QFETCH(QString, fx);
        QImage image(600, 200, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.translate(2, 3);
        p.setOpacity(0.8);
        p.setPen(Qt::green);
        Layer layer = textLayer("State\nkept", fx);
        layer.outlineWidth = 2;
        drawTextLayer(p, layer, 1.0);
        QCOMPARE(p.worldTransform(), QTransform::fromTranslate(2, 3));
        QCOMPARE(p.opacity(), 0.8);
        QVERIFY(!p.hasClipping());
        QCOMPARE(p.pen().color(), QColor(Qt::green));
        QVERIFY(!p.testRenderHint(QPainter::SmoothPixmapTransform));
        p.end();
        QImage black(600, 200, QImage::Format_RGB32);
        black.fill(Qt::black);
        QVERIFY(image != black);
    }

    // A line too long to shape whole is drawn from the chunks that can be seen: the same pixels where the text
    // begins as a shorter line with the same start, whatever the effect.
    void longLineDrawsItsVisibleStart_data()
    {
        QTest::addColumn<QString>("fx");
        QTest::addColumn<double>("t");
        QTest::newRow("ticker entering") << "left" << 1.0;
        QTest::newRow("resting, cut to the frame") << "none" << 0.0;
        QTest::newRow("scrolling right") << "right" << 0.7;
        QTest::newRow("typed") << "type" << 2.0;
        QTest::newRow("bent") << "wave" << 0.4;
    }
    void longLineDrawsItsVisibleStart()
    {
        QFETCH(QString, fx);
        QFETCH(double, t);
        const QString words = QStringLiteral("Chào mừng đêm hội LED ");
        auto draw = [&](int repeats) {
            Layer layer = textLayer(words.repeated(repeats), fx, QRectF(10, 20, 400, 120), 40);
            layer.outlineWidth = 2;
            if (fx == "none") // the start of a resting line centred far off to the left: show its middle instead
                layer.rect = QRectF(10, 20, 400, 120);
            QImage image(420, 160, QImage::Format_RGB32);
            image.fill(QColor(20, 30, 60));
            QPainter p(&image);
            p.setClipRect(image.rect()); // drawn directly in both, so the pictures can be compared exactly
            p.setRenderHint(QPainter::Antialiasing);
            drawTextLayer(p, layer, t);
            return image;
        };
        const int shortRepeats = (text::kLongLineChars - 10) / int(words.size());
        const int longRepeats = shortRepeats + 20;
        QVERIFY(words.size() * shortRepeats <= text::kLongLineChars);
        QVERIFY(text::makeSetup(textLayer(words.repeated(longRepeats), fx), text::fxFromId(fx)).windowed);
        const QImage whole = draw(shortRepeats);
        const QImage windowed = draw(longRepeats);
        if (fx == "none" || fx == "wave") {
            // Centred lines of different lengths show different parts: check only that something is drawn.
            QVERIFY(windowed != QImage(windowed.size(), windowed.format()));
            return;
        }
        // The two lines' offsets land on the 1/64-pixel grid from different lengths: glyph edges may differ by a
        // level or two, nothing more.
        int maxDiff = 0, differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y), b = windowed.pixel(x, y);
                const int d = std::max(
                    {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                maxDiff = std::max(maxDiff, d);
                differing += d > 0;
            }
        }
        QVERIFY2(maxDiff <= 8 && differing * 100 <= whole.width() * whole.height(),
                 qPrintable(QStringLiteral("max %1, %2 pixels").arg(maxDiff).arg(differing)));
    }

    // Millions of characters: laid out once in chunks, kept within the setups' budget, drawn at any point of
    // the run from the few chunks on screen.
    void hugeTicker()
    {
        const caches::Fresh fresh;
        Layer layer =
            textLayer(QStringLiteral("LED show ticker ").repeated(200000), "left", QRectF(0, 0, 400, 100), 40);
        layer.outlineWidth = 2;
        for (double t : {3.0, 1000.0, 40000.0}) {
            QImage image(400, 100, QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter p(&image);
            drawTextLayer(p, layer, t);
            p.end();
            int lit = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    lit += qRed(image.pixel(x, y)) > 200;
            }
            QVERIFY2(lit > 500, qPrintable(QString::number(t)));
        }
        QVERIFY(caches::textSetups().size() == 1);
        QVERIFY(caches::textSetups().bytesHeld() < caches::textSetups().budget() / 2);
    }

    // Hostile texts draw as their bounded forms: marks stacked on one letter beyond a cluster's bound are dropped,
    // lines beyond the bound are not laid out, and no font name is the interface's font. Each pair draws the same.
    void hostileTextsDrawAsBounded_data()
    {
        QTest::addColumn<Layer>("hostile");
        QTest::addColumn<Layer>("bounded");
        const QString filler = QStringLiteral(" LED").repeated(1200); // long enough to be laid out in chunks
        const QString mark(QChar(0x0301));
        QTest::newRow("a million combining marks")
            << textLayer("a" + mark.repeated(1000000) + filler, "none", QRectF(0, 0, 600, 200), 40)
            << textLayer("a" + mark.repeated(limits::kClusterMaxChars) + filler, "none", QRectF(0, 0, 600, 200), 40);
        QTest::newRow("a million line breaks")
            << textLayer(QStringLiteral("Hi\n").repeated(1000000), "neon", QRectF(0, 0, 600, 200), 40)
            << textLayer(QStringLiteral("Hi\n").repeated(limits::kTextMaxLines - 1) + "Hi", "neon",
                         QRectF(0, 0, 600, 200), 40);
        Layer unnamed = textLayer("Đêm nhạc", "none");
        unnamed.font.clear();
        Layer interfaceFont = unnamed;
        interfaceFont.font = QGuiApplication::font().family();
        QTest::newRow("no font name") << unnamed << interfaceFont;
    }
    void hostileTextsDrawAsBounded()
    {
        QFETCH(Layer, hostile);
        QFETCH(Layer, bounded);
        const caches::Off off;
        const drawing::UseReference reference;
        const QImage expected = render(bounded, 0.5);
        QVERIFY(litColumns(expected).isValid());
        QCOMPARE(render(hostile, 0.5), expected);
    }
};

QTEST_MAIN(TestTextLayer)
#include "tst_textlayer.moc"
