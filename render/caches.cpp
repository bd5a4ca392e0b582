#include "render/caches.h"

#include "model/limits.h"
#include "render/coverage.h"
#include "render/text/textshape.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace caches {

namespace {

constexpr qint64 kMB = 1024 * 1024;

// Stills: a few full-size ones at 1080p plus one at 2160p; more would only hold pictures no frame shows.
// Border masks: seven running borders take about 2 MB at 1080p, 8 MB at 4K. Text masks: every pixel fraction of a
// two-line ticker at 1080p (about 25 MB) besides the resting texts. Setups: the few text layers of one frame (the
// scene's, the overlay and the edited scene's), a ticker of ten million characters among them. The effect pictures
// are 880 pixels wide; the memory of one per drawing thread (up to 16) is kept for regions no taller than wide. The
// scratch follows the largest frame the engine renders.
const QList<Budget> &budgetTable()
{
    static const QList<Budget> table = {
        {Kind::ScaledStills, "scaled stills", 160 * kMB, INT_MAX},
        {Kind::BorderMasks, "border masks", 32 * kMB, INT_MAX},
        {Kind::TextMasks, "text masks", 64 * kMB, INT_MAX},
        {Kind::TextSetups, "text setups", 96 * kMB, 8},
        {Kind::EffectPicture, "effect pictures", 880 * 880 * 4, 16},
        {Kind::GlowPicture, "neon glow picture", 4 * kMB, 1},
        {Kind::MaskScratch, "mask scratch", limits::kFrameMaxPixels * 4, 1},
        {Kind::SeenBeforeKeys, "seen-before keys", 256 * qint64(sizeof(size_t)), 256},
    };
    return table;
}

struct State
{
    bool enabled = true;
    qint64 allocationLimit = -1;
    LruStore<QImage> stills{budget(Kind::ScaledStills).bytes};
    LruStore<MaskGroup> borders{budget(Kind::BorderMasks).bytes};
    LruStore<MaskGroup> texts{budget(Kind::TextMasks).bytes};
    LruStore<std::shared_ptr<const text::Setup>> setups{budget(Kind::TextSetups).bytes,
                                                        budget(Kind::TextSetups).entries};
    QImage effectPicture;
    QImage glowPicture;
    // Leased pictures come back here; the mutex guards only this list, the one part of the state drawing threads
    // share.
    std::mutex leaseMutex;
    std::vector<QImage> leased;
    QImage scratch;
    bool scratchBusy = false;
    std::array<size_t, 256> seen{};
    size_t nextSeen = 0;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

bool enabled()
{
    return state().enabled;
}

void clearAll()
{
    State &s = state();
    s.stills.clear();
    s.borders.clear();
    s.texts.clear();
    s.setups.clear();
    s.effectPicture = QImage();
    s.glowPicture = QImage();
    {
        const std::lock_guard<std::mutex> lock(s.leaseMutex);
        s.leased.clear();
    }
    if (!s.scratchBusy)
        s.scratch = QImage();
    s.seen.fill(0);
    s.nextSeen = 0;
}

qint64 bytesHeld()
{
    State &s = state();
    qint64 leased = 0;
    {
        const std::lock_guard<std::mutex> lock(s.leaseMutex);
        for (const QImage &image : s.leased)
            leased += image.sizeInBytes();
    }
    return s.stills.bytesHeld() + s.borders.bytesHeld() + s.texts.bytesHeld() + s.setups.bytesHeld() +
           s.effectPicture.sizeInBytes() + s.glowPicture.sizeInBytes() + s.scratch.sizeInBytes() + leased;
}

Off::Off(bool active) : wasOn(state().enabled)
{
    if (active)
        state().enabled = false;
}

Off::~Off()
{
    state().enabled = wasOn;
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
    State &s = state();
    QImage *kept = which == Kind::GlowPicture ? &s.glowPicture : &s.effectPicture;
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
    State &s = state();
    const bool fits = qint64(size.width()) * size.height() * 4 <= budget(Kind::MaskScratch).bytes;
    if (!s.scratchBusy && fits) {
        if (s.scratch.size() != size) {
            s.scratch = QImage();
            s.scratch = newImage(size, QImage::Format_ARGB32_Premultiplied);
            s.scratch.fill(Qt::transparent);
        }
        picture = &s.scratch;
        shared = true;
        s.scratchBusy = true;
    } else {
        own = newImage(size, QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        picture = &own;
    }
}

Scratch::~Scratch()
{
    if (shared)
        state().scratchBusy = false;
}

bool seenBefore(const QByteArray &key)
{
    State &s = state();
    const size_t h = qHash(key) | 1;
    for (size_t seen : s.seen) {
        if (seen == h)
            return true;
    }
    s.seen[s.nextSeen++ % s.seen.size()] = h;
    return false;
}

} // namespace caches
