#include "render/effects/effectkit.h"

#include <QFont>

namespace effects::kit {

namespace {

const char kGlyphs[] = "0123456789ABCDEFGHKLMNPRSTUVXYZ#$%&*+=<>";
constexpr int kGlyphCount = 40;
constexpr int kTrail = 14;

} // namespace

// Columns of glyphs falling on black: a bright head and a trail of fading glyphs that flip about six times per
// unit of time, each cell at its own moment.
void rain(QPainter &p, const Args &a)
{
    p.fillRect(QRectF(0, 0, a.w, a.h), Qt::black);
    const int columns = a.density / 2 + 12;
    if (columns <= 0)
        return;
    const double cell = a.w / columns;
    // Rows past a billion are never on any screen; the bound keeps the head arithmetic in range.
    const int rows = int(std::min(std::trunc(a.h / cell), 1e9));

    QFont font(QStringLiteral("Consolas"));
    font.setPixelSize(std::max(int(std::min(0.85 * cell, 1e6)), 4));
    font.setWeight(QFont::Bold);
    p.setFont(font);

    for (int q = 0; q < columns; ++q) {
        const double headPhase = frac((rnd(q, 2) * 0.22 + 0.12) * a.t + rnd(q, 1));
        const int head = int(headPhase * (rows + 17.0));
        for (int m = 0; m < kTrail; ++m) {
            const int row = head - m;
            if (row < 0 || row > rows + 1)
                continue;
            const int change = truncWrapped(hash01(q, row) * 6 + 6 * a.t);
            const int glyph = int(hash01(addWrapped(mulWrapped(97, q), row), change) * kGlyphCount) % kGlyphCount;
            p.setPen(m == 0 ? a.color2 : withAlpha(a.color, 1 - double(m) / kTrail));
            p.drawText(QRectF(q * cell, row * cell, cell, cell), Qt::AlignCenter, QString(QLatin1Char(kGlyphs[glyph])));
        }
    }
}

} // namespace effects::kit
