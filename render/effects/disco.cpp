#include "render/effects/effectkit.h"

namespace effects::kit {

// A floor of square tiles whose colours change on every beat, two beats per unit of time.
void disco(QPainter &p, const Args &a)
{
    const int columns = a.density / 8 + 4;
    if (columns <= 0)
        return;
    const double cell = a.w / columns;
    // The gap of two pixels on each side eats tiles of four pixels or less.
    if (!(cell > 4))
        return;
    const int rows = int(std::min(std::ceil(a.h / cell), 1e9));
    const int beat = floorWrapped(2 * a.t);

    // Only the tiles that can reach the device are visited, so a region far taller than the screen stays cheap.
    const QRectF visible = visibleArea(p, a);
    const int r0 = std::max(0, int(std::floor(visible.top() / cell)));
    const int r1 = std::min(rows, int(std::min(std::ceil(visible.bottom() / cell), 1e9)));
    const int q0 = std::max(0, int(std::floor(visible.left() / cell)));
    const int q1 = std::min(columns, int(std::min(std::ceil(visible.right() / cell), 1e9)));

    for (int r = r0; r < r1; ++r) {
        for (int q = q0; q < q1; ++q) {
            const int index = addWrapped(mulWrapped(r, columns), q);
            const double v = hash01(index, beat);
            QColor color;
            if (v < 0.4)
                color = a.color;
            else if (v < 0.8)
                color = a.color2;
            else
                color = QColor::fromHsvF(float(hash01(addWrapped(q, beat), r)), 0.9f, 1.0f, 1.0f);
            if (hash01(index, addWrapped(beat, 7)) < 0.3)
                color = color.darker(450);
            p.fillRect(QRectF(q * cell + 2, r * cell + 2, cell - 4, cell - 4), color);
        }
    }
}

} // namespace effects::kit
