/*
 * Builds the pictures, layers and zones that render tests put into projects, and compares a
 * rendered pixel with an expected colour. The functions keep no state, and fields a builder does
 * not set stay at their defaults. A layer names its picture by path, so a test has to save the
 * picture to disk as well.
 */
#pragma once

#include "model/project.h"
#include "tests/support/pixels.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

// Small pictures and records for the render tests.
namespace fixtures {

inline QImage solid(int w, int h, const QColor &color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A picture with detail everywhere, so any difference in sampling shows.
inline QImage detailed(int w, int h, int seed = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Masking with 255 wraps each channel into 0 to 255: at x = 40 and seed 0, red is 280 &
        // 255 = 24.
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 7 + seed * 31) & 255, (y * 5 + x * 3) & 255, ((x ^ y) * 11 + seed) & 255);
    }
    return image;
}

inline Layer imageLayer(const QString &path, const QRectF &rect, double opacity = 1.0)
{
    Layer layer;
    layer.id = newId();
    layer.type = LayerType::Image;
    layer.name = QStringLiteral("Ảnh");
    layer.path = path;
    layer.rect = rect;
    layer.opacity = opacity;
    return layer;
}

inline Layer effectLayer(const QString &effect, const QRectF &rect, double opacity = 1.0)
{
    Layer layer;
    layer.id = newId();
    layer.type = LayerType::Effect;
    layer.effect = effect;
    layer.color = QColor(255, 60, 40);
    layer.color2 = QColor(40, 200, 255);
    layer.rect = rect;
    layer.opacity = opacity;
    return layer;
}

inline Zone rectZone(const QRectF &rect)
{
    Zone zone;
    zone.id = newId();
    zone.rect = rect;
    return zone;
}

// Channels within tolerance of each other.
inline bool near(QRgb a, const QColor &b, int tolerance = 1)
{
    // This QColor constructor ignores the alpha bits of a.
    return support::near(QColor(a), b, tolerance);
}

} // namespace fixtures
