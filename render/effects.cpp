#include "render/effects.h"

#include "render/effects/effectkit.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace effects {

namespace {

using kit::DrawFn;

struct Entry
{
    EffectInfo info;
    DrawFn draw;
};

// Catalogue order is menu order.
const Entry kEntries[] = {
    {{"tunnel3", "Đường hầm tam giác", "#ff1fd1", "#29e7ff"}, kit::tunnel3},
    {{"tunnel4", "Đường hầm vuông", "#ff2a20", "#ffffff"}, kit::tunnel4},
    {{"tunnelO", "Đường hầm tròn", "#2a6bff", "#29ffd0"}, kit::tunnelO},
    {{"warp", "Bay xuyên sao", "#ffffff", "#4aa8ff"}, kit::warp},
    {{"laser", "Tia laser", "#00ff6a", "#ff1fd1"}, kit::laser},
    {{"spot", "Đèn quét sân khấu", "#ff2a20", "#2a6bff"}, kit::spot},
    {{"waves", "Sóng neon", "#29e7ff", "#ff1fd1"}, kit::waves},
    {{"rings", "Vòng lan toả", "#ff2a20", "#ffb020"}, kit::rings},
    {{"bars", "Cột nhạc (mô phỏng)", "#ff2a20", "#ffd400"}, kit::bars},
    {{"disco", "Sàn disco", "#ff1fd1", "#2a6bff"}, kit::disco},
    {{"plasma", "Plasma", "#c81e16", "#2a2aff"}, kit::plasma},
    {{"fire", "Lửa", "#d81e05", "#ffb300"}, kit::fire},
    {{"fireworks", "Pháo hoa", "#ff3b30", "#ffd400"}, kit::fireworks},
    {{"confetti", "Kim tuyến rơi", "#ff2a20", "#ff1fd1"}, kit::confetti},
    {{"snow", "Tuyết rơi", "#ffffff", "#bfe6ff"}, kit::snow},
    {{"hearts", "Tim bay", "#ff2a50", "#ff8ad8"}, kit::hearts},
    {{"bokeh", "Đốm sáng", "#ffb020", "#ff5a36"}, kit::bokeh},
    {{"rain", "Mưa ký tự", "#00e05a", "#e8ffe8"}, kit::rain},
    {{"gradient", "Chuyển màu", "#c81e16", "#14143c"}, kit::gradient},
};

// Device width from which the heavy effects are drawn small and scaled up.
constexpr double kOffscreenWidth = 880;
// The offscreen picture keeps the region's proportions, but a needle-thin region must not ask for gigabytes.
constexpr int kMaxOffscreenHeight = 8192;
// Ten times what the inspector offers; counts derived from it stay far from overflow and from endless loops.
constexpr int kMaxDensity = 1000;

const Entry *entry(const QString &id)
{
    for (const Entry &e : kEntries) {
        if (id == QLatin1String(e.info.id))
            return &e;
    }
    return nullptr;
}

bool isAdditive(const QString &id)
{
    for (const char *a : {"laser", "spot", "waves", "bokeh", "fireworks"}) {
        if (id == QLatin1String(a))
            return true;
    }
    return false;
}

bool isOpaque(const QString &id)
{
    for (const char *a : {"tunnel3", "tunnel4", "tunnelO", "warp"}) {
        if (id == QLatin1String(a))
            return true;
    }
    return false;
}

bool drawable(const QPainter &painter, const QRectF &rect)
{
    return painter.isActive() && rect.width() > 0 && rect.height() > 0 && std::isfinite(rect.width()) &&
           std::isfinite(rect.height()) && std::isfinite(rect.x()) && std::isfinite(rect.y());
}

} // namespace

const QList<EffectInfo> &catalogue()
{
    static const QList<EffectInfo> list = [] {
        QList<EffectInfo> l;
        for (const Entry &e : kEntries)
            l.append(e.info);
        return l;
    }();
    return list;
}

const EffectInfo *find(const QString &id)
{
    const Entry *e = entry(id);
    return e ? &catalogue().at(int(e - kEntries)) : nullptr;
}

void drawDirect(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color,
                const QColor &color2, int density)
{
    const Entry *e = entry(id);
    if (!e || !drawable(painter, rect))
        return;
    const kit::Args args{rect.width(), rect.height(), std::isfinite(t) ? t : 0.0,
                         color,        color2,        std::clamp(density, -kMaxDensity, kMaxDensity)};
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    e->draw(painter, args);
    painter.restore();
}

void draw(QPainter &painter, const QString &id, const QRectF &rect, double t, const QColor &color, const QColor &color2,
          int density)
{
    if (!entry(id) || !drawable(painter, rect))
        return;
    const double deviceWidth = std::abs(painter.worldTransform().m11()) * rect.width();
    const bool additive = isAdditive(id);
    const bool opaque = isOpaque(id);
    if (!(deviceWidth > kOffscreenWidth) || !(additive || opaque || id == QLatin1String("rings"))) {
        drawDirect(painter, id, rect, t, color, color2, density);
        return;
    }

    const double s = kOffscreenWidth / rect.width();
    const int w = std::max(1, int(std::lround(s * rect.width())));
    const double scaledHeight = s * rect.height();
    const int h =
        scaledHeight >= kMaxOffscreenHeight ? kMaxOffscreenHeight : std::max(1, int(std::lround(scaledHeight)));
    // The picture is laid anew on every call; only its memory is kept (for regions no taller than wide screens), so
    // a frame-rate effect does not fault in fresh pages for it on every frame.
    static QImage kept;
    QImage once;
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    QImage &image = h <= kOffscreenWidth ? kept : once;
    if (image.width() != w || image.height() != h || image.format() != format || !image.isDetached())
        image = QImage(w, h, format);
    if (image.isNull())
        return;
    image.fill(opaque ? Qt::black : Qt::transparent);
    {
        QPainter offscreen(&image);
        offscreen.scale(w / rect.width(), h / rect.height());
        offscreen.translate(-rect.topLeft());
        drawDirect(offscreen, id, rect, t, color, color2, density);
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
