#pragma once

// Shared vocabulary of the border styles. A style decides colours and calls the primitives of a Canvas: whole
// outline strokes, the running walk of segments, the bulb row and free paths. The canvas either draws them on the
// painter (clipped to the zone, antialiased) or replays coverage masks kept from an earlier frame, which gives the
// same pixels: the outline, its sample points and every segment and bulb depend only on the zone's geometry and
// the border width, while the colours change with time.
//
// Strokes are centred on the outline, so a pen 2w wide shows a band w wide inside the zone.

#include "render/borders.h"
#include "render/colorhash.h"
#include "render/coverage.h"
#include "render/drawmath.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace borders::strokecoverage {
class Pieces;
}

namespace borders::kit {

struct Args
{
    double w; // border width, > 0
    double t; // time × speed, finite
    QColor a; // colorA
    QColor b; // colorB
};

class Canvas
{
public:
    virtual ~Canvas() = default;

    // Strokes the outline with a solid pen (flat cap and round join unless told).
    virtual void stroke(const QColor &color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
                        Qt::PenJoinStyle join = Qt::RoundJoin) = 0;
    // Strokes the outline with any pen, always drawn anew (a dash offset moves every frame).
    virtual void strokeWith(const QPen &pen) = 0;
    // The running walk: points every 0.8 w (60 to 480), one segment from each point to the next with a pen 2w wide,
    // round cap, bevel join, coloured by colorAt(i / n); segments whose colour has zero alpha are skipped.
    virtual void walk(const std::function<QColor(double)> &colorAt) = 0;
    // The bulb row: points every 2.2 w (8 to 600), each a disc of radius 0.9 w in colorAt(i); no colour leaves the
    // point as it is.
    virtual void bulbs(const std::function<std::optional<QColor>(int)> &colorAt) = 0;
    // Strokes the path that build makes from the outline's sample points every spacing × w (minCount to maxCount)
    // with each pen in turn. The path depends on the points, w and variant only.
    virtual void strokePoints(double spacing, int minCount, int maxCount, int variant,
                              const std::function<QPainterPath(const QList<QPointF> &)> &build,
                              const QList<QPen> &pens) = 0;
};

using DrawFn = void (*)(Canvas &, const Args &);

// What the colours a style gives its running walk depend on besides the segment: the style, its time and colours,
// and the painter's opacity. Outlines walked in as many segments under one palette show the same colours.
struct Palette
{
    DrawFn style = nullptr;
    double t = 0;
    QRgba64 a;
    QRgba64 b;
    double opacity = 1;
    bool operator==(const Palette &o) const
    {
        return style == o.style && t == o.t && a == o.a && b == o.b && opacity == o.opacity;
    }
};

using drawmath::clamp01;
using drawmath::floorWrapped;
using drawmath::frac;
using drawmath::hsv;
using drawmath::kPi;
using drawmath::withAlpha;

// Draws on the painter, which borders::draw has clipped to the zone.
class DirectCanvas : public Canvas
{
public:
    DirectCanvas(QPainter &painter, const QPainterPath &outline, double w) : p(painter), outline(outline), w(w) {}
    void stroke(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) override;
    void strokeWith(const QPen &pen) override;
    void walk(const std::function<QColor(double)> &colorAt) override;
    void bulbs(const std::function<std::optional<QColor>(int)> &colorAt) override;
    void strokePoints(double spacing, int minCount, int maxCount, int variant,
                      const std::function<QPainterPath(const QList<QPointF> &)> &build,
                      const QList<QPen> &pens) override;

private:
    QPainter &p;
    const QPainterPath &outline;
    double w;
};

// Where the masks of a border on an outline are made and where they land. An outline that lies inside the device is
// rasterised in a picture of its own bounds and placed by whole pixels, so the same shape anywhere (another zone of
// the same size, or the same zone on a band of the frame) shares one set of masks; one reaching the device's edge is
// rasterised where it is.
struct MaskPlace
{
    QPainterPath geometry; // the outline as rasterised
    QTransform transform;  // geometry to the masks' pixels
    QSize size;            // the picture masks are rasterised on
    QPoint offset;         // where the masks' pixels land on the device
    QByteArray key;        // everything the masks depend on: geometry, transform, size and width
    bool crowded = false;  // the geometry criss-crosses its rows (coverage::crowded): worked out per pixel
};
MaskPlace maskPlace(const QPainter &painter, const QPainterPath &outline, double w);

// The colours of a walk in n segments under palette, premultiplied: worked out once per frame and thread for every
// outline walked in as many segments (hundreds of zones, one per panel, are common).
struct WalkColours
{
    Palette palette;
    int n = -1;
    std::vector<quint32> premultiplied;
    bool opaque = true; // every colour wholly opaque
};

// Whether a style changes its shape every few frames, and if so whether its zone's shape has been seen before.
enum class Reshaping { No, FirstSight, Seen };

// Replays coverage masks on an unclipped painter (see coverage::replayable), rasterising missing ones first.
class MaskCanvas : public Canvas
{
public:
    // A reshaping style keeps nothing of what it draws: its strokes are worked out afresh each frame, through the
    // zone's fill, kept once the shape has been seen before.
    MaskCanvas(QPainter &painter, const QPainterPath &outline, double w, const MaskPlace &place, const Palette &palette,
               Reshaping reshaping = Reshaping::No);
    void stroke(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) override;
    void strokeWith(const QPen &pen) override;
    void walk(const std::function<QColor(double)> &colorAt) override;
    void bulbs(const std::function<std::optional<QColor>(int)> &colorAt) override;
    void strokePoints(double spacing, int minCount, int maxCount, int variant,
                      const std::function<QPainterPath(const QList<QPointF> &)> &build,
                      const QList<QPen> &pens) override;

private:
    // Draws as DirectCanvas does (clipped to the zone) when the masks could not be made.
    template <typename Draw> void directly(Draw draw);
    // Lays the walk's segment masks in their colours.
    void replayWalk(const QList<coverage::Mask> &masks, const WalkColours &colours);
    // The zone's fill as a mask (kept once the shape has been seen), null when it could not be made; made holds it
    // when it is not kept.
    const coverage::Mask *zoneFill(QList<coverage::Mask> *made);
    // Lays the pieces of a stroke (in the masks' pixels) in color through the zone's fill, worked out afresh.
    void layStroke(const strokecoverage::Pieces &pieces, const coverage::Mask &fill, const QColor &color);

    QPainter &p;
    const QPainterPath &outline;
    double w;
    const MaskPlace &place;
    Palette palette;
    double scale;
    Reshaping reshaping;
    bool crowded; // the outline criss-crosses its rows: its fill and strokes are worked out per pixel
};

void solid(Canvas &c, const Args &a);
void doubleLine(Canvas &c, const Args &a);
void rainbow(Canvas &c, const Args &a);
void duo(Canvas &c, const Args &a);
void comet(Canvas &c, const Args &a);
void dash(Canvas &c, const Args &a);
void bulbs(Canvas &c, const Args &a);
void chase(Canvas &c, const Args &a);
void neon(Canvas &c, const Args &a);
void electric(Canvas &c, const Args &a);
void sparkle(Canvas &c, const Args &a);
void blink(Canvas &c, const Args &a);

} // namespace borders::kit
