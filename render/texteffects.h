#pragma once

#include "render/tables.h"

#include <QList>
#include <QPair>
#include <QString>

namespace text {

// What a text layer does with time. Identifiers not in the table behave as None.
enum class Fx { None, Left, Right, Up, Down, Type, Fade, Pulse, Bounce, Wave, Blink, Rainbow, Neon };

} // namespace text

namespace textfx {

struct TextEffectInfo
{
    text::Fx fx;
    const char *id;
    const char *label;
    bool scrolls;  // runs through the layer's rectangle and is cut at its edges
    bool oneLine;  // the lines are joined into one before shaping
    bool moves;    // the whole text changes place with time (its glyphs keep their shape)
    bool reshapes; // the glyphs are scaled or bent anew on every frame
};

// The thirteen text effects in menu order; the same list on every call.
const QList<TextEffectInfo> &table();
// The effect whose id equals id exactly, or null.
const TextEffectInfo *find(const QString &id);
// The row of fx.
const TextEffectInfo &info(text::Fx fx);
// (identifier, Vietnamese source label) pairs in menu order.
QList<QPair<QString, QString>> choices();

} // namespace textfx
