#pragma once

#include "model/project.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

// "Lịch phát": the playlist and the weekly schedule of the open project. Every change is handed to the main
// window as the whole new plan (one undoable step); the window hands the project back after undo and redo.
class ShowPlanDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ShowPlanDialog(QWidget *parent = nullptr);

    // Fills the editors from project (its scenes are the choices), and lists what cannot play. Emits nothing.
    void showPlan(const Project &project);

    QTableWidget *entriesTable() const { return entries; }
    QTableWidget *rulesTable() const { return rules; }
    QLabel *problemsText() const { return problems; }

signals:
    void planEdited(const Playlist &playlist, const Schedule &schedule);

private:
    void fillEntries();
    void fillRules();
    void readBack(); // the plan as the editors show it, then planEdited
    void moveEntry(int step);
    void edited(); // shown holds the new plan: problems, then planEdited
    void showProblems();

    Project shown; // the scenes offered and the plan last shown or edited
    bool filling = false;
    QCheckBox *loopCheck = nullptr;
    QCheckBox *shuffleCheck = nullptr;
    QTableWidget *entries = nullptr;
    QComboBox *outsideCombo = nullptr;
    QTableWidget *rules = nullptr;
    QLabel *problems = nullptr;
};
