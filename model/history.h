#pragma once

#include "model/project.h"

#include <QList>
#include <QString>

// Where the editor was looking around an edit: the edited scene and the selected layer and zone, by id. Empty ids
// mean none.
struct EditView
{
    QString sceneId;
    QString layerId;
    QString zoneId;
};

// Undo and redo over whole project states. A state is a Project value: its lists are implicitly shared, so a state
// holds only what an edit changed (the lists it detached) and taking one costs a few reference counts.
//
// State 0 is where the history starts (a load or a new project); each step leads from one state to the next and
// carries the untranslated name of the edit. The history is bounded by steps and by an estimate of the memory its
// states hold apart from their neighbours; the oldest steps go first, the latest one always stays.
class History
{
public:
    static constexpr int kMaxSteps = 300;
    static constexpr qint64 kMaxBytes = qint64(64) << 20;

    explicit History(int maxSteps = kMaxSteps, qint64 maxBytes = kMaxBytes);

    // Forgets every step: current is the only state, and the saved one.
    void reset(const Project &current);

    // Records current, the project after an edit named step. Consecutive records with the same non-null gesture
    // and the same step, with no endGesture, undo or save between them, make one step: its end state is replaced.
    // before and after are the views around the edit, restored by undo and redo. Steps that could be redone are
    // dropped. Returns false when the record joined the previous step.
    bool record(const Project &current, const QString &step, const void *gesture, const EditView &before,
                const EditView &after);
    // The continuous edit in progress (a drag, a slider, a run of typing) is over: the next record is a new step.
    void endGesture();

    bool canUndo() const { return index > 0; }
    bool canRedo() const { return index + 1 < states.size(); }
    // Untranslated names of the step undo and redo would take; empty when there is none.
    QString undoStep() const;
    QString redoStep() const;
    // Moves one step back (forward) and returns the state to show then, with the view to show it in (the view
    // before the undone edit, after the redone one); null, with nothing changed, when there is no such step.
    const Project *undo(EditView *view = nullptr);
    const Project *redo(EditView *view = nullptr);
    // The state undo and redo last arrived at, or the last recorded.
    const Project &current() const { return states.at(index).project; }

    // The current state is the one in the file; isSaved is true exactly while the history is back at it.
    void markSaved();
    bool isSaved() const { return savedIndex == index; }

    int stepCount() const { return int(states.size()) - 1; }
    int undoCount() const { return index; }
    // The estimate the memory bound applies to.
    qint64 bytesHeld() const { return total; }

    // Bytes of project that it does not share with previous (the whole of it when previous is null): list storage
    // and texts, matched by position or id.
    static qint64 uniqueBytes(const Project &project, const Project *previous);

private:
    struct State
    {
        Project project;
        QString step; // the edit that led here; empty for state 0
        EditView before;
        EditView after;
        qint64 bytes = 0;
    };

    void measure(int i);
    void trim();

    int maxSteps;
    qint64 maxBytes;
    QList<State> states;
    int index = 0;
    int savedIndex = 0; // -1 once the saved state is gone
    const void *gesture = nullptr;
    bool gestureOpen = false;
    qint64 total = 0;
};
