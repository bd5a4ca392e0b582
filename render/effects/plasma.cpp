#include "render/effects/effectkit.h"

#include <QImage>

namespace effects::kit {

// Four interfering sine fields on a 128 × 72 grid, coloured between the two colours and shaded by the same phase.
void plasma(QPainter &p, const Args &a)
{
    QImage field(128, 72, QImage::Format_RGB32);
    if (field.isNull())
        return;
    const double k = a.density * 0.0012 + 0.04;
    for (int y = 0; y < 72; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(field.scanLine(y));
        for (int x = 0; x < 128; ++x) {
            const double v = std::sin(k * x + a.t) + std::sin(1.4 * k * y + 1.3 * a.t) +
                             std::sin(0.7 * k * (x + y) + 0.7 * a.t) +
                             std::sin(1.6 * k * std::hypot(x - 64.0, y - 36.0) - 2 * a.t);
            const double phase = kPi * v;
            const QColor base = mixColor(a.color, a.color2, 0.5 + 0.5 * std::sin(phase / 2));
            const double g = 0.55 + 0.45 * std::cos(phase);
            line[x] = qRgb(int(base.red() * g), int(base.green() * g), int(base.blue() * g));
        }
    }
    drawField(p, field, a);
}

} // namespace effects::kit
