/*
 * Renders an effect into an off-screen pixmap.
 */
#include "ui/effectthumbnail.h"

#include <QPainter>

QPixmap effectThumbnail(const effects::EffectInfo &entry)
{
    QPixmap pixmap(112, 63);
    // A new QPixmap holds uninitialised pixels; this gives the effect a defined background.
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    effects::draw(painter, QString::fromLatin1(entry.id), QRectF(0, 0, 112, 63), 2.3,
                  QColor::fromString(QLatin1String(entry.color)), QColor::fromString(QLatin1String(entry.color2)), 45);
    return pixmap;
}
