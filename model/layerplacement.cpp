#include "model/layerplacement.h"

#include <QRectF>
#include <QSizeF>

#include <algorithm>

QRect mediaLayerRect(LayerType kind, const QSize &picture, const QPointF &pos, const QSize &frame)
{
    const double w = frame.width(), h = frame.height();
    QRectF rect(0, 0, w, h);
    if (kind == LayerType::Audio) {
        // Never a negative width on frames narrower than the margins.
        rect = QRectF(40, h - 140, std::clamp(w - 80, 1.0, 640.0), 100);
    } else if (kind == LayerType::Image && picture.isValid() && !picture.isEmpty()) {
        QSizeF s(picture);
        if (s.width() > w || s.height() > h)
            s = s.scaled(QSizeF(w, h), Qt::KeepAspectRatio);
        const QPointF centre = pos.x() < 0 ? QPointF(w / 2, h / 2) : pos;
        rect = QRectF(centre.x() - s.width() / 2, centre.y() - s.height() / 2, s.width(), s.height());
    }
    return rect.toAlignedRect();
}
