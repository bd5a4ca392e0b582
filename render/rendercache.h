#pragma once

#include <QImage>
#include <QSize>

// Pictures kept between frames where drawing them again would give the very same pixels. Every entry is keyed by
// all of its inputs (QImage::cacheKey changes with any change of an image), so nothing goes stale. GUI thread only.
namespace rendercache {

// On by default. Off makes every drawing take the plain path: tests and benchmarks compare the two.
void setEnabled(bool on);
bool enabled();
// Drops every kept picture.
void clear();

// source drawn into a size.width() × size.height() image (smooth when smooth), as a painter would draw it stretched
// into an integer-aligned rectangle of that size. Kept for later calls; the least recently used pictures are dropped
// beyond a fixed memory budget. Null when caching is off or the picture would not fit in the budget.
QImage scaledImage(const QImage &source, const QSize &size, bool smooth);

// Bytes held now, and the budget they stay within.
qint64 bytesHeld();
qint64 budgetBytes();

} // namespace rendercache
