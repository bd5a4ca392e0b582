#pragma once

// Coverage masks: what one antialiased primitive covers, rasterised once by Qt itself and blended again on later
// frames with the arithmetic of Qt's raster engine for solid colours. A mask replayed with a colour gives the very
// pixels that drawing the primitive in that colour would give, so shapes that stay put while their colours change
// (zone borders, resting text) are rasterised once instead of on every frame.
//
// Masks are only replayed onto 32-bit RGB or premultiplied ARGB images painted in source-over mode without a clip
// of the caller's own; everything else draws directly.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

namespace caches {
class Scratch;
}

namespace coverage {

// One row's stretch of covered pixels: values[offset] is the coverage of device pixel (x, y).
struct Run
{
    qint32 x;
    qint32 y;
    qint32 length;
    qint32 offset;
};

// The offset of a run that covers each of its pixels wholly and keeps no values: a wide stroke is mostly such runs.
inline constexpr qint32 kSolidRun = -1;

struct Mask
{
    QRect rect;          // device pixels the mask spans; empty when nothing is covered
    QList<Run> runs;     // covered pixels only, row by row, left to right; solid runs only where compacted
    QByteArray values;   // their coverage, 1 to 255 (0 only between the joined runs of a compacted mask)
    bool failed = false; // the picture to rasterise on could not be had: the mask says nothing about coverage

    qint64 bytes() const { return values.size() + qint64(runs.size()) * qint64(sizeof(Run)) + 64; }
};

// Issues one drawing call in opaque white, in the painter's logical coordinates.
using Paint = std::function<void(QPainter &)>;

// True when replayed masks blend exactly as painter would draw: a QImage in 32-bit RGB or premultiplied ARGB, device
// pixel ratio 1, source-over, no clip set.
bool blendsExactly(const QPainter &painter);
// True when masks may be kept between frames (the render caches are on) and painter blends them exactly.
bool replayable(const QPainter &painter);

// Makes masks of primitives drawn through transform (logical to device) on a device of deviceSize, with
// antialiasing as given and clipped to clip (logical coordinates) when one is given.
//
// With a clip the primitives are drawn on a scratch image of the whole device size: the raster engine treats a clip
// whose spans line up as a plain rectangle, dropping the antialiasing of its edge rows, and whether they line up
// depends on the part of the clip the device shows. Without one, an image around each primitive is enough.
class Rasterizer
{
public:
    Rasterizer(const QSize &deviceSize, const QTransform &transform, bool antialiased, const QPainterPath *clip);
    ~Rasterizer();
    Rasterizer(const Rasterizer &) = delete;
    Rasterizer &operator=(const Rasterizer &) = delete;

    // The mask of paint; area bounds, in device pixels, where it can land (only that part is looked at, and paint
    // must stay inside it).
    Mask take(const QRectF &area, const Paint &paint);
    // The same mask as take(area, paint(path)), rasterised in vertical strips of the device, each from the figures
    // (closed subpaths) of path that reach it: Qt's rasteriser slows down with the edges each row holds, so a long
    // line of text costs several times less this way. paint draws what it is given of path, and its marks may go at
    // most reach device pixels beyond the figures' outlines.
    using PathPaint = std::function<void(QPainter &, const QPainterPath &)>;
    Mask takeStriped(const QRectF &area, const QPainterPath &path, double reach, const PathPaint &paint);
    // The clip's fill, when the caller has it already (a zone's kept fill), for a crowded clip (fillcoverage.h).
    void useClipFill(const Mask &fill);

private:
    QRect pixels(const QRectF &area) const;
    // The covered pixels of rect on image, moved by origin; each cut by the clip coverage of cut (a byte a pixel,
    // rows cutStride apart, from rect's top left) when given.
    static Mask extract(const QImage &image, const QRect &rect, QPoint origin, const uchar *cut = nullptr,
                        qsizetype cutStride = 0);

    // The clip's coverage over the device, one byte a pixel, for a clip criss-crossing its rows: each primitive is
    // drawn unclipped and cut by it (Qt takes up to a second to clip to such an outline). Empty otherwise.
    bool cutByCrowdedClip();

    QSize deviceSize;
    QTransform transform;
    bool antialiased;
    std::unique_ptr<QPainterPath> clip;
    int crowded = -1; // whether clip is crowded, once known
    std::vector<uchar> clipCoverage;
    // Pixels the unclipped takes draw on in turn, grown as needed: a walk's hundreds of segments each on a picture
    // of their own cost a fresh allocation and its page faults apiece.
    QImage work;
    std::unique_ptr<caches::Scratch> scratch;
    std::unique_ptr<QPainter> painter;
};

// mask with its wholly covered stretches of many pixels made solid runs: the same coverage in far fewer bytes, laid
// as plain fills; runs a few pixels apart on a row are joined, the pixels between them of zero coverage. Only replay
// and the border styles read such masks.
Mask compacted(const Mask &mask);

// A single mask, as Rasterizer::take makes it.
Mask rasterize(const QSize &deviceSize, const QTransform &transform, bool antialiased, const QRectF &area,
               const QPainterPath *clip, const Paint &paint);

// The premultiplied colour Qt's raster engine blends for a solid colour under a painter opacity.
quint32 solidColor(const QColor &color, double opacity);

// Blends color at opacity through mask moved by offset, within limit (device pixels; null means no limit), onto
// image exactly as Qt's raster engine blends a solid primitive.
void replay(QImage &image, const Mask &mask, const QColor &color, double opacity, QPoint offset = QPoint(),
            const QRect &limit = QRect());
// The same with the colour solidColor gave.
void replay(QImage &image, const Mask &mask, quint32 premultiplied, QPoint offset = QPoint(),
            const QRect &limit = QRect());
// The same on the image painter draws on, with the painter's opacity.
void replay(QPainter &painter, const Mask &mask, const QColor &color, QPoint offset = QPoint(),
            const QRect &limit = QRect());

// Device-space bounds of a primitive: path mapped through transform, grown by margin device pixels on every side
// (half a pen width and a little for antialiasing, say).
QRectF deviceBounds(const QPainterPath &path, const QTransform &transform, double margin);

// The whole frame in the device pixels of the calling thread's painters: a painter that draws one band of a frame
// has the band as its device, and what lies inside the frame must look the same whichever band it falls in.
// Without a FrameWindow guard on the thread, the device is the whole frame.
QRect frameWindow(const QSize &deviceSize);
class FrameWindow
{
public:
    explicit FrameWindow(const QRect &window);
    ~FrameWindow();
    FrameWindow(const FrameWindow &) = delete;
    FrameWindow &operator=(const FrameWindow &) = delete;

private:
    QRect saved;
};

// True when every mask of group was made; a group with a failed mask must be drawn directly and not kept.
bool complete(const QList<Mask> &group);
// Bytes a kept group takes, with its key.
qint64 groupBytes(const QByteArray &key, const QList<Mask> &group);

} // namespace coverage
