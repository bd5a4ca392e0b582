/*
 * Looks an effect up in a fixed table and draws it for one moment in time. draw picks between
 * three paths: narrow or light effects go through drawRow at the painter's resolution, wide heavy
 * ones through drawWideFast where the painter yields a raster canvas, and otherwise through a
 * small picture made with its own painter and scaled up. drawOver serves the drawWideFast path
 * alone and refuses before anything is drawn. Only the constant table is kept here between calls;
 * the small pictures are leased from the caches. The two free functions at the end are drawing
 * helpers.
 */
#include "render/effects.h"

#include "render/caches.h"
#include "render/effects/effectkit.h"
#include "render/effects/raster.h"
#include "render/effects/sink.h"
#include "render/tables.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace effects {

namespace {

// Additive and opaque effects are heavy, and so are the rings: all of them are drawn offscreen when wide.
constexpr bool kAdd = true;
constexpr bool kOpaque = true;
constexpr bool kWide = true;
constexpr bool kFast = true;
constexpr bool no = false;

} // namespace

// The rows are built once, on the first call, which C++ makes safe between threads, and never
// change afterwards, so pointers into the list stay valid.
const QList<EffectInfo> &table()
{
    // Menu order.
    static const QList<EffectInfo> rows = {
        // id, label, color, color2, additive, opaque, offscreenWhenWide, draw, fast
        {"tunnel3", "Đường hầm tam giác", "#ff1fd1", "#29e7ff", no, kOpaque, kWide, kit::tunnel3, kFast},
        {"tunnel4", "Đường hầm vuông", "#ff2a20", "#ffffff", no, kOpaque, kWide, kit::tunnel4, kFast},
        {"tunnelO", "Đường hầm tròn", "#2a6bff", "#29ffd0", no, kOpaque, kWide, kit::tunnelO, kFast},
        {"warp", "Bay xuyên sao", "#ffffff", "#4aa8ff", no, kOpaque, kWide, kit::warp, kFast},
        {"laser", "Tia laser", "#00ff6a", "#ff1fd1", kAdd, no, kWide, kit::laser, kFast},
        {"spot", "Đèn quét sân khấu", "#ff2a20", "#2a6bff", kAdd, no, kWide, kit::spot, kFast},
        {"waves", "Sóng neon", "#29e7ff", "#ff1fd1", kAdd, no, kWide, kit::waves, kFast},
        {"rings", "Vòng lan toả", "#ff2a20", "#ffb020", no, no, kWide, kit::rings, kFast},
        {"bars", "Cột nhạc (mô phỏng)", "#ff2a20", "#ffd400", no, no, no, kit::bars, kFast},
        {"disco", "Sàn disco", "#ff1fd1", "#2a6bff", no, no, no, kit::painterOnly<kit::disco>, no},
        {"plasma", "Plasma", "#c81e16", "#2a2aff", no, no, no, kit::plasma, kFast},
        {"fire", "Lửa", "#d81e05", "#ffb300", no, no, no, kit::fire, kFast},
        {"fireworks", "Pháo hoa", "#ff3b30", "#ffd400", kAdd, no, kWide, kit::fireworks, kFast},
        {"confetti", "Kim tuyến rơi", "#ff2a20", "#ff1fd1", no, no, no, kit::confetti, kFast},
        {"snow", "Tuyết rơi", "#ffffff", "#bfe6ff", no, no, no, kit::painterOnly<kit::snow>, no},
        {"hearts", "Tim bay", "#ff2a50", "#ff8ad8", no, no, no, kit::painterOnly<kit::hearts>, no},
        {"bokeh", "Đốm sáng", "#ffb020", "#ff5a36", kAdd, no, kWide, kit::bokeh, kFast},
        {"rain", "Mưa ký tự", "#00e05a", "#e8ffe8", no, no, no, kit::painterOnly<kit::rain>, no},
        {"gradient", "Chuyển màu", "#c81e16", "#14143c", no, no, no, kit::gradient, kFast},
    };
    return rows;
}

const EffectInfo *find(const QString &id)
{
    return tables::find(table(), id);
}

QList<QPair<QString, QString>> choices()
{
    return tables::choices(table());
}

namespace {

// Device width from which the heavy effects are drawn small and scaled up.
constexpr double kOffscreenWidth = 880;
// The offscreen picture keeps the region's proportions, but a needle-thin region must not ask for gigabytes.
constexpr int kMaxOffscreenHeight = 8192;
// Ten times what the inspector offers; counts derived from it stay far from overflow and from endless loops.
constexpr int kMaxDensity = 1000;

bool drawable(const QPainter &painter, const QRectF &rect)
{
    // A NaN width or height already fails the comparison with 0; the finite checks stop
    // infinities, which would spoil the scale factors worked out later.
    return painter.isActive() && rect.width() > 0 && rect.height() > 0 && std::isfinite(rect.width()) &&
           std::isfinite(rect.height()) && std::isfinite(rect.x()) && std::isfinite(rect.y());
}

kit::Args argsOf(const QRectF &rect, double t, const QColor &color, const QColor &color2, int density)
{
    // A non-finite time counts as 0. Density is held to -1000 to 1000, so a product such as three
    // pieces per unit stays at 3000 or less.
    return kit::Args{rect.width(), rect.height(), std::isfinite(t) ? t : 0.0,
                     color,        color2,        std::clamp(density, -kMaxDensity, kMaxDensity)};
}

// The effect's own drawing at the painter's resolution, the row already found.
void drawRow(QPainter &painter, const EffectInfo &e, const QRectF &rect, const kit::Args &args, Drawing drawing)
{
    raster::Canvas canvas;
    // Refusal by canvasFor is no error: the same drawing function then runs through QPainter
    // below.
    if (drawing == Drawing::Fast && e.fast && raster::canvasFor(painter, rect, &canvas)) {
        drawThroughRaster(canvas, e.draw, args);
        return;
    }
    painter.save();
    // Intersecting keeps a clip the caller has set, where replacing it would let the effect spill
    // out. The clip comes before the translation because rect is in the caller's coordinates.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    drawThroughPainter(painter, e.draw, args);
    painter.restore();
}

// The size of the offscreen picture of a region rect wide and high.
QSize offscreenSize(const QRectF &rect)
{
    // A region 1920 by 1080 gives s = 0.4583 and a picture of 880 by 495. One 10 by 200 gives s =
    // 88 and a height of 17600, cut to 8192, so the two axes may end up with different scales.
    const double s = kOffscreenWidth / rect.width();
    const int w = std::max(1, int(std::lround(s * rect.width())));
    const double scaledHeight = s * rect.height();
    // The limit is tested on the double, before rounding, so a huge height never reaches the
    // conversion to int.
    const int h =
        scaledHeight >= kMaxOffscreenHeight ? kMaxOffscreenHeight : std::max(1, int(std::lround(scaledHeight)));
    return QSize(w, h);
}

// The wide path on the fast canvas: only the part of the small picture that the visible part of the target needs
// (with a margin for the filter) is drawn, so a band or a zone of the frame costs its share.
void drawWideFast(const raster::Canvas &target, const EffectInfo &e, const QRectF &rect, const kit::Args &args)
{
    if (target.clip.isEmpty())
        return;
    struct Beneath // whatever happens below, the picture beneath is laid
    {
        const raster::Canvas &on;
        bool laid = false;
        // Covers the early returns below, for an empty part or an image that could not be had: the
        // caller has been promised the picture beneath even when no effect lands on it.
        ~Beneath()
        {
            if (!laid)
                raster::layBeneath(on);
        }
    } beneath{target};
    const QSize size = offscreenSize(rect);
    // The scales are taken from the rounded size, one for each axis, so the picture spans the
    // region exactly despite rounding and the height limit.
    const double kx = size.width() / rect.width(), ky = size.height() / rect.height();
    // Device pixels back to the picture's pixels.
    const double ax = kx / target.sx, ay = ky / target.sy;
    const QRectF device(target.clip);
    const QRectF needed((device.left() - target.ox) * ax, (device.top() - target.oy) * ay, device.width() * ax,
                        device.height() * ay);
    // For a 1920 by 1080 region at scale 1, a band showing rows 540 to 1079 needs picture rows
    // from 247.5 to 495. The margin widens that and the picture's edge cuts it, leaving rows 245
    // to 494, about half of the 495.
    const QRect part = QRect(QPoint(int(std::floor(needed.left())) - 2, int(std::floor(needed.top())) - 2),
                             QPoint(int(std::ceil(needed.right())) + 2, int(std::ceil(needed.bottom())) + 2)) &
                       QRect(QPoint(0, 0), size);
    if (part.isEmpty())
        return;
    const QImage::Format format = e.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    caches::Lease lease(caches::Kind::EffectPicture, size, format);
    QImage &image = lease.image();
    if (image.isNull())
        return;
    const quint32 ground = e.opaque ? 0xff000000u : 0u;
    // Only part is cleared and drawn; the rest of the image keeps what it held, so nothing may be
    // read from outside part.
    for (int y = part.top(); y <= part.bottom(); ++y) {
        quint32 *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // QRect's right() is the last column inside, hence the + 1 for the end pointer in the
        // other branch. Both formats take four bytes a pixel.
        if (ground == 0)
            std::memset(line + part.left(), 0, size_t(part.width()) * 4); // a clear picture: the library's fill
        else
            std::fill(line + part.left(), line + part.right() + 1, ground);
    }
    raster::Canvas small = raster::canvasOn(image, kx, ky);
    // Without this clip the effect would be drawn over the whole small picture, and a band would
    // cost as much as the full frame.
    small.clip = part;
    if (e.fast) {
        drawThroughRaster(small, e.draw, args);
    } else {
        QPainter offscreen(&image);
        offscreen.setClipRect(part);
        offscreen.scale(kx, ky);
        drawRow(offscreen, e, QRectF(0, 0, rect.width(), rect.height()), args, Drawing::Reference);
    }
    // The blend mode is set on a copy, as target is the caller's and constant. The copy still
    // carries the picture beneath.
    raster::Canvas on = target;
    on.blend = e.additive ? raster::Blend::Plus : raster::Blend::SourceOver;
    // From here drawScaled lays the picture beneath along with the effect, so the guard must not
    // lay it again over the result.
    beneath.laid = true;
    raster::drawScaled(on, image, QRectF(0, 0, rect.width(), rect.height()));
}

} // namespace

bool drawOver(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color,
              const QColor &color2, int density, const QImage &beneath, QPoint at)
{
    // Each false return comes before any pixel is touched, so the caller can still lay the picture
    // itself and call draw.
    const EffectInfo *e = find(id);
    if (!e || !drawable(painter, rect) || !e->offscreenWhenWide || beneath.format() != QImage::Format_RGB32)
        return false;
    const double deviceWidth = std::abs(painter.worldTransform().m11()) * rect.width();
    raster::Canvas canvas;
    // Written as a negated comparison so that a NaN width is refused too. A region 960 wide under
    // a scale of 2 counts as 1920 device pixels and passes.
    if (!(deviceWidth > kOffscreenWidth) || !raster::canvasFor(painter, rect, &canvas))
        return false;
    // Every device pixel must be the effect's to land on, and lie on the picture beneath.
    const QRect device(QPoint(0, 0), QSize(painter.device()->width(), painter.device()->height()));
    // The clip is in canvas coordinates, and the shift turns it into device ones. For a device of
    // 1920 by 540 showing the lower half of a 1920 by 1080 picture, at is (0, -540): the picture
    // spans device rows -540 to 539 and so contains the device.
    if (canvas.clip.translated(canvas.shiftX, canvas.shiftY) != device || !QRect(at, beneath.size()).contains(device))
        return false;
    canvas.beneath = &beneath;
    // Canvas to device adds the shift, device to picture subtracts at; the two are joined into one
    // offset.
    canvas.beneathX = canvas.shiftX - at.x();
    canvas.beneathY = canvas.shiftY - at.y();
    drawWideFast(canvas, *e, rect, argsOf(rect, t, color, color2, density));
    return true;
}

void draw(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color, const QColor &color2,
          int density, Drawing drawing)
{
    const EffectInfo *e = find(id);
    if (!e || !drawable(painter, rect))
        return;
    const kit::Args args = argsOf(rect, t, color, color2, density);
    const double deviceWidth = std::abs(painter.worldTransform().m11()) * rect.width();
    // The width is measured in device pixels, so the same region may take either path depending on
    // the painter's scale.
    if (!(deviceWidth > kOffscreenWidth) || !e->offscreenWhenWide) {
        drawRow(painter, *e, rect, args, drawing);
        return;
    }

    raster::Canvas canvas;
    if (drawing == Drawing::Fast && raster::canvasFor(painter, rect, &canvas)) {
        drawWideFast(canvas, *e, rect, args);
        return;
    }

    const QSize size = offscreenSize(rect);
    const int w = size.width();
    const int h = size.height();
    const QImage::Format format = e->opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    // The contents of a leased image are not relied on: the fill below sets every pixel, as this
    // path draws the whole picture rather than a part.
    caches::Lease lease(caches::Kind::EffectPicture, size, format);
    QImage &image = lease.image();
    if (image.isNull())
        return;
    image.fill(e->opaque ? Qt::black : Qt::transparent);
    {
        // The inner scope ends this painter before the image is read by drawImage.
        QPainter offscreen(&image);
        offscreen.scale(w / rect.width(), h / rect.height());
        // Qt applies the later call to coordinates first: the region's corner moves to the origin,
        // then the scale stretches the region over the picture.
        offscreen.translate(-rect.topLeft());
        // The drawing choice is passed on, so an effect whose target refused the raster canvas may
        // still get one on the small image.
        drawRow(offscreen, *e, rect, args, drawing);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Plus sums the channels and stops at full: 200 with 100 added gives 255.
    if (e->additive)
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(rect, image, QRectF(0, 0, w, h));
    painter.restore();
}

} // namespace effects

double valueNoise(double x, double y)
{
    using effects::kit::floorWrapped;
    const int ix = floorWrapped(x);
    const int iy = floorWrapped(y);
    const double fx = x - std::floor(x);
    const double fy = y - std::floor(y);
    // Smoothstep weights have zero slope at 0 and 1, so neighbouring cells join without a crease.
    // A fraction of 0.25 gives a weight of 0.15625.
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    // The neighbour's index wraps, since a plain + 1 on the largest int would be undefined.
    const int ix1 = effects::kit::addWrapped(ix, 1);
    const int iy1 = effects::kit::addWrapped(iy, 1);
    // Blends along x on the cell's two rows, then between the rows along y.
    const double a = hash01(ix, iy) + (hash01(ix1, iy) - hash01(ix, iy)) * sx;
    const double b = hash01(ix, iy1) + (hash01(ix1, iy1) - hash01(ix, iy1)) * sx;
    return a + (b - a) * sy;
}

void glowStroke(QPainter &painter, const QPainterPath &path, const QColor &color, double width)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The halo goes first so that the line lies on top. At width 5 it is 16 wide and shows 5.5
    // beyond the line on either side.
    painter.setPen(QPen(effects::kit::withAlpha(color, 0.22), 3.2 * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}
