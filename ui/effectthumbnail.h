#pragma once

#include "render/effects.h"

#include <QPixmap>

// The effects tab's 112 × 63 picture of entry: drawn once, a still a little way into its motion.
QPixmap effectThumbnail(const effects::EffectInfo &entry);
