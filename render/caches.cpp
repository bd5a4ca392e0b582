#include "render/caches.h"

#include "model/limits.h"
#include "render/coverage.h"
#include "render/scaler.h"
#include "render/text/textshape.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace caches {

namespace {

constexpr qint64 kMB = 1024 * 1024;

// Stills: a few full-size ones at 1080p plus one at 2160p; more would only hold pictures no frame shows.
// Border masks: seven running borders take about 2 MB at 1080p, 8 MB at 4K. Zone masks: one byte per pixel a zone
// covers, a whole 4K frame among them. Text masks: the eight pixel places of a
// two-line ticker at 1080p (about 25 MB) besides the resting texts. Setups: the few text layers of one frame (the
// scene's, the overlay and the edited scene's), a ticker of ten million characters among them. The effect pictures
// are 880 pixels wide; the memory of one per drawing thread (up to 16) is kept for regions no taller than wide. The
// scratch follows the largest frame the engine renders. Scaler columns: each drawing thread's tables for a few dozen
// zones and the effects of a frame, about 170 kB for a placement 3840 pixels wide.
const QList<Budget> &budgetTable()
{
    static const QList<Budget> table = {
        {Kind::ScaledStills, "scaled stills", 160 * kMB, INT_MAX},
        {Kind::BorderMasks, "border masks", 32 * kMB, INT_MAX},
        {Kind::ZoneMasks, "zone masks", 48 * kMB, INT_MAX},
        {Kind::TextMasks, "text masks", 64 * kMB, INT_MAX},
        {Kind::TextSetups, "text setups", 96 * kMB, 8},
        {Kind::EffectPicture, "effect pictures", 880 * 880 * 4, 16},
        {Kind::GlowPicture, "neon glow picture", 4 * kMB, 1},
        {Kind::MaskScratch, "mask scratch", limits::kFrameMaxPixels * 4, 1},
        {Kind::SeenBeforeKeys, "seen-before keys", 256 * qint64(sizeof(size_t)), 256},
        {Kind::ScaleColumns, "scaler columns", 16 * kMB, 72},
    };
    return table;
}

// What one thread keeps for itself: the work pictures and the scratch image are written while they are drawn on.
struct Slot
{
    QImage effectPicture;
    QImage glowPicture;
    QImage scratch;
    bool scratchBusy = false;
    // The most recently used first.
    std::vector<std::pair<scaler::Placement, std::shared_ptr<const scaler::Columns>>> columns;
    std::atomic<qint64> columnBytes{0}; // read by bytesHeld on another thread

    qint64 bytes() const
    {
        return effectPicture.sizeInBytes() + glowPicture.sizeInBytes() + scratch.sizeInBytes() + columnBytes;
    }
    void clear()
    {
        effectPicture = QImage();
        glowPicture = QImage();
        if (!scratchBusy)
            scratch = QImage();
        columns.clear();
        columnBytes = 0;
    }
};

struct State
{
    std::atomic<bool> keeping{true};
    std::atomic<qint64> allocationLimit{-1};
    LruStore<QImage> stills{budget(Kind::ScaledStills).bytes};
    LruStore<MaskGroup> borders{budget(Kind::BorderMasks).bytes};
    LruStore<MaskGroup> zones{budget(Kind::ZoneMasks).bytes};
    LruStore<MaskGroup> texts{budget(Kind::TextMasks).bytes};
    LruStore<std::shared_ptr<const text::Setup>> setups{budget(Kind::TextSetups).bytes,
                                                        budget(Kind::TextSetups).entries};
    // Leased pictures come back here; the mutex guards only this list.
    std::mutex leaseMutex;
    std::vector<QImage> leased;
    std::mutex slotsMutex;
    std::vector<Slot *> threadSlots; // every living thread's
    std::mutex seenMutex;
    std::array<size_t, 256> seen{};
    size_t nextSeen = 0;
    std::atomic<int> settled{0};
};

State &state()
{
    // Never destroyed: render and toolkit threads may end after static destruction has begun, and their slots
    // unlist themselves from here.
    static State *s = new State;
    return *s;
}

// The calling thread's slot, listed while the thread lives so clearing and measuring reach it.
class SlotHolder
{
public:
    SlotHolder()
    {
        State &s = state();
        const std::lock_guard<std::mutex> lock(s.slotsMutex);
        s.threadSlots.push_back(&slot);
    }
    ~SlotHolder()
    {
        State &s = state();
        const std::lock_guard<std::mutex> lock(s.slotsMutex);
        s.threadSlots.erase(std::remove(s.threadSlots.begin(), s.threadSlots.end(), &slot), s.threadSlots.end());
    }
    Slot slot;
};

Slot &mySlot()
{
    thread_local SlotHolder holder;
    return holder.slot;
}

} // namespace

bool keeping()
{
    return state().keeping;
}

void clearAll()
{
    State &s = state();
    s.stills.clear();
    s.borders.clear();
    s.zones.clear();
    s.texts.clear();
    s.setups.clear();
    {
        const std::lock_guard<std::mutex> lock(s.leaseMutex);
        s.leased.clear();
    }
    {
        const std::lock_guard<std::mutex> lock(s.slotsMutex);
        for (Slot *slot : s.threadSlots)
            slot->clear();
    }
    const std::lock_guard<std::mutex> lock(s.seenMutex);
    s.seen.fill(0);
    s.nextSeen = 0;
}

qint64 bytesHeld()
{
    State &s = state();
    qint64 bytes =
        s.stills.bytesHeld() + s.borders.bytesHeld() + s.zones.bytesHeld() + s.texts.bytesHeld() + s.setups.bytesHeld();
    {
        const std::lock_guard<std::mutex> lock(s.leaseMutex);
        for (const QImage &image : s.leased)
            bytes += image.sizeInBytes();
    }
    const std::lock_guard<std::mutex> lock(s.slotsMutex);
    for (const Slot *slot : s.threadSlots)
        bytes += slot->bytes();
    return bytes;
}

Off::Off(bool active) : wasOn(state().keeping.load())
{
    if (active)
        state().keeping = false;
}

Off::~Off()
{
    state().keeping = wasOn;
}

Fresh::Fresh()
{
    clearAll();
}

Fresh::~Fresh()
{
    clearAll();
}

const QList<Budget> &budgets()
{
    return budgetTable();
}

const Budget &budget(Kind kind)
{
    return budgetTable().at(int(kind));
}

QImage newImage(const QSize &size, QImage::Format format)
{
    const qint64 limit = state().allocationLimit;
    if (limit >= 0 && qint64(size.width()) * size.height() * 4 > limit)
        return QImage();
    return QImage(size, format);
}

void setAllocationLimit(qint64 bytes)
{
    state().allocationLimit = bytes;
}

LruStore<QImage> &scaledStills()
{
    return state().stills;
}

LruStore<MaskGroup> &borderMasks()
{
    return state().borders;
}

LruStore<MaskGroup> &zoneMasks()
{
    return state().zones;
}

LruStore<MaskGroup> &textMasks()
{
    return state().texts;
}

LruStore<std::shared_ptr<const text::Setup>> &textSetups()
{
    return state().setups;
}

QImage &workImage(Kind which, const QSize &size, QImage::Format format, QImage *once)
{
    Slot &slot = mySlot();
    QImage *kept = which == Kind::GlowPicture ? &slot.glowPicture : &slot.effectPicture;
    QImage &image = qint64(size.width()) * size.height() * 4 <= budget(which).bytes ? *kept : *once;
    if (image.size() != size || image.format() != format || !image.isDetached()) {
        image = QImage(); // the old memory goes before the new is asked for
        image = newImage(size, format);
    }
    return image;
}

Lease::Lease(Kind which, const QSize &size, QImage::Format format) : kind(which)
{
    State &s = state();
    {
        const std::lock_guard<std::mutex> lock(s.leaseMutex);
        auto same = std::find_if(s.leased.begin(), s.leased.end(),
                                 [&](const QImage &image) { return image.size() == size && image.format() == format; });
        // Another size: its memory goes before the new is asked for.
        if (same == s.leased.end() && !s.leased.empty())
            same = s.leased.begin();
        if (same != s.leased.end()) {
            picture = std::move(*same);
            s.leased.erase(same);
        }
    }
    if (picture.size() != size || picture.format() != format || !picture.isDetached()) {
        picture = QImage();
        picture = newImage(size, format);
    }
}

Lease::~Lease()
{
    const Budget &b = budget(kind);
    if (picture.isNull() || picture.sizeInBytes() > b.bytes || !picture.isDetached())
        return;
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.leaseMutex);
    if (int(s.leased.size()) < b.entries)
        s.leased.push_back(std::move(picture));
}

Scratch::Scratch(const QSize &size)
{
    Slot &slot = mySlot();
    const bool fits = qint64(size.width()) * size.height() * 4 <= budget(Kind::MaskScratch).bytes;
    if (!slot.scratchBusy && fits) {
        if (slot.scratch.size() != size) {
            slot.scratch = QImage();
            slot.scratch = newImage(size, QImage::Format_ARGB32_Premultiplied);
            slot.scratch.fill(Qt::transparent);
        }
        picture = &slot.scratch;
        shared = true;
        slot.scratchBusy = true;
    } else {
        own = newImage(size, QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        picture = &own;
    }
}

Scratch::~Scratch()
{
    if (shared)
        mySlot().scratchBusy = false;
}

std::shared_ptr<const scaler::Columns> scaleColumns(const scaler::Placement &placement)
{
    Slot &slot = mySlot();
    auto &kept = slot.columns;
    const auto hit =
        std::find_if(kept.begin(), kept.end(), [&](const auto &entry) { return entry.first == placement; });
    if (hit != kept.end()) {
        std::rotate(kept.begin(), hit, hit + 1);
        return kept.front().second;
    }
    auto made = std::make_shared<const scaler::Columns>(scaler::makeColumns(placement));
    const Budget &b = budget(Kind::ScaleColumns);
    const qint64 size = made->bytes();
    if (size > b.bytes) // above the budget alone: for this call only
        return made;
    qint64 held = slot.columnBytes;
    while (!kept.empty() && (held + size > b.bytes || int(kept.size()) >= b.entries)) {
        held -= kept.back().second->bytes();
        kept.pop_back();
    }
    kept.insert(kept.begin(), {placement, made});
    slot.columnBytes = held + size;
    return made;
}

bool seenBefore(const QByteArray &key)
{
    if (!keeping())
        return false;
    State &s = state();
    // Any seed but none: Qt hashes unseeded bytes through a slower function, and a thousand-point outline's key is
    // tens of kilobytes, looked up for every border on every frame.
    const size_t h = qHash(key, size_t(0x9e3779b97f4a7c15ULL)) | 1;
    const std::lock_guard<std::mutex> lock(s.seenMutex);
    for (size_t seen : s.seen) {
        if (seen == h)
            return true;
    }
    s.seen[s.nextSeen++ % s.seen.size()] = h;
    return s.settled > 0;
}

Settled::Settled()
{
    ++state().settled;
}

Settled::~Settled()
{
    --state().settled;
}

} // namespace caches
