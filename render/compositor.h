#pragma once

#include "model/project.h"
#include "render/zonescale.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

class MediaPool;

// The scene painter and the zone mapping. All geometry is in output-frame pixels; a caller drawing at another
// size scales its painter first. Nothing here changes the project or keeps state between calls beyond the
// pixel-identical caches of render/caches.h.

// Paints the scene's layers bottom to top at animation time t (seconds). placeholders marks missing pictures and
// audio layers, for editing views; the program passes false. pool may be null (no pictures).
void drawScene(QPainter &painter, const Scene &scene, MediaPool *pool, double t, bool placeholders);

// Paints one layer; the engine's overlay uses it alone.
void drawLayer(QPainter &painter, const Layer &layer, MediaPool *pool, double t, bool placeholders);

// The output frame for a rendered scene picture: the picture placed into the project's zones, black outside
// them, each zone's border drawn at time t. Without zones the picture itself is the frame.
QImage mapToZones(const Project &project, const QImage &picture, double t);

// ---- The same in parts, for painters that draw a part of a frame (the engine's render threads)

// The current picture of an image or video layer (null when there is none).
using PictureSource = std::function<QImage(const Layer &)>;
// Why an image or video layer has no picture, for its placeholder (empty when there is no word to say).
using ProblemSource = std::function<QString(const Layer &)>;
// drawScene and drawLayer with pictures from source instead of a media pool.
void drawSceneFrom(QPainter &painter, const Scene &scene, const PictureSource &source, double t, bool placeholders,
                   const ProblemSource &why = {});
void drawLayerFrom(QPainter &painter, const Layer &layer, const PictureSource &source, double t, bool placeholders,
                   const ProblemSource &why = {});

// How zone contents are placed. Fast: the picture is resampled by the render path's own scaler through each
// zone's kept outline mask whenever the painter draws on a 32-bit image by whole-pixel moves alone; within a level
// or two of Reference, which always draws through QPainter with the outline as clip.
enum class Mapping { Fast, Reference };

// What mapToZones paints on its black frame, onto painter, whose device is the frame or a part of it and whose
// transform maps frame pixels to the device. With borders false only the contents are drawn.
void drawZones(QPainter &painter, const Project &project, const QImage &picture, double t, bool borders = true,
               Mapping mapping = Mapping::Fast);
// What drawZones draws without borders, of picture first placed over placed (in picture pixels, as the zoom and
// push transitions move it) and shown at opacity: each zone shows only what the placed picture covers of it.
void drawZonesPlaced(QPainter &painter, const Project &project, const QImage &picture, const QRectF &placed,
                     double opacity, Mapping mapping = Mapping::Fast);
// How zone shows a picture of pictureSize on a frame of the same size: the transform from picture pixels to frame
// pixels and the frame pixels the zone can touch (its antialiased edge included). False when it shows nothing.
bool zonePlacement(const Project &project, const Zone &zone, const QSize &pictureSize, QTransform *toFrame,
                   QRect *reach);
// drawZones onto a frame that is black outside the zones already and holds anything inside them (the frame of an
// earlier tick): each zone's pixels are drawn as on black. The zones must keep apart (zonesApart).
void drawZonesAnew(QPainter &painter, const Project &project, const QImage &picture, double t);
// Zone number index of project alone, as drawZones draws it with its border: what a frame of it needs is made.
void drawZone(QPainter &painter, const Project &project, qsizetype index, const QImage &picture, double t);
// Every zone's border at time t, in zone order, onto a painter set up as for drawZones.
void drawZoneBorders(QPainter &painter, const Project &project, const QSize &frameSize, double t);
// The zone contents drawZonesAnew draws (without borders) on a frame of one size, drawn by rows straight from the
// picture: for each zone what it writes and which picture rows each of its frame rows reads. A band of the picture
// can then be mapped into the zones as soon as it is drawn, while it is still in the processor's cache.
struct ZoneRows
{
    struct Part
    {
        QRect clip;                            // frame pixels the picture is drawn through
        QRectF target;                         // where the picture lands, in frame pixels
        std::optional<zonescale::Cover> cover; // none: all of clip
        QRect reach;                           // pixels around the outline set black; empty for none
        int top = 0;                           // the first frame row of clip within the frame
        std::vector<int> first, last;          // per frame row from top on: the picture rows it reads
    };
    std::vector<Part> parts;
};
// The rows plan for a frame of size; false when some zone needs the general painter (nothing is then drawn by rows).
bool planZoneRows(const Project &project, const QSize &size, ZoneRows *plan);
// Frame rows [from, to) of part's content drawn from picture onto frame (RGB32, the size planned), as drawZonesAnew
// draws them; the black around the outline is left to clearZoneRows. frame's memory is written in place: it must
// not be shared.
void drawZoneRows(QImage &frame, const ZoneRows::Part &part, const QImage &picture, int from, int to);
// The black around part's outline on frame rows [from, to).
void clearZoneRows(QImage &frame, const ZoneRows::Part &part, int from, int to);

// True when no two zones come within a pixel of each other (in output pixels): their borders can then be drawn
// after all the contents.
bool zonesApart(const Project &project);

// The largest rectangle with the aspect ratio of size that fits in rect, centred in it.
QRectF fitRect(const QSizeF &size, const QRectF &rect);
