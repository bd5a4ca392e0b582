#pragma once

#include "model/project.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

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

// The largest rectangle with the aspect ratio of size that fits in rect, centred in it.
QRectF fitRect(const QSizeF &size, const QRectF &rect);
