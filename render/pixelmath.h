#pragma once

// Per-pixel arithmetic of the render path's kernels on premultiplied 32-bit pixels, four 8-bit channels at once. The
// wide kernels (render/kernels/) round exactly as these do, so a pixel comes out the same whichever kernel a clip, a
// band or a row's tail hands it to, and on every instruction set.

#include <QtGlobal>

namespace pixelmath {

// Column weights of the bilinear scaler, in 64ths: the wide kernels multiply bytes by signed bytes, so a weight and
// its complement must both fit in 0..127.
constexpr int kColumnSteps = 64;
constexpr int kColumnShift = 6;

// a * (64 - w) + b * w over 64, rounded, per channel.
inline quint32 mixColumns(quint32 a, quint32 b, quint32 w)
{
    const quint32 v = kColumnSteps - w;
    const quint32 rb = ((((a & 0xff00ff) * v + (b & 0xff00ff) * w + 0x200020) >> kColumnShift) & 0xff00ff);
    const quint32 ag = (((((a >> 8) & 0xff00ff) * v + ((b >> 8) & 0xff00ff) * w + 0x200020) >> kColumnShift) & 0xff00ff)
                       << 8;
    return rb | ag;
}

// a * (256 - f) + b * f over 256, per channel (rows are mixed with finer weights: there are fewer of them).
inline quint32 mixRows(quint32 a, quint32 b, quint32 f)
{
    const quint32 g = 256 - f;
    const quint32 rb = (((a & 0xff00ff) * g + (b & 0xff00ff) * f) >> 8) & 0xff00ff;
    const quint32 ag = (((a >> 8) & 0xff00ff) * g + ((b >> 8) & 0xff00ff) * f) & 0xff00ff00;
    return rb | ag;
}

// x * a / 255 per channel, rounded as the raster engine rounds coverage.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 rb = (x & 0xff00ff) * a + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
    quint32 ag = ((x >> 8) & 0xff00ff) * a + 0x800080;
    ag = (ag + ((ag >> 8) & 0xff00ff)) & 0xff00ff00;
    return ag | rb;
}

// x * a / 255 + y * b / 255 per channel (a + b = 255), rounded as the raster engine rounds coverage blending.
inline quint32 interpolate255(quint32 x, quint32 a, quint32 y, quint32 b)
{
    quint32 t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// Per-channel saturating addition of two pixels.
inline quint32 addSaturated(quint32 a, quint32 b)
{
    quint32 rb = (a & 0xff00ff) + (b & 0xff00ff);
    rb |= 0x1000100 - ((rb >> 8) & 0x10001);
    quint32 ag = ((a >> 8) & 0xff00ff) + ((b >> 8) & 0xff00ff);
    ag |= 0x1000100 - ((ag >> 8) & 0x10001);
    return (rb & 0xff00ff) | ((ag & 0xff00ff) << 8);
}

} // namespace pixelmath
