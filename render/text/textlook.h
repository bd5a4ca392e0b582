#pragma once

// How a text layer looks at one moment beyond its glyph path: the opacity of the blinking and fading effects and
// the neon glow. The direct drawing and the drawing from kept masks both use these, so they cannot drift apart.

#include "model/project.h"
#include "render/coverage.h"
#include "render/text/textshape.h"

#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QTransform>

namespace text {

// The painter opacity factor of effect fx at effect time T: blink shows 60 % of each 2/3 s, fade breathes in and
// out; 1 for the others.
double effectOpacity(Fx fx, double T);

// The neon glow: four round strokes of the glyph path, widest faintest, breathing with time, drawn at a third of
// the size and scaled up, which blurs them for free.
constexpr int kGlowStrokes = 4;
// The box the glow covers around path, or an empty one when there is nothing to glow or the box would be absurdly
// large (nothing readable is 30000 pixels big, and the picture would be).
QRectF glowBox(const QPainterPath &path, const Layer &layer);
// The glow picture's size and the transform from layer coordinates onto it.
QSize glowPictureSize(const QRectF &box);
QTransform glowTransform(const QRectF &box, const QSize &pictureSize);
// The pen of stroke n (kGlowStrokes down to 1) in color.
QPen glowPen(const Layer &layer, int n, const QColor &color);
// The colour of stroke n at effect time T.
QColor glowColor(const Layer &layer, int n, double T);

// Draws the glow of path over its box. With strokes (the masks of the kGlowStrokes strokes, widest first, made on
// the glow picture through glowTransform) they are replayed; without, the strokes are drawn.
void drawNeonGlow(QPainter &painter, const QPainterPath &path, const Layer &layer, double T,
                  const QList<coverage::Mask> *strokes = nullptr);

} // namespace text
