#include "render/effects/effectkit.h"

#include <QImage>

#include <array>

namespace effects::kit {

namespace {

constexpr int kW = 128;
constexpr int kH = 72;

// Distance of each field pixel from the field's centre; the same on every frame.
const std::array<double, kW * kH> &radii()
{
    static const std::array<double, kW *kH> table = [] {
        std::array<double, kW * kH> r{};
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x)
                r[y * kW + x] = std::hypot(x - 64.0, y - 36.0);
        }
        return r;
    }();
    return table;
}

// Four interfering sine fields on a 128 × 72 grid, coloured between the two colours and shaded by the same phase.
// Three of the four waves depend on x, y or x + y alone, so they are evaluated once per column, row or diagonal.
QImage plasmaField(const Args &a)
{
    QImage field(kW, kH, QImage::Format_RGB32);
    if (field.isNull())
        return field;
    const double k = a.density * 0.0012 + 0.04;
    std::array<double, kW> across;
    std::array<double, kH> down;
    std::array<double, kW + kH - 1> diagonal;
    for (int x = 0; x < kW; ++x)
        across[x] = std::sin(k * x + a.t);
    for (int y = 0; y < kH; ++y)
        down[y] = std::sin(1.4 * k * y + 1.3 * a.t);
    for (int s = 0; s < kW + kH - 1; ++s)
        diagonal[s] = std::sin(0.7 * k * s + 0.7 * a.t);
    const std::array<double, kW *kH> &r = radii();
    const int r1 = a.color.red(), g1 = a.color.green(), b1 = a.color.blue();
    const int r2 = a.color2.red(), g2 = a.color2.green(), b2 = a.color2.blue();
    for (int y = 0; y < kH; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(field.scanLine(y));
        for (int x = 0; x < kW; ++x) {
            const double v = across[x] + down[y] + diagonal[x + y] + std::sin(1.6 * k * r[y * kW + x] - 2 * a.t);
            const double phase = kPi * v;
            // mixColor, spelt out: the same clamp and the same truncated channels.
            double f = 0.5 + 0.5 * std::sin(phase / 2);
            f = f > 0 ? (f > 1 ? 1 : f) : 0;
            const int red = int(r1 + (r2 - r1) * f);
            const int green = int(g1 + (g2 - g1) * f);
            const int blue = int(b1 + (b2 - b1) * f);
            const double g = 0.55 + 0.45 * std::cos(phase);
            line[x] = qRgb(int(red * g), int(green * g), int(blue * g));
        }
    }
    return field;
}

} // namespace

void plasma(Sink &s, const Args &a)
{
    s.picture(plasmaField(a), QRectF(0, 0, a.w, a.h));
}

} // namespace effects::kit
