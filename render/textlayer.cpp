/*
 * Draws a text layer at a moment in time. A plan first decides whether the text is hidden, painted
 * from kept pixels or drawn directly; what the kept way leaves undone is then drawn from a glyph
 * path. Clip, opacity and pulse scaling are set on the painter between one save and restore, and
 * the outline or glow goes down before the fill that covers its inner half.
 */
#include "render/textlayer.h"

#include "render/text/textcache.h"
#include "render/text/textlook.h"
#include "render/text/textshape.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>

#include <cmath>

namespace {

using text::Fx;

QBrush fillBrush(const Layer &layer, Fx fx, const QRectF &bounds, double T)
{
    if (fx != Fx::Rainbow)
        return QBrush(layer.color);
    QLinearGradient g(bounds.left(), 0, bounds.left() + std::max(bounds.width(), 1.0), 0);
    for (int i = 0; i <= 8; ++i) {
        const double pos = i * 0.125;
        // Taking off the floor wraps the hue into 0..1 for either sign: at T = 1 the stop at 0.125
        // gives -0.175, which becomes 0.825.
        const double hue = pos - 0.3 * T - std::floor(pos - 0.3 * T);
        g.setColorAt(pos, QColor::fromHsvF(float(hue), 0.95f, 1.0f, 1.0f));
    }
    return QBrush(g);
}

// What of a long text can reach the device, in layer coordinates, with room for outline, glow and the pulse.
QRectF visibleArea(const QPainter &painter, const Layer &layer, Fx fx)
{
    bool invertible = false;
    const QTransform toLayer = painter.worldTransform().inverted(&invertible);
    const QPaintDevice *device = painter.device();
    if (!invertible || !device)
        return QRectF();
    QRectF area = toLayer.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (textfx::info(fx).scrolls)
        area &= layer.rect;
    // Added after the cut to the rectangle, so glyphs just outside whose outline reaches in are
    // still shaped. Font size 40 with outline 3 gives 66 units on each side.
    const double margin = 1.5 * layer.fontSize + 2.0 * std::max(0, layer.outlineWidth);
    area.adjust(-margin, -margin, margin, margin);
    if (fx == Fx::Pulse) // scaled about the rectangle's centre by up to 9 %
        area = QRectF(layer.rect.center() + (area.topLeft() - layer.rect.center()) * 1.1,
                      layer.rect.center() + (area.bottomRight() - layer.rect.center()) * 1.1);
    return area;
}

} // namespace

const int kTextPlaces = text::kPlacesPerPixel;

void readyTextLayer(const Layer &layer, double scale, int place)
{
    text::readyPlace(layer, scale, place);
}

void drawTextLayer(QPainter &painter, const Layer &layer, double t)
{
    if (layer.text.isEmpty() || layer.fontSize <= 0 || !painter.isActive())
        return;
    double T = t * layer.speed;
    // An infinite or NaN time would spread into the sines and hues below; the text stands at its
    // start instead.
    if (!std::isfinite(T))
        T = 0;
    const Fx fx = text::fxFromId(layer.textFx);
    const text::Plan plan = text::planFor(painter, layer, fx);
    text::Kept kept = text::Kept::Nothing;
    switch (plan.way) {
    case text::Way::Hidden:
        return;
    case text::Way::Kept:
        kept = text::drawKept(painter, plan, layer, fx, T);
        if (kept == text::Kept::Drawn)
            return;
        break;
    case text::Way::Direct:
        break;
    }
    const text::Setup &setup = *plan.setup;
    const QRectF &r = layer.rect;
    // Must come before the pulse scales the painter: visibleArea maps the device back through the
    // transform as it is here and allows for the pulse itself.
    const text::Shape shape =
        text::makeShape(setup, layer, fx, T, setup.windowed ? visibleArea(painter, layer, fx) : QRectF());

    painter.save();
    if (textfx::info(fx).scrolls)
        painter.setClipRect(r, Qt::IntersectClip);
    if (shape.clipped)
        painter.setClipPath(shape.clip, Qt::IntersectClip);
    // Multiplied in, so an opacity already set by the caller still counts.
    painter.setOpacity(painter.opacity() * text::effectOpacity(fx, T));
    if (fx == Fx::Pulse) {
        const double k = 1 + 0.09 * std::sin(5 * T);
        painter.translate(r.center());
        painter.scale(k, k);
        painter.translate(-r.center());
    }
    const QBrush brush = fillBrush(layer, fx, shape.path.boundingRect(), T);
    // The pen straddles the path, hence twice the width: an outline of 3 is stroked 6 wide and the
    // fill hides the inner 3. With FillLeft only the fill remains to be drawn.
    if (fx != Fx::Neon && layer.outlineWidth > 0 && kept != text::Kept::FillLeft) {
        painter.strokePath(shape.path,
                           QPen(layer.outline, 2.0 * layer.outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    if (fx == Fx::Neon)
        text::drawNeonGlow(painter, shape.path, layer, T);
    painter.fillPath(shape.path, brush);
    painter.restore();
}
