#pragma once

// The geometry of a text layer at one moment: its font and lines (which depend only on the text, font, size and
// effect) and the glyph path placed for time T.

#include "model/project.h"
#include "render/texteffects.h"

#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QStringList>

namespace text {

// The grapheme clusters (user-perceived characters) of text, in order.
QStringList splitGraphemes(const QString &text);

// The effect of an identifier; unknown identifiers are None.
Fx fxFromId(const QString &id);

// A stretch of a long line shaped on its own, so only the stretches on screen are ever turned into glyphs.
struct Chunk
{
    int start = 0;    // index in the line's text
    int length = 0;   // characters, ending on a cluster boundary
    int clusters = 0; // grapheme clusters in it
    double x = 0;     // pen position from the line's start
    double advance = 0;
};

// Lines longer than this many characters are laid out in chunks and drawn only where they can be seen: a
// ticker of millions of characters costs its visible glyphs per frame, not the whole text.
inline constexpr int kLongLineChars = 4000;

struct Line
{
    QString text;
    double advance = 0;
    QStringList clusters; // empty for a long line (see chunks)
    int clusterCount = 0;
    QList<Chunk> chunks; // a long line's chunks; empty otherwise
    bool rightToLeft = false;
    double x = 0;                     // where the line starts when centred in the rectangle
    double baseline = 0;              // before any vertical offset
    QPainterPath path;                // the whole line shaped at (x, baseline)
    QList<QPainterPath> clusterPaths; // each cluster at its own pen position, for per-cluster effects
};

// Everything about a text layer that does not change with time.
struct Setup
{
    QFont font;
    double ascent = 0;
    double descent = 0;
    double spacing = 0;
    QList<Line> lines;
    double total = 0; // lines × spacing
    double maxWidth = 0;
    int clusterCount = 0;
    bool complex = false;    // needs whole-line shaping
    bool perCluster = false; // built one cluster at a time (plain text with "wave" or "type")
    bool windowed = false;   // some line is long: shapes are built for what is visible only, never kept as masks
    QPainterPath whole;      // every line's path, for the effects that only move the text as a whole (not windowed)
};

// The font, lines, measures and glyph paths of a layer drawn with effect fx in its rectangle. They depend on the
// text, font, size, rectangle and effect, never on time, so the drawing keeps the last few.
Setup makeSetup(const Layer &layer, Fx fx);

// Offsets of the scrolling and bouncing effects at effect time T.
struct Offsets
{
    double dx = 0;
    double dy = 0;
};
Offsets offsetsAt(const Setup &setup, const Layer &layer, Fx fx, double T);
// Places a moving text may land on within a pixel. An eighth of a pixel is far below what an LED wall shows, and a
// ticker then reuses at most eight rasterisations of its outline instead of making one for almost every frame; it is
// also on the 1/64-pixel grid glyph outlines are placed on.
constexpr int kPlacesPerPixel = 8;
// The offsets the text is drawn at: offsetsAt on the grid of kPlacesPerPixel.
Offsets placedOffsetsAt(const Setup &setup, const Layer &layer, Fx fx, double T);
// Whether a device scale is a whole factor (1, 2, ...): a place within a layer pixel is then one within a device pixel.
bool wholeFactor(double scale);
// The offsets a text drawn through a device scale of sx by sy lands on. At a whole factor those of placedOffsetsAt;
// at any other, those on the grid of kPlacesPerPixel device pixels: a layer pixel's eighths would be as many
// different places within a device pixel as there are eighths in its 1/scale layer pixels (16 at half size, hundreds
// at a factor like 0.37), each rasterised apart.
Offsets placedOffsetsAt(const Setup &setup, const Layer &layer, Fx fx, double T, double sx, double sy);

// Clusters the typewriter shows at effect time T (all of them for the other effects).
int shownAt(const Setup &setup, Fx fx, double T);

struct Shape
{
    QPainterPath path;
    QPainterPath clip; // the typed part of a shaped line, used only when clipped
    bool clipped = false;
};

// The glyph path for effect time T: the setup's paths moved, bent or cut for that moment. For a windowed setup
// only the chunks of long lines that reach visible (layer coordinates; null means everything) are shaped.
Shape makeShape(const Setup &setup, const Layer &layer, Fx fx, double T, const QRectF &visible = QRectF());

// True when text has characters of a script that must be shaped a whole line at a time.
bool needsShaping(const QString &text);

} // namespace text
