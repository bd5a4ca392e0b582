#pragma once

// What a text layer keeps between frames. Its setup (font, lines, glyph paths) depends on the text, font, size,
// rectangle and effect, never on time. Its rasterised glyphs depend on those and on where the text lands within a
// pixel: a resting text always lands the same way, and a moving one on one of kPlacesPerPixel (8) fractions of a
// pixel (see placedOffsetsAt). The glyph and outline coverage are kept as masks (coverage.h) and blended again
// with the colours and opacity of the moment, which gives the pixels of drawing anew.

#include "render/text/textshape.h"

#include <QPainter>

#include <memory>

namespace text {

// The setup of layer drawn with fx, kept for the last few layers seen (and made afresh when caching is off).
std::shared_ptr<const Setup> setupFor(const Layer &layer, Fx fx);

enum class Kept {
    Drawn,    // the whole layer came from masks
    FillLeft, // the outline came from masks; the fill (a moving gradient) is still to be drawn
    Nothing,  // nothing drawn: this painter, transform or effect needs the glyphs rasterised anew
};

// Draws what it can of the layer at effect time T from kept masks.
Kept drawKept(QPainter &painter, const Setup &setup, const Layer &layer, Fx fx, double T);

// Makes the masks of a moving text layer, antialiased through a device scale of a whole factor, at one of the
// kPlacesPerPixel places within a pixel it can land on (0 and up), so that none of its first frames has to
// rasterise it. Nothing for other layers.
void readyPlace(const Layer &layer, double scale, int place);

} // namespace text
