#include "render/borderstyles/borderkit.h"

namespace borders::kit {

// Styles made of round bulbs spaced along the outline.

// Neighbours swap colorA and colorB four times per unit of time.
void bulbs(Canvas &c, const Args &a)
{
    const quint32 k = quint32(floorWrapped(4 * a.t));
    c.bulbs([&a, k](int i) -> std::optional<QColor> { return (quint32(i) + k) % 2 == 1 ? a.a : a.b; });
}

// Three lit bulbs in every eight, advancing one bulb 14 times per unit of time.
void chase(Canvas &c, const Args &a)
{
    const quint32 k = quint32(floorWrapped(14 * a.t));
    const QColor dark = a.a.darker(600);
    c.bulbs([&a, k, dark](int i) -> std::optional<QColor> { return ((quint32(i) - k) & 7u) <= 2 ? a.a : dark; });
}

// A dim band with about 18 % of the points twinkling in colorB, re-chosen 8 times per unit of time.
void sparkle(Canvas &c, const Args &a)
{
    c.stroke(a.a.darker(220), 2 * a.w);
    const int k = floorWrapped(8 * a.t);
    c.bulbs([&a, k](int i) -> std::optional<QColor> {
        if (hash01(i, k) > 0.82)
            return a.b;
        return std::nullopt;
    });
}

} // namespace borders::kit
