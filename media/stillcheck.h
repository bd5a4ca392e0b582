#pragma once

// Checks a picture file can be decoded whole before the toolkit's decoder is given it. The PNG decoder library
// prints its own line on standard error for a file cut short or damaged, besides failing; such a file is refused
// here instead, and the caller says in one line of its own which layer's file could not be read.

#include <QString>

namespace stillcheck {

// True when path holds a PNG (by its signature) whose chunks are cut short, end before the image's end, run past
// their bound or fail their checksum where the decoder would stop on it. Any other file: false.
bool damagedPng(const QString &path);

} // namespace stillcheck
