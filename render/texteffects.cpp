/*
 * Keeps one shared list of text effects, built on the first call and never changed after, from
 * which the menu choices, the lookup by identifier and the flag tests of the drawing code are all
 * answered, so a pointer or reference to a row stays good while the program runs.
 */
#include "render/texteffects.h"

namespace textfx {

using text::Fx;

const QList<TextEffectInfo> &table()
{
    // Menu order; rows in the order of Fx.
    static const QList<TextEffectInfo> rows = {
        // fx, id, label, scrolls, oneLine, moves, reshapes
        {Fx::None, "none", "Đứng yên", false, false, false, false},
        {Fx::Left, "left", "Chạy sang trái", true, true, true, false},
        {Fx::Right, "right", "Chạy sang phải", true, true, true, false},
        {Fx::Up, "up", "Cuộn lên", true, false, true, false},
        {Fx::Down, "down", "Cuộn xuống", true, false, true, false},
        {Fx::Type, "type", "Đánh máy", false, false, false, false},
        {Fx::Fade, "fade", "Mờ hiện", false, false, false, false},
        {Fx::Pulse, "pulse", "Phóng to theo nhịp", false, false, false, true},
        {Fx::Bounce, "bounce", "Nảy", false, false, true, false},
        {Fx::Wave, "wave", "Lượn sóng", false, false, false, true},
        {Fx::Blink, "blink", "Nhấp nháy", false, false, false, false},
        {Fx::Rainbow, "rainbow", "7 màu", false, false, false, false},
        {Fx::Neon, "neon", "Neon phát sáng", false, false, false, false},
    };
    return rows;
}

const TextEffectInfo *find(const QString &id)
{
    return tables::find(table(), id);
}

const TextEffectInfo &info(Fx fx)
{
    // The enum value serves as the row index: Fx::Up is 3 and reads the fourth row. A row moved or
    // inserted out of step would hand an effect another one's flags.
    return table().at(int(fx));
}

QList<QPair<QString, QString>> choices()
{
    return tables::choices(table());
}

} // namespace textfx
