#include "render/effects/effectkit.h"

namespace effects::kit {

// A simulated spectrum: bars rising and falling, each with a white peak mark just above it.
void bars(Sink &s, const Args &a)
{
    const int count = a.density / 3 + 10;
    const double pitch = a.w / count;
    for (int i = 0; i < count; ++i) {
        const double level =
            0.12 + 0.88 * std::abs(std::sin((rnd(i, 1) * 3 + 2.1) * a.t + 0.7 * i) * std::sin(0.31 * i + 1.3 * a.t));
        const double x = i * pitch + 0.12 * pitch;
        const double top = (1 - 0.92 * level) * a.h;
        s.gradientRect(QRectF(x, top, 0.76 * pitch, 0.92 * level * a.h), a.color2, 0, a.color, a.h);
        s.fillRect(QRectF(x, top - 0.025 * a.h, 0.76 * pitch, 0.01 * a.h), Qt::white);
    }
}

} // namespace effects::kit
