#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QString>

// The thirteen transitions as (identifier, Vietnamese source label) in menu order; labels are translated when
// shown. The same list on every call.
const QList<QPair<QString, QString>> &transitionTable();

// Smoothstep easing of the raw progress: 0 at or below 0 (NaN included), 1 above 1.
double transitionEase(double progress);

// Paints the mix of outgoing into incoming for progress (now - take time) / duration, which may lie outside 0..1.
// The painter's device has the pictures' size; every pixel of it is covered. Unknown kinds cross-fade.
void blendTransition(QPainter &painter, const QImage &outgoing, const QImage &incoming, const QString &kind,
                     double progress);
