#pragma once

#include "model/project.h"

#include <QList>
#include <QPainter>
#include <QPair>
#include <QString>

// Draws a text layer into its rectangle at animation time t (seconds). Leaves the painter as it found it.
void drawTextLayer(QPainter &painter, const Layer &layer, double t);

// The thirteen text effects as (identifier, Vietnamese source label) in menu order; labels are translated when
// shown. The same list on every call.
const QList<QPair<QString, QString>> &textEffectTable();
