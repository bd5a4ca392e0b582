#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

namespace support {

// count points scattered over the unit square, the same ones for the same seed on every machine: the outlines of
// zones that criss-cross themselves (a linear congruential generator, x then y of each point).
inline QList<QPointF> scatteredPoints(int count, quint32 seed)
{
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1 << 24);
    };
    QList<QPointF> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double x = next();
        points.append(QPointF(x, next()));
    }
    return points;
}

} // namespace support
