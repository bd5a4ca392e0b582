#include "media/thumbnails.h"

#include "media/stillcheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

namespace {

// Enough for a library of several thousand files (28 KB each); beyond it the oldest knowledge is simply dropped.
constexpr int kMaxKnown = 4096;
// GUI time spent taking decoded thumbnails in one go.
constexpr int kSliceMs = 4;

} // namespace

namespace thumbnails {

QImage image(const QString &path, const QSize &size)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(QColor::fromRgba(kBackground));
    // Opening a FIFO or a device would block the reader for good.
    if (!QFileInfo(path).isFile() || stillcheck::damagedPng(path))
        return canvas;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage picture = reader.read();
    if (picture.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.drawImage((size.width() - picture.width()) / 2, (size.height() - picture.height()) / 2, picture);
    return canvas;
}

} // namespace thumbnails

ThumbnailLoader::ThumbnailLoader(QObject *parent) : QObject(parent)
{
    // One thread: the frame clock and its render keep the other cores.
    workers.setMaxThreadCount(1);
    // Below the GUI thread, so a core shared with it still serves the frame clock first.
    workers.setThreadPriority(QThread::LowestPriority);
}

ThumbnailLoader::~ThumbnailLoader()
{
    workers.clear();
    workers.waitForDone();
}

QImage ThumbnailLoader::thumbnail(const QString &path)
{
    const QFileInfo info(path);
    Entry stamp;
    stamp.modified = info.lastModified();
    stamp.bytes = info.exists() ? info.size() : -1;
    const auto found = known.constFind(path);
    if (found != known.cend() && found->modified == stamp.modified && found->bytes == stamp.bytes)
        return found->image;
    const auto running = queued.constFind(path);
    if (running != queued.cend() && running->modified == stamp.modified && running->bytes == stamp.bytes)
        return QImage();
    queued.insert(path, stamp);
    workers.start([this, path, stamp] {
        Entry finished = stamp;
        finished.image = thumbnails::image(path);
        const QMutexLocker lock(&doneLock);
        done.append({path, finished});
        if (!drainPosted) {
            drainPosted = true;
            // Run on the GUI thread; dropped by Qt if the loader is gone by then.
            QMetaObject::invokeMethod(this, &ThumbnailLoader::drain, Qt::QueuedConnection);
        }
    });
    return QImage();
}

void ThumbnailLoader::drain()
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        QPair<QString, Entry> next;
        {
            const QMutexLocker lock(&doneLock);
            if (done.isEmpty()) {
                drainPosted = false;
                return;
            }
            if (slice.elapsed() >= kSliceMs) {
                // The rest after the timers due meanwhile (the frame clock among them).
                QTimer::singleShot(0, this, &ThumbnailLoader::drain);
                return;
            }
            next = done.takeFirst();
        }
        store(next.first, next.second);
    }
}

void ThumbnailLoader::store(const QString &path, const Entry &entry)
{
    const auto waiting = queued.constFind(path);
    // A newer decode of a changed file is on its way: this one is stale.
    if (waiting == queued.cend() || waiting->modified != entry.modified || waiting->bytes != entry.bytes)
        return;
    queued.erase(waiting);
    if (known.size() >= kMaxKnown)
        known.clear();
    known.insert(path, entry);
    emit ready(path);
}

void ThumbnailLoader::finish()
{
    workers.waitForDone();
    {
        const QMutexLocker lock(&doneLock);
        drainPosted = false;
    }
    for (;;) {
        QPair<QString, Entry> next;
        {
            const QMutexLocker lock(&doneLock);
            if (done.isEmpty())
                break;
            next = done.takeFirst();
        }
        store(next.first, next.second);
    }
}
