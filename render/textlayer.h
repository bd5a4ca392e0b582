#pragma once

#include "model/project.h"

#include <QList>
#include <QPainter>
#include <QPair>
#include <QString>
#include <QStringList>

// Draws a text layer into its rectangle at animation time t (seconds; the layer's speed multiplies it): bold text
// turned into a path, with outline or neon glow and one of the text effects. Leaves the painter as it found it.
// Empty text and a font size of zero or less draw nothing.
void drawTextLayer(QPainter &painter, const Layer &layer, double t);
// Readies a moving text layer drawn antialiased at scale: what it shows at one of the places within a device pixel
// it lands on (0 .. kTextPlaces - 1) is rasterised now instead of on its first frame there. Nothing for other layers.
void readyTextLayer(const Layer &layer, double scale, int place);
extern const int kTextPlaces;
