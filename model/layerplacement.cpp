/*
 * Computes pixel rectangles for new layers from sizes alone, keeping no state. mediaLayerRect
 * places a single layer by its kind, and gridCells divides the frame among several.
 */
#include "model/layerplacement.h"

#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <cmath>

QRect mediaLayerRect(LayerType kind, const QSize &picture, const QPointF &pos, const QSize &frame)
{
    const double w = frame.width(), h = frame.height();
    // The whole frame stays the answer for videos and for images of unknown or empty size.
    QRectF rect(0, 0, w, h);
    if (kind == LayerType::Audio) {
        // Never a negative width on frames narrower than the margins.
        rect = QRectF(40, h - 140, std::clamp(w - 80, 1.0, 640.0), 100);
    } else if (kind == LayerType::Image && picture.isValid() && !picture.isEmpty()) {
        QSizeF s(picture);
        // Only shrinks: 4000x2000 on 1920x1080 becomes 1920x960, while a smaller picture keeps its
        // size.
        if (s.width() > w || s.height() > h)
            s = s.scaled(QSizeF(w, h), Qt::KeepAspectRatio);
        const QPointF centre = pos.x() < 0 ? QPointF(w / 2, h / 2) : pos;
        rect = QRectF(centre.x() - s.width() / 2, centre.y() - s.height() / 2, s.width(), s.height());
    }
    return rect.toAlignedRect();
}

QList<QRect> gridCells(int count, const QSize &frame)
{
    QList<QRect> cells;
    if (count < 1)
        return cells;
    // Five cells give 3 columns and 2 rows, leaving the last place empty.
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
        const int c = i % columns, r = i / columns;
        // Edges from the same products, so neighbours meet without gaps or overlaps.
        const int left = int(qint64(frame.width()) * c / columns),
                  right = int(qint64(frame.width()) * (c + 1) / columns);
        const int top = int(qint64(frame.height()) * r / rows), bottom = int(qint64(frame.height()) * (r + 1) / rows);
        // QRect's corners are inclusive, hence the - 1. A width of 100 in 3 columns has edges 0,
        // 33, 66 and 100.
        cells.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    }
    return cells;
}
