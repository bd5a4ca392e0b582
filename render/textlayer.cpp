#include "render/textlayer.h"

#include "render/text/textcache.h"
#include "render/text/textshape.h"

#include <QImage>
#include <QLinearGradient>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

using text::Fx;

// The glow is drawn at a third of the size and scaled up, which blurs it for free.
constexpr int kGlowReduction = 3;
// Glow boxes this large (in either direction) are skipped: nothing readable is that big, and the image would be.
constexpr double kMaxGlowBox = 30000;

QBrush fillBrush(const Layer &layer, Fx fx, const QRectF &bounds, double T)
{
    if (fx != Fx::Rainbow)
        return QBrush(layer.color);
    QLinearGradient g(bounds.left(), 0, bounds.left() + std::max(bounds.width(), 1.0), 0);
    for (int i = 0; i <= 8; ++i) {
        const double pos = i * 0.125;
        const double hue = pos - 0.3 * T - std::floor(pos - 0.3 * T);
        g.setColorAt(pos, QColor::fromHsvF(float(hue), 0.95f, 1.0f, 1.0f));
    }
    return QBrush(g);
}

void drawNeonGlow(QPainter &painter, const QPainterPath &path, const Layer &layer, double T)
{
    const double S = layer.fontSize;
    const double g = S * 0.2;
    const QRectF box = path.boundingRect().adjusted(-g, -g, g, g);
    if (!(box.width() > 0 && box.height() > 0 && box.width() < kMaxGlowBox && box.height() < kMaxGlowBox))
        return;
    QImage glow(std::max(1, int(box.width() / kGlowReduction)), std::max(1, int(box.height() / kGlowReduction)),
                QImage::Format_ARGB32_Premultiplied);
    if (glow.isNull())
        return;
    glow.fill(Qt::transparent);
    {
        QPainter p(&glow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(glow.width() / box.width(), glow.height() / box.height());
        p.translate(-box.topLeft());
        const double breath = 0.2 * std::sin(7 * T) + 0.8;
        for (int n = 4; n >= 1; --n) {
            QColor c = layer.outline;
            const double alpha = breath * 0.13 * (5 - n);
            c.setAlphaF(float(alpha > 0 ? (alpha < 1 ? alpha : 1) : 0));
            p.strokePath(path, QPen(c, S * 0.07 * n, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, glow);
}

} // namespace

const QList<QPair<QString, QString>> &textEffectTable()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("none"), QStringLiteral("Đứng yên")},
        {QStringLiteral("left"), QStringLiteral("Chạy sang trái")},
        {QStringLiteral("right"), QStringLiteral("Chạy sang phải")},
        {QStringLiteral("up"), QStringLiteral("Cuộn lên")},
        {QStringLiteral("down"), QStringLiteral("Cuộn xuống")},
        {QStringLiteral("type"), QStringLiteral("Đánh máy")},
        {QStringLiteral("fade"), QStringLiteral("Mờ hiện")},
        {QStringLiteral("pulse"), QStringLiteral("Phóng to theo nhịp")},
        {QStringLiteral("bounce"), QStringLiteral("Nảy")},
        {QStringLiteral("wave"), QStringLiteral("Lượn sóng")},
        {QStringLiteral("blink"), QStringLiteral("Nhấp nháy")},
        {QStringLiteral("rainbow"), QStringLiteral("7 màu")},
        {QStringLiteral("neon"), QStringLiteral("Neon phát sáng")},
    };
    return table;
}

QStringList splitGraphemes(const QString &text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

void drawTextLayer(QPainter &painter, const Layer &layer, double t)
{
    if (layer.text.isEmpty() || layer.fontSize <= 0 || !painter.isActive())
        return;
    double T = t * layer.speed;
    if (!std::isfinite(T))
        T = 0;
    const Fx fx = text::fxFromId(layer.textFx);
    const std::shared_ptr<const text::Setup> shared = text::setupFor(layer, fx);
    const text::Setup &setup = *shared;
    const text::Kept kept = text::drawKept(painter, setup, layer, fx, T);
    if (kept == text::Kept::Drawn)
        return;
    const text::Shape shape = text::makeShape(setup, layer, fx, T);
    const QRectF &r = layer.rect;

    painter.save();
    if (fx == Fx::Left || fx == Fx::Right || fx == Fx::Up || fx == Fx::Down)
        painter.setClipRect(r, Qt::IntersectClip);
    if (shape.clipped)
        painter.setClipPath(shape.clip, Qt::IntersectClip);
    if (fx == Fx::Blink && 1.5 * T - std::floor(1.5 * T) > 0.6)
        painter.setOpacity(0);
    if (fx == Fx::Fade)
        painter.setOpacity(painter.opacity() * (0.5 - 0.5 * std::cos(2 * T)));
    if (fx == Fx::Pulse) {
        const double k = 1 + 0.09 * std::sin(5 * T);
        painter.translate(r.center());
        painter.scale(k, k);
        painter.translate(-r.center());
    }
    const QBrush brush = fillBrush(layer, fx, shape.path.boundingRect(), T);
    if (fx != Fx::Neon && layer.outlineWidth > 0 && kept != text::Kept::FillLeft) {
        painter.strokePath(shape.path,
                           QPen(layer.outline, 2.0 * layer.outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    if (fx == Fx::Neon)
        drawNeonGlow(painter, shape.path, layer, T);
    painter.fillPath(shape.path, brush);
    painter.restore();
}
