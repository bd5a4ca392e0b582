/*
 * Gives the time-dependent opacity of two effects and draws the neon glow behind a glyph path. For
 * the glow, drawNeonGlow pads the path's bounds into a box, gets a reduced work picture for it,
 * composes the strokes there from widest to narrowest and scales the picture back over the box.
 * The strokes are replayed from masks if a full set is given, else stroked with a painter. Both
 * routes take their colours from glowColor, and masks must have been made through glowTransform
 * for the same box and picture size.
 */
#include "render/text/textlook.h"

#include "render/caches.h"

#include <algorithm>
#include <cmath>

namespace text {

namespace {

constexpr int kGlowReduction = 3;
constexpr double kMaxGlowBox = 30000;

// The glow picture's pixels that drawing it over box can read for the painter's device, with a margin for the
// smooth scaling's filter; empty when none of box reaches the device.
QRect glowPixelsShown(const QPainter &painter, const QRectF &box, const QSize &pictureSize)
{
    // Without a device or an invertible transform the visible part cannot be worked out, so the
    // whole picture counts as needed.
    const QRect whole(QPoint(0, 0), pictureSize);
    bool invertible = false;
    const QTransform toLayer = painter.deviceTransform().inverted(&invertible);
    const QPaintDevice *device = painter.device();
    if (!invertible || !device)
        return whole;
    const QRectF seen = toLayer.mapRect(QRectF(0, 0, device->width(), device->height())) & box;
    if (seen.isEmpty())
        return QRect();
    const QRectF pixels = glowTransform(box, pictureSize).mapRect(seen);
    constexpr int kFilterMargin = 3;
    return pixels.toAlignedRect().adjusted(-kFilterMargin, -kFilterMargin, kFilterMargin, kFilterMargin) & whole;
}

} // namespace

double effectOpacity(Fx fx, double T)
{
    // At T = 0.3 the fraction of 1.5 T is 0.45 and the text shows; at T = 0.5 it is 0.75 and the
    // text is hidden.
    if (fx == Fx::Blink && 1.5 * T - std::floor(1.5 * T) > 0.6)
        return 0;
    if (fx == Fx::Fade)
        return 0.5 - 0.5 * std::cos(2 * T);
    return 1;
}

QRectF glowBox(const QPainterPath &path, const Layer &layer)
{
    // The widest stroke is 0.28 font sizes wide and so reaches 0.14 beyond the path, which this
    // margin of 0.2 covers.
    const double g = layer.fontSize * 0.2;
    const QRectF box = path.boundingRect().adjusted(-g, -g, g, g);
    // Written as a negated test so that a NaN size also ends in the empty box.
    if (!(box.width() > 0 && box.height() > 0 && box.width() < kMaxGlowBox && box.height() < kMaxGlowBox))
        return QRectF();
    return box;
}

QSize glowPictureSize(const QRectF &box)
{
    // The division truncates, so a box 100 wide gives 33 pixels; glowTransform therefore scales by
    // the real ratio, 0.33, not by a third.
    return QSize(std::max(1, int(box.width() / kGlowReduction)), std::max(1, int(box.height() / kGlowReduction)));
}

QTransform glowTransform(const QRectF &box, const QSize &pictureSize)
{
    return QTransform::fromTranslate(-box.x(), -box.y()) *
           QTransform::fromScale(pictureSize.width() / box.width(), pictureSize.height() / box.height());
}

QPen glowPen(const Layer &layer, int n, const QColor &color)
{
    return QPen(color, layer.fontSize * 0.07 * n, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QColor glowColor(const Layer &layer, int n, double T)
{
    const double breath = 0.2 * std::sin(7 * T) + 0.8;
    QColor c = layer.outline;
    // The breath runs from 0.6 to 1, so stroke 4 peaks at alpha 0.13 and stroke 1 at 0.52. This
    // replaces the outline colour's own alpha.
    const double alpha = breath * 0.13 * (kGlowStrokes + 1 - n);
    c.setAlphaF(float(alpha > 0 ? (alpha < 1 ? alpha : 1) : 0));
    return c;
}

void drawNeonGlow(QPainter &painter, const QPainterPath &path, const Layer &layer, double T,
                  const QList<coverage::Mask> *strokes)
{
    const QRectF box = glowBox(path, layer);
    if (box.isEmpty())
        return;
    QImage once;
    QImage &glow =
        caches::workImage(caches::Kind::GlowPicture, glowPictureSize(box), QImage::Format_ARGB32_Premultiplied, &once);
    if (glow.isNull())
        return;
    const QRect needed = glowPixelsShown(painter, box, glow.size());
    if (needed.isEmpty())
        return;
    if (strokes && strokes->size() == kGlowStrokes) {
        // Only the part the device shows is composed: a band of the frame, or a long text's stretch on screen.
        // Smooth scaling reads no picture pixel outside it, so what lies there may stay as it was.
        for (int y = needed.top(); y <= needed.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(glow.scanLine(y)) + needed.left(), needed.width(), QRgb(0));
        // The masks are stored widest first, so stroke 4 is at index 0 and stroke 1 at index 3.
        for (int n = kGlowStrokes; n >= 1; --n)
            coverage::replay(glow, strokes->at(kGlowStrokes - n), glowColor(layer, n, T), 1.0, QPoint(), needed);
    } else {
        glow.fill(Qt::transparent);
        QPainter p(&glow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(glowTransform(box, glow.size()));
        for (int n = kGlowStrokes; n >= 1; --n)
            p.strokePath(path, glowPen(layer, n, glowColor(layer, n, T)));
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, glow);
    painter.restore();
}

} // namespace text
