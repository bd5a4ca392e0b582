#include "render/effects/effectkit.h"

#include <QImage>

namespace effects::kit {

namespace {

// The 8-bit premultiplication of the fire field, kept exactly so the picture does not depend on Qt's rounding.
inline int premultiply(int c, int alpha)
{
    const int ca = c * alpha;
    return (ca + 128 + (ca >> 8)) >> 8;
}

// Two octaves of value noise rising through a 128 × 72 field, strongest at the bottom, through a black, color,
// color2, white ramp. Where the field is not positive the pixels stay transparent.
QImage fireField(const Args &a)
{
    QImage field(128, 72, QImage::Format_ARGB32_Premultiplied);
    if (field.isNull())
        return field;
    const double k = a.density * 0.001 + 0.06;
    // mixColor, spelt out for the three stretches of the ramp: the same clamp and the same truncated channels.
    auto mix = [](const int *from, const int *to, double f, int *out) {
        f = f > 0 ? (f > 1 ? 1 : f) : 0;
        for (int i = 0; i < 3; ++i)
            out[i] = int(from[i] + (to[i] - from[i]) * f);
    };
    const int black[3] = {0, 0, 0};
    const int white[3] = {255, 255, 255};
    const int color[3] = {a.color.red(), a.color.green(), a.color.blue()};
    const int color2[3] = {a.color2.red(), a.color2.green(), a.color2.blue()};
    for (int y = 0; y < 72; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(field.scanLine(y));
        const double gain = std::pow(y / 72.0, 1.6);
        for (int x = 0; x < 128; ++x) {
            double v = (0.65 * valueNoise(k * x, 3.2 * a.t + k * y) +
                        0.35 * valueNoise(2.3 * k * x, 5 * a.t + 2.3 * k * y) - 0.2) *
                       gain * 3;
            v = std::min(v, 1.0);
            if (!(v > 0)) {
                line[x] = 0;
                continue;
            }
            int rgb[3];
            int alpha = 255;
            if (v < 0.55) {
                mix(black, color, v / 0.55, rgb);
                alpha = int(255 * clamp01(2.2 * v));
            } else if (v < 0.9) {
                mix(color, color2, (v - 0.55) / 0.35, rgb);
            } else {
                mix(color2, white, (v - 0.9) * 6, rgb);
            }
            line[x] = qRgba(premultiply(rgb[0], alpha), premultiply(rgb[1], alpha), premultiply(rgb[2], alpha), alpha);
        }
    }
    return field;
}

} // namespace

void fire(Sink &s, const Args &a)
{
    s.picture(fireField(a), QRectF(0, 0, a.w, a.h));
}

} // namespace effects::kit
