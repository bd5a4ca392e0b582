/*
 * Keeps scaled copies of images in one process-wide list ordered by last use, so that a repeated
 * request returns the stored copy instead of painting again. A request scans the list and moves a
 * hit to the front; on a miss it paints a new picture, drops entries from the back until there is
 * room and puts the new one in front. The list and its byte count have no lock and must change
 * together.
 */
#include "render/rendercache.h"

#include <QList>
#include <QPainter>

namespace rendercache {

namespace {

// Room for a few full-size stills at 1080p plus one at 2160p; more would only hold pictures no frame shows.
constexpr qint64 kBudgetBytes = 160LL * 1024 * 1024;

struct Entry
{
    qint64 sourceKey;
    QSize size;
    bool smooth;
    QImage image;
};

struct State
{
    bool enabled = true;
    QList<Entry> entries; // most recently used first
    qint64 bytes = 0;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void setEnabled(bool on)
{
    state().enabled = on;
    // The kept pictures are freed at once, so switching back on starts from an empty list.
    if (!on)
        clear();
}

bool enabled()
{
    return state().enabled;
}

void clear()
{
    state().entries.clear();
    state().bytes = 0;
}

qint64 bytesHeld()
{
    return state().bytes;
}

qint64 budgetBytes()
{
    return kBudgetBytes;
}

QImage scaledImage(const QImage &source, const QSize &size, bool smooth)
{
    State &s = state();
    if (!s.enabled || source.isNull() || size.isEmpty())
        return QImage();
    const qint64 key = source.cacheKey();
    for (int i = 0; i < s.entries.size(); ++i) {
        const Entry &e = s.entries.at(i);
        if (e.sourceKey == key && e.size == size && e.smooth == smooth) {
            if (i > 0)
                s.entries.move(i, 0);
            // After the move e may refer to another entry, so the hit is read from the front.
            return s.entries.first().image;
        }
    }
    const QImage::Format format = source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_RGB32;
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    // One picture may take at most half of the budget, 83,886,080 bytes: 3840 × 2160 needs
    // 33,177,600 and passes, 6000 × 4000 needs 96,000,000 and gives a null image.
    if (bytes > kBudgetBytes / 2)
        return QImage();
    QImage image(size, format);
    if (image.isNull())
        return QImage();
    // A new QImage starts with undefined pixels.
    if (source.hasAlphaChannel())
        image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        if (source.hasAlphaChannel())
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, size.width(), size.height()), source);
    }
    // Both formats take 4 bytes a pixel without row padding, so bytes equals sizeInBytes() and the
    // count is back at 0 when the list is empty.
    while (!s.entries.isEmpty() && s.bytes + bytes > kBudgetBytes) {
        s.bytes -= s.entries.last().image.sizeInBytes();
        s.entries.removeLast();
    }
    s.entries.prepend({key, size, smooth, image});
    s.bytes += image.sizeInBytes();
    return image;
}

} // namespace rendercache
