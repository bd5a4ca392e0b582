#include "model/playlist.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Whether the scenes counted in left can still follow last without any scene following itself: with n places
// starting at last, last may fill every other place from the first, any other scene every other place from the
// second.
bool canFollow(const QHash<QString, int> &left, const QString &last)
{
    int n = 1;
    for (int c : left)
        n += c;
    for (auto it = left.begin(); it != left.end(); ++it) {
        const int count = it.value() + (it.key() == last ? 1 : 0);
        if (count > (it.key() == last ? (n + 1) / 2 : n / 2))
            return false;
    }
    return true;
}

} // namespace

QList<int> playlistOrder(const Playlist &playlist, const QList<bool> &playable, quint32 seed, int cycle,
                         const QString &previousScene)
{
    QList<int> remaining;
    for (int i = 0; i < playlist.entries.size(); ++i) {
        if (i < playable.size() && playable.at(i))
            remaining.append(i);
    }
    if (!playlist.shuffle)
        return remaining;

    const std::array<quint32, 2> seeds = {seed, quint32(cycle)};
    QRandomGenerator rng(seeds.data(), qsizetype(seeds.size()));
    QHash<QString, int> left;
    for (int i : remaining)
        ++left[playlist.entries.at(i).scene];

    QList<int> order;
    QString last = previousScene;
    while (!remaining.isEmpty()) {
        // Random among the entries that keep a back-to-back-free rest possible; when the entries leave no such
        // choice, among those that at least differ from the last scene, else among all.
        QList<int> fit, differ;
        for (int k = 0; k < remaining.size(); ++k) {
            const QString &scene = playlist.entries.at(remaining.at(k)).scene;
            if (!last.isEmpty() && scene == last)
                continue;
            differ.append(k);
            QHash<QString, int> after = left;
            if (--after[scene] == 0)
                after.remove(scene);
            if (canFollow(after, scene))
                fit.append(k);
        }
        const QList<int> &pool = !fit.isEmpty() ? fit : differ;
        int k = 0;
        if (!pool.isEmpty())
            k = pool.at(int(rng.bounded(quint32(pool.size()))));
        else
            k = int(rng.bounded(quint32(remaining.size())));
        const int chosen = remaining.takeAt(k);
        last = playlist.entries.at(chosen).scene;
        if (--left[last] == 0)
            left.remove(last);
        order.append(chosen);
    }
    return order;
}

PlaylistCursor::PlaylistCursor(const Playlist &playlist, const QList<bool> &playable, quint32 seed)
    : list(playlist), usable(playable)
{
    for (int i = 0; i < list.entries.size(); ++i)
        playableCount += i < usable.size() && usable.at(i) ? 1 : 0;
    pos.seed = seed;
}

qint64 PlaylistCursor::durationMs(int entryIndex) const
{
    return std::max<qint64>(1, std::llround(list.entries.at(entryIndex).seconds * 1000.0));
}

void PlaylistCursor::beginCycle(int cycle, const QString &previousScene)
{
    pos.cycle = cycle;
    pos.order = playlistOrder(list, usable, pos.seed, cycle, previousScene);
    pos.step = 0;
}

void PlaylistCursor::startNext(qint64 atMs)
{
    if (playableCount == 0 || done)
        return;
    if (pos.step < 0 || pos.order.isEmpty()) {
        beginCycle(0, QString());
    } else if (pos.step + 1 < pos.order.size()) {
        ++pos.step;
    } else if (list.loop) {
        beginCycle(pos.cycle + 1, list.entries.at(pos.order.last()).scene);
    } else {
        done = true;
        return;
    }
    pos.entryStartMs = atMs;
    pos.scene = list.entries.at(pos.order.at(pos.step)).scene;
    done = !list.loop && pos.step == pos.order.size() - 1;
}

int PlaylistCursor::entry() const
{
    return pos.step >= 0 && pos.step < pos.order.size() ? pos.order.at(pos.step) : -1;
}

qint64 PlaylistCursor::entryEndMs() const
{
    const int e = entry();
    if (e < 0 || done)
        return -1;
    return pos.entryStartMs + durationMs(e);
}

bool PlaylistCursor::advance(qint64 nowMs)
{
    bool changed = false;
    // Each ended entry hands over at its exact end; after a long stop (a machine asleep) the walk is bounded and
    // the next entry starts now instead.
    const int bound = 2 * playableCount + 2;
    for (int i = 0; i <= bound; ++i) {
        const qint64 end = entryEndMs();
        if (end < 0 || nowMs < end)
            return changed;
        startNext(i < bound ? end : nowMs);
        changed = true;
    }
    return changed;
}

bool PlaylistCursor::restore(const PlaylistPosition &saved)
{
    bool fits = saved.order.size() == playableCount && saved.step >= 0 && saved.step < saved.order.size();
    QList<bool> seen(list.entries.size(), false);
    for (int i : saved.order) {
        if (!fits || i < 0 || i >= list.entries.size() || !usable.value(i) || seen.at(i)) {
            fits = false;
            break;
        }
        seen[i] = true;
    }
    if (fits && (saved.scene.isEmpty() || list.entries.at(saved.order.at(saved.step)).scene == saved.scene)) {
        pos = saved;
        pos.scene = list.entries.at(pos.order.at(pos.step)).scene;
        done = !list.loop && pos.step == pos.order.size() - 1;
        return true;
    }
    // An edited playlist: the entry on air, when still there, continues in a new pass.
    const int entry = saved.step >= 0 && saved.step < saved.order.size() ? saved.order.at(saved.step) : -1;
    if (entry < 0 || entry >= list.entries.size() || !usable.value(entry) || saved.scene.isEmpty() ||
        list.entries.at(entry).scene != saved.scene)
        return false;
    pos.seed = saved.seed;
    pos.cycle = saved.cycle;
    pos.order = playlistOrder(list, usable, saved.seed, saved.cycle, QString());
    if (list.shuffle)
        pos.order.move(int(pos.order.indexOf(entry)), 0);
    pos.step = int(pos.order.indexOf(entry));
    pos.entryStartMs = saved.entryStartMs;
    pos.scene = saved.scene;
    done = !list.loop && pos.step == pos.order.size() - 1;
    return true;
}
