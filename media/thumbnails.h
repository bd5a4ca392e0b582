#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

namespace thumbnails {

// Library thumbnails are this size.
inline constexpr QSize kSize{112, 63};
// Background of a thumbnail: what an unreadable file shows.
inline constexpr unsigned kBackground = 0xff26262b;

// size filled with the background and the picture of the image file at path drawn centred on it, decoded directly at
// the size that fits (aspect kept) when the file tells its size; a file that does not is decoded whole and cropped.
// Only regular files are opened. Safe on any thread.
QImage image(const QString &path, const QSize &size = kSize);

} // namespace thumbnails

// Library thumbnails of image files, decoded on a background thread and kept between library rebuilds while the
// file's size and modification time stay the same. Lives on the GUI thread.
class ThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailLoader(QObject *parent = nullptr);
    ~ThumbnailLoader() override;

    // The thumbnail of path when it is known and current; otherwise a null image and a decode is queued (once),
    // announced by ready().
    QImage thumbnail(const QString &path);
    // Decodes queued or running.
    int pending() const { return int(queued.size()); }
    // Drops every kept thumbnail, so the next requests decode again (benchmarks of a cold library).
    void forget() { known.clear(); }
    // Blocks until nothing is queued and delivers what was decoded (tests and benchmarks).
    void finish();

signals:
    void ready(const QString &path);

private:
    struct Entry
    {
        QDateTime modified;
        qint64 bytes = -1;
        QImage image; // null for a file that could not be read
    };
    void store(const QString &path, const Entry &entry);
    // Takes finished decodes for a few milliseconds at a time, so a burst of them never holds the GUI thread.
    void drain();

    QMutex doneLock;
    QList<QPair<QString, Entry>> done; // finished by the worker, not yet taken; guarded by doneLock
    bool drainPosted = false;          // guarded by doneLock

    QThreadPool workers;
    QHash<QString, Entry> known;
    QHash<QString, Entry> queued; // stamp the decode was started for
};
