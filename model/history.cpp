/*
 * Keeps whole project states in one list, with index marking the current one, and estimates how
 * much memory each state holds that its predecessor does not share. record appends or replaces a
 * state, measure updates its share of total, and trim then drops the oldest states until both
 * bounds hold. undo and redo only move index. The estimate works by comparing storage pointers, so
 * it relies on states being copies that still share the lists and texts an edit left alone.
 */
#include "model/history.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr qint64 kTextHeader = 24; // what a string's heap block costs beyond its characters

// Equal data pointers mean both strings share one heap block, which the previous state already
// pays for. A separate text of 10 characters costs 24 + 10 * 2 = 44 bytes.
qint64 textBytes(const QString &text, const QString *previous)
{
    if (text.isEmpty() || (previous && previous->constData() == text.constData()))
        return 0;
    return kTextHeader + qint64(text.size()) * qint64(sizeof(QChar));
}

template <typename T> bool sameStorage(const QList<T> &a, const QList<T> &b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

// The record of previous that items[i] came from: the one at the same position when its id matches, else the one
// with that id (found through an index built on first need), else null.
template <typename T> class Counterparts
{
public:
    explicit Counterparts(const QList<T> *previous) : previous(previous) {}

    const T *find(qsizetype i, const QString &id)
    {
        if (!previous)
            return nullptr;
        if (i < previous->size() && previous->at(i).id == id)
            return &previous->at(i);
        // Deleting the first item shifts the rest by one position, so each later lookup misses by
        // position. One index built here spares a scan of the list per item.
        if (!indexed) {
            for (qsizetype k = 0; k < previous->size(); ++k)
                byId.insert(previous->at(k).id, k);
            indexed = true;
        }
        const auto it = byId.constFind(id);
        return it == byId.constEnd() ? nullptr : &previous->at(*it);
    }

private:
    const QList<T> *previous;
    QHash<QString, qsizetype> byId;
    bool indexed = false;
};

// With p null each text counts in full. The Layer record itself is counted by layersBytes.
qint64 layerBytes(const Layer &l, const Layer *p)
{
    return textBytes(l.id, p ? &p->id : nullptr) + textBytes(l.name, p ? &p->name : nullptr) +
           textBytes(l.path, p ? &p->path : nullptr) + textBytes(l.text, p ? &p->text : nullptr) +
           textBytes(l.textFx, p ? &p->textFx : nullptr) + textBytes(l.effect, p ? &p->effect : nullptr) +
           textBytes(l.font, p ? &p->font : nullptr);
}

qint64 layersBytes(const QList<Layer> &layers, const QList<Layer> *previous)
{
    if (previous && sameStorage(layers, *previous))
        return 0;
    // A detached list has a new array of records, but the strings inside may still be shared, so
    // those are compared one by one.
    qint64 bytes = qint64(layers.size()) * qint64(sizeof(Layer));
    Counterparts<Layer> counterparts(previous);
    for (qsizetype i = 0; i < layers.size(); ++i)
        bytes += layerBytes(layers.at(i), counterparts.find(i, layers.at(i).id));
    return bytes;
}

qint64 zonesBytes(const QList<Zone> &zones, const QList<Zone> *previous)
{
    if (previous && sameStorage(zones, *previous))
        return 0;
    qint64 bytes = qint64(zones.size()) * qint64(sizeof(Zone));
    Counterparts<Zone> counterparts(previous);
    for (qsizetype i = 0; i < zones.size(); ++i) {
        const Zone &z = zones.at(i);
        const Zone *p = counterparts.find(i, z.id);
        bytes += textBytes(z.id, p ? &p->id : nullptr) + textBytes(z.name, p ? &p->name : nullptr) +
                 textBytes(z.border.style, p ? &p->border.style : nullptr);
        // The points are a shared list of their own: renaming a zone detaches the zone list but
        // not its points.
        if (!p || !sameStorage(z.points, p->points))
            bytes += qint64(z.points.size()) * qint64(sizeof(QPointF));
    }
    return bytes;
}

qint64 scenesBytes(const QList<Scene> &scenes, const QList<Scene> *previous)
{
    if (previous && sameStorage(scenes, *previous))
        return 0;
    qint64 bytes = qint64(scenes.size()) * qint64(sizeof(Scene));
    Counterparts<Scene> counterparts(previous);
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        const Scene &s = scenes.at(i);
        const Scene *p = counterparts.find(i, s.id);
        // Editing one layer detaches the scene list and that scene's layers; the other scenes'
        // layer lists are still shared and add 0.
        bytes += textBytes(s.id, p ? &p->id : nullptr) + textBytes(s.name, p ? &p->name : nullptr) +
                 layersBytes(s.layers, p ? &p->layers : nullptr);
    }
    return bytes;
}

qint64 mediaBytes(const QList<QString> &media, const QList<QString> *previous)
{
    if (previous && sameStorage(media, *previous))
        return 0;
    qint64 bytes = qint64(media.size()) * qint64(sizeof(QString));
    // Entries have no id, so they are matched by position alone.
    for (qsizetype i = 0; i < media.size(); ++i)
        bytes += textBytes(media.at(i), previous && i < previous->size() ? &previous->at(i) : nullptr);
    return bytes;
}

} // namespace

History::History(int maxSteps, qint64 maxBytes) : maxSteps(std::max(1, maxSteps)), maxBytes(maxBytes)
{
    // There is always at least one state, which current() and measure rely on.
    reset(Project());
}

qint64 History::uniqueBytes(const Project &project, const Project *previous)
{
    return qint64(sizeof(Project)) + mediaBytes(project.media, previous ? &previous->media : nullptr) +
           zonesBytes(project.zones, previous ? &previous->zones : nullptr) +
           scenesBytes(project.scenes, previous ? &previous->scenes : nullptr) +
           textBytes(project.transition, previous ? &previous->transition : nullptr);
}

void History::reset(const Project &current)
{
    states.clear();
    states.append(State{current, QString(), EditView(), EditView(), 0});
    index = 0;
    savedIndex = 0;
    gesture = nullptr;
    gestureOpen = false;
    total = 0;
    measure(0);
}

void History::measure(int i)
{
    State &state = states[i];
    // Taking off the old figure first lets a state be measured again after it changes. A new state
    // must therefore enter with bytes 0.
    total -= state.bytes;
    state.bytes = qint64(sizeof(State)) + textBytes(state.step, nullptr) +
                  uniqueBytes(state.project, i > 0 ? &states.at(i - 1).project : nullptr);
    total += state.bytes;
}

bool History::record(const Project &current, const QString &step, const void *gesture, const EditView &before,
                     const EditView &after)
{
    // Joining overwrites the current state, so it must be neither state 0 nor the saved one, and
    // no later state may have been measured against it. The gesture pointer is only compared,
    // never dereferenced.
    const bool join = gesture && gestureOpen && gesture == this->gesture && canUndo() && !canRedo() &&
                      savedIndex != index && states.at(index).step == step;
    if (join) {
        // The before view is kept, so undoing the joined step returns to where the gesture began.
        states[index].project = current;
        states[index].after = after;
        measure(index);
    } else {
        while (canRedo()) {
            total -= states.last().bytes;
            states.removeLast();
        }
        // The saved state was among those just dropped. Saved at 5 and undone to 3, a new record
        // makes index 4 and savedIndex -1, which no index ever equals.
        if (savedIndex > index)
            savedIndex = -1;
        states.append(State{current, step, before, after, 0});
        ++index;
        measure(index);
    }
    this->gesture = gesture;
    gestureOpen = gesture != nullptr;
    // Needed after a join too, since the replaced state may hold more than before.
    trim();
    return !join;
}

void History::trim()
{
    // The latest step always stays, whatever it holds.
    while (states.size() > 2 && (stepCount() > maxSteps || total > maxBytes)) {
        total -= states.first().bytes;
        states.removeFirst();
        --index;
        // Positions shift down by one; a saved state at 0 was the one removed, and -1 stays -1.
        savedIndex = savedIndex > 0 ? savedIndex - 1 : -1;
        states.first().step.clear();
        // The new first state has no predecessor, so it now pays for all it holds, including what
        // it shared with the removed one. total may thus fall by less than the removed bytes.
        measure(0);
    }
}

void History::endGesture()
{
    gestureOpen = false;
}

QString History::undoStep() const
{
    return canUndo() ? states.at(index).step : QString();
}

QString History::redoStep() const
{
    // A step's name is stored with the state it leads to, hence index + 1 here and index in
    // undoStep.
    return canRedo() ? states.at(index + 1).step : QString();
}

const Project *History::undo(EditView *view)
{
    if (!canUndo())
        return nullptr;
    endGesture();
    // The view belongs to the step being undone, so it is read before index moves; redo moves
    // first for the same reason. The returned pointer refers into states and must not be kept
    // across a record or reset.
    if (view)
        *view = states.at(index).before;
    --index;
    return &states.at(index).project;
}

const Project *History::redo(EditView *view)
{
    if (!canRedo())
        return nullptr;
    endGesture();
    ++index;
    if (view)
        *view = states.at(index).after;
    return &states.at(index).project;
}

void History::markSaved()
{
    savedIndex = index;
    endGesture();
}
