#pragma once

// What a text layer keeps between frames. Its setup (font, lines, glyph paths) depends on the text, font, size,
// rectangle and effect, never on time. Its rasterised glyphs depend on those and on where the text lands within a
// pixel: a resting text always lands the same way, and a moving one on one of kPlacesPerPixel (8) fractions of a
// pixel (see placedOffsetsAt). The glyph and outline coverage are kept as masks (coverage.h) and blended again
// with the colours and opacity of the moment, which gives the pixels of drawing anew.

#include "render/text/textshape.h"

#include <QByteArray>
#include <QPainter>
#include <QRect>

#include <memory>

namespace text {

// How a text layer is drawn on one painter, worked out once per drawing from what stays the same at every moment:
// from kept masks; directly, its glyphs rasterised anew (this painter, transform or effect needs it); or not at all
// (a scrolling text whose rectangle covers no whole device pixel).
enum class Way { Kept, Direct, Hidden };

struct Plan
{
    std::shared_ptr<const Setup> setup; // kept for the last few layers seen (made afresh when caching is off)
    Way way = Way::Direct;
    QRect limit;    // on the kept way, a scrolling text's rectangle in device pixels (else null)
    QByteArray key; // on the kept way, what its masks depend on besides where and how they are drawn
};

// The setup of layer drawn with fx on painter and the way it is drawn there.
Plan planFor(const QPainter &painter, const Layer &layer, Fx fx);

enum class Kept {
    Drawn,    // the whole layer came from masks
    FillLeft, // the outline came from masks; the fill (a moving gradient) is still to be drawn
    Nothing,  // nothing drawn: the masks cannot be had at this moment (out of reach, or a resting text not yet seen
              // twice), so the glyphs are rasterised anew
};

// Draws what it can of the layer at effect time T from kept masks, for a plan on the kept way.
Kept drawKept(QPainter &painter, const Plan &plan, const Layer &layer, Fx fx, double T);

// Makes the masks of a moving text layer, antialiased through a device scale of scale (above 0, at most 16), at one
// of the kPlacesPerPixel places within a device pixel it can land on (0 and up), so that none of its first frames
// has to rasterise it. Nothing for other layers.
void readyPlace(const Layer &layer, double scale, int place);

} // namespace text
