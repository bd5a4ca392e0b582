#include "render/effects.h"

#include "render/caches.h"
#include "render/effects/effectkit.h"
#include "render/tables.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace effects {

namespace {

// Additive and opaque effects are heavy, and so are the rings: all of them are drawn offscreen when wide.
constexpr bool kAdd = true;
constexpr bool kOpaque = true;
constexpr bool kWide = true;
constexpr bool no = false;

} // namespace

const QList<EffectInfo> &table()
{
    // Menu order.
    static const QList<EffectInfo> rows = {
        // id, label, color, color2, additive, opaque, offscreenWhenWide, draw
        {"tunnel3", "Đường hầm tam giác", "#ff1fd1", "#29e7ff", no, kOpaque, kWide, kit::tunnel3},
        {"tunnel4", "Đường hầm vuông", "#ff2a20", "#ffffff", no, kOpaque, kWide, kit::tunnel4},
        {"tunnelO", "Đường hầm tròn", "#2a6bff", "#29ffd0", no, kOpaque, kWide, kit::tunnelO},
        {"warp", "Bay xuyên sao", "#ffffff", "#4aa8ff", no, kOpaque, kWide, kit::warp},
        {"laser", "Tia laser", "#00ff6a", "#ff1fd1", kAdd, no, kWide, kit::laser},
        {"spot", "Đèn quét sân khấu", "#ff2a20", "#2a6bff", kAdd, no, kWide, kit::spot},
        {"waves", "Sóng neon", "#29e7ff", "#ff1fd1", kAdd, no, kWide, kit::waves},
        {"rings", "Vòng lan toả", "#ff2a20", "#ffb020", no, no, kWide, kit::rings},
        {"bars", "Cột nhạc (mô phỏng)", "#ff2a20", "#ffd400", no, no, no, kit::bars},
        {"disco", "Sàn disco", "#ff1fd1", "#2a6bff", no, no, no, kit::disco},
        {"plasma", "Plasma", "#c81e16", "#2a2aff", no, no, no, kit::plasma},
        {"fire", "Lửa", "#d81e05", "#ffb300", no, no, no, kit::fire},
        {"fireworks", "Pháo hoa", "#ff3b30", "#ffd400", kAdd, no, kWide, kit::fireworks},
        {"confetti", "Kim tuyến rơi", "#ff2a20", "#ff1fd1", no, no, no, kit::confetti},
        {"snow", "Tuyết rơi", "#ffffff", "#bfe6ff", no, no, no, kit::snow},
        {"hearts", "Tim bay", "#ff2a50", "#ff8ad8", no, no, no, kit::hearts},
        {"bokeh", "Đốm sáng", "#ffb020", "#ff5a36", kAdd, no, kWide, kit::bokeh},
        {"rain", "Mưa ký tự", "#00e05a", "#e8ffe8", no, no, no, kit::rain},
        {"gradient", "Chuyển màu", "#c81e16", "#14143c", no, no, no, kit::gradient},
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
    return painter.isActive() && rect.width() > 0 && rect.height() > 0 && std::isfinite(rect.width()) &&
           std::isfinite(rect.height()) && std::isfinite(rect.x()) && std::isfinite(rect.y());
}

// The effect's own drawing at the painter's resolution, the row already found.
void drawRow(QPainter &painter, const EffectInfo &e, const QRectF &rect, double t, const QColor &color,
             const QColor &color2, int density)
{
    const kit::Args args{rect.width(), rect.height(), std::isfinite(t) ? t : 0.0,
                         color,        color2,        std::clamp(density, -kMaxDensity, kMaxDensity)};
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    e.draw(painter, args);
    painter.restore();
}

} // namespace

void drawDirect(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color,
                const QColor &color2, int density)
{
    const EffectInfo *e = find(id);
    if (e && drawable(painter, rect))
        drawRow(painter, *e, rect, t, color, color2, density);
}

void draw(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color, const QColor &color2,
          int density)
{
    const EffectInfo *e = find(id);
    if (!e || !drawable(painter, rect))
        return;
    const double deviceWidth = std::abs(painter.worldTransform().m11()) * rect.width();
    const bool additive = e->additive;
    const bool opaque = e->opaque;
    if (!(deviceWidth > kOffscreenWidth) || !e->offscreenWhenWide) {
        drawRow(painter, *e, rect, t, color, color2, density);
        return;
    }

    const double s = kOffscreenWidth / rect.width();
    const int w = std::max(1, int(std::lround(s * rect.width())));
    const double scaledHeight = s * rect.height();
    const int h =
        scaledHeight >= kMaxOffscreenHeight ? kMaxOffscreenHeight : std::max(1, int(std::lround(scaledHeight)));
    // The picture is laid anew on every call; only its memory is kept (for regions no taller than wide screens), so
    // a frame-rate effect does not fault in fresh pages for it on every frame.
    QImage once;
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    QImage &image = caches::workImage(caches::Kind::EffectPicture, QSize(w, h), format, &once);
    if (image.isNull())
        return;
    image.fill(opaque ? Qt::black : Qt::transparent);
    {
        QPainter offscreen(&image);
        offscreen.scale(w / rect.width(), h / rect.height());
        offscreen.translate(-rect.topLeft());
        drawRow(offscreen, *e, rect, t, color, color2, density);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (additive)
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
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    const int ix1 = effects::kit::addWrapped(ix, 1);
    const int iy1 = effects::kit::addWrapped(iy, 1);
    const double a = hash01(ix, iy) + (hash01(ix1, iy) - hash01(ix, iy)) * sx;
    const double b = hash01(ix, iy1) + (hash01(ix1, iy1) - hash01(ix, iy1)) * sx;
    return a + (b - a) * sy;
}

void glowStroke(QPainter &painter, const QPainterPath &path, const QColor &color, double width)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(effects::kit::withAlpha(color, 0.22), 3.2 * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}
