#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QRectF>
#include <QString>

namespace transitions {

// What a revealing transition has opened of pictures of some size: the incoming picture shows through these
// rectangles (which may overlap), or through the ellipse when it is not empty, over the outgoing one.
struct Opening
{
    QList<QRectF> rects;
    QRectF ellipse;
};

// One transition: its identifier (stored in a project's "transition"), its Vietnamese label (translated where
// shown), its drawing of the mix at eased progress e in [0, 1) on a painter whose device has the pictures' size,
// and for the revealing kinds (null for the others) what is open at e of pictures of a size.
struct TransitionInfo
{
    const char *id;
    const char *label;
    void (*draw)(QPainter &, const QImage &outgoing, const QImage &incoming, double e);
    Opening (*opening)(const QSizeF &size, double e);
};

// The thirteen transitions in menu order; the same list on every call.
const QList<TransitionInfo> &table();
// The entry whose id equals id exactly, or null.
const TransitionInfo *find(const QString &id);
// (identifier, Vietnamese source label) pairs in menu order.
QList<QPair<QString, QString>> choices();

// Where the zoom shows the incoming picture at e, over the outgoing one, for pictures of size.
QRectF zoomed(const QSizeF &size, double e);
// Where the push shows the outgoing picture (incoming false) or the incoming one at e, for pictures of size: moved
// by whole pixels.
QRectF pushed(const QSizeF &size, double e, bool incoming);

} // namespace transitions

// Smoothstep easing of the raw progress: 0 at or below 0 (NaN included), 1 above 1.
double transitionEase(double progress);

// Paints the mix of outgoing into incoming for progress (now - take time) / duration, which may lie outside 0..1.
// The painter's device has the pictures' size; every pixel of it is covered. Unknown kinds cross-fade.
void blendTransition(QPainter &painter, const QImage &outgoing, const QImage &incoming, const QString &kind,
                     double progress);
