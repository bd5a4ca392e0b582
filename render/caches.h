#pragma once

// Everything the render path keeps from one frame to the next, in one place: pictures and masks that drawing again
// would give pixel for pixel, and the memory of work pictures laid anew on every frame. Every kept entry is keyed by
// all of its inputs, so nothing goes stale; the budgets below bound what is held.
//
// The render threads of one tick (render/workers.h) use the stores, work pictures and scratch images at the same
// time: stores lock and hand out copies (implicitly shared), work pictures and scratch images are per thread, and
// leases (the effects' work pictures) come from a shared pool under a lock.
// Switching, clearing, budgets and allocation limits are set between frames, on the thread that renders.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>

#include <climits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace coverage {
struct Mask;
}
namespace text {
struct Setup;
}
namespace scaler {
struct Columns;
struct Placement;
} // namespace scaler

namespace caches {

// ---- Switching, clearing, measuring

// True unless an Off guard lives: then the stores keep nothing and hand out nothing, and nothing counts as seen
// before. Which drawing is taken is another setting (drawing::mode, render/drawingmode.h).
bool keeping();
// Drops everything kept: stores, work pictures and the seen-before keys.
void clearAll();
// Bytes held now by all of it.
qint64 bytesHeld();

// Nothing kept is used or added for the guard's lifetime when active, and what is kept stays for after. Guards
// nest.
class Off
{
public:
    explicit Off(bool active = true);
    ~Off();
    Off(const Off &) = delete;
    Off &operator=(const Off &) = delete;

private:
    bool wasOn;
};

// Nothing kept at the start and at the end of the guard's lifetime, so what a test or benchmark measures does not
// depend on what ran before it.
class Fresh
{
public:
    Fresh();
    ~Fresh();
    Fresh(const Fresh &) = delete;
    Fresh &operator=(const Fresh &) = delete;
};

// ---- Budgets

enum class Kind {
    ScaledStills,   // stills scaled to the size they are drawn at
    BorderMasks,    // coverage masks of zone borders
    ZoneMasks,      // coverage masks of the zones' outlines, through which the program is mapped
    TextMasks,      // coverage masks of text glyphs, outlines and glows
    TextSetups,     // fonts, lines and glyph paths of text layers
    EffectPicture,  // memory of the small pictures wide effects are drawn on, one per drawing thread
    GlowPicture,    // memory of the neon glow picture
    MaskScratch,    // memory of the device-sized image clipped masks are rasterised on
    SeenBeforeKeys, // hashes of recently drawn shapes
    ScaleColumns,   // the bilinear scaler's column tables, kept by each drawing thread
};

struct Budget
{
    Kind kind;
    const char *name;
    qint64 bytes; // most bytes held (for a work picture: the largest one whose memory is kept)
    int entries;  // most entries held
};

// One row per kind, in the order of Kind.
const QList<Budget> &budgets();
const Budget &budget(Kind kind);

// ---- Allocation

// A new image, or a null one when it cannot be had. Pictures above the allocation limit (none by default) fail as
// an allocation fails when memory runs out; tests lower it to take that path.
QImage newImage(const QSize &size, QImage::Format format);
void setAllocationLimit(qint64 bytes);

// ---- Stores

// Values under byte-string keys, least recently used dropped first beyond a byte budget and an entry count. Safe to
// use from several threads at once: every call locks, and values are handed out as copies (cheap for Qt's implicitly
// shared types and shared pointers), so a value another thread drops meanwhile stays valid for its holder.
template <typename Value> class LruStore
{
public:
    explicit LruStore(qint64 budgetBytes, int maxEntries = INT_MAX) : budgetBytes(budgetBytes), maxEntries(maxEntries)
    {
    }

    // The value under key (now the most recently used), or nothing.
    std::optional<Value> find(const QByteArray &key)
    {
        if (!keeping())
            return std::nullopt;
        const std::lock_guard<std::mutex> lock(mutex);
        const auto it = index.constFind(key);
        if (it == index.constEnd())
            return std::nullopt;
        entries.splice(entries.begin(), entries, it.value());
        return entries.front().value;
    }

    // Keeps value, which takes bytes, under key and returns it; a value larger than half the budget is not kept and
    // nothing is returned.
    std::optional<Value> insert(const QByteArray &key, Value value, qint64 bytes)
    {
        if (!keeping())
            return std::nullopt;
        const std::lock_guard<std::mutex> lock(mutex);
        if (bytes > budgetBytes / 2 || maxEntries < 1)
            return std::nullopt;
        const auto old = index.constFind(key);
        if (old != index.constEnd()) {
            held -= old.value()->bytes;
            entries.erase(old.value());
            index.remove(key);
        }
        while (!entries.empty() && (held + bytes > budgetBytes || int(entries.size()) >= maxEntries)) {
            held -= entries.back().bytes;
            index.remove(entries.back().key);
            entries.pop_back();
        }
        entries.push_front({key, std::move(value), bytes});
        index.insert(key, entries.begin());
        held += bytes;
        return entries.front().value;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        entries.clear();
        index.clear();
        held = 0;
    }
    qint64 bytesHeld() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return held;
    }
    qint64 budget() const { return budgetBytes; }
    int size() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return int(entries.size());
    }

private:
    struct Entry
    {
        QByteArray key;
        Value value;
        qint64 bytes;
    };
    mutable std::mutex mutex;
    qint64 budgetBytes;
    int maxEntries;
    qint64 held = 0;
    std::list<Entry> entries; // most recently used first
    QHash<QByteArray, typename std::list<Entry>::iterator> index;
};

using MaskGroup = QList<coverage::Mask>;

LruStore<QImage> &scaledStills();
LruStore<MaskGroup> &borderMasks();
LruStore<MaskGroup> &zoneMasks();
LruStore<MaskGroup> &textMasks();
LruStore<std::shared_ptr<const text::Setup>> &textSetups();

// ---- Work pictures

// An image of size and format for picture which (contents undefined): its memory is kept for the calling thread's
// next call while it stays within the kind's budget; a larger one is made in *once for this call only. Null when it
// cannot be had.
QImage &workImage(Kind which, const QSize &size, QImage::Format format, QImage *once);

// A work picture of kind which for one drawing (contents undefined), safe to take from several threads at once: the
// memory of a few of them (the kind's entries, one per drawing thread) is kept for later leases while each stays within
// the kind's budget; larger ones belong to the lease alone. Null image when it cannot be had.
class Lease
{
public:
    Lease(Kind which, const QSize &size, QImage::Format format);
    ~Lease();
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;

    QImage &image() { return picture; }

private:
    Kind kind;
    QImage picture;
};

// The transparent device-sized image that clipped masks are rasterised on. One holder at a time on each thread shares
// that thread's kept one and must leave it transparent; a second holder at the same time gets its own.
class Scratch
{
public:
    explicit Scratch(const QSize &size);
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    // Null image when it could not be had.
    QImage &image() { return *picture; }

private:
    QImage *picture;
    QImage own;
    bool shared = false;
};

// The scaler's columns of placement (render/scaler.h), made on this thread's first ask and kept by the thread, the
// most recently used first, within the kind's entries and bytes (per thread). Kept whether or not caching is on: they
// are the same numbers made again.
std::shared_ptr<const scaler::Columns> scaleColumns(const scaler::Placement &placement);

// True when key was passed here on an earlier call (among the last few hundred keys), and notes it. Masks cost about
// twice a direct drawing to make, so a shape is only worth them once it has stayed the same from one frame to the
// next; a zone being dragged or a text being typed keeps drawing directly. Hashes only: a collision merely makes
// masks one frame early. True for every key while a Settled guard lives; false, noting nothing, while the caches keep
// nothing.
bool seenBefore(const QByteArray &key);

// Every shape drawn during the guard's lifetime counts as settled: its masks are made on first sight. For readying a
// scene that is about to be shown, whose shapes will stay as they are.
class Settled
{
public:
    Settled();
    ~Settled();
    Settled(const Settled &) = delete;
    Settled &operator=(const Settled &) = delete;
};

} // namespace caches
