#pragma once

#include "model/project.h"

#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QPointF>
#include <QString>

namespace borders {

// Draws one zone's border along the inside of path (the zone outline in painter coordinates) at time t in seconds;
// the border's speed multiplies t. Style "none" returns without touching the painter; an unknown style, a width of
// zero or less and an empty outline draw nothing. Leaves the painter as it found it.
void draw(QPainter &painter, const QPainterPath &path, const Border &border, double t);

namespace kit {
class Canvas;
struct Args;
} // namespace kit

struct BorderStyleInfo
{
    const char *id;
    const char *label;
    // The band changes shape on most frames (not only colour), so keeping its coverage would only churn the masks.
    bool reshapes;
    void (*draw)(kit::Canvas &, const kit::Args &); // null for "none"
};

// The thirteen styles in menu order; the same list on every call.
const QList<BorderStyleInfo> &table();
// The style whose id equals id exactly, or null.
const BorderStyleInfo *find(const QString &id);
// (identifier, Vietnamese source label) pairs in menu order.
QList<QPair<QString, QString>> choices();

// Points spaced evenly along the closed outline of path, the first at the outline's first point: one per spacing
// pixels of length (one per pixel when spacing is 1 or less), at least minCount and at most maxCount.
// Empty for an outline of zero length.
QList<QPointF> samplePath(const QPainterPath &path, double spacing, int minCount, int maxCount);

} // namespace borders
