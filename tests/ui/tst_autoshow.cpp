// AUTO in the window, on a clock the test moves: the playlist's takes, a hand take holding it, the schedule's black
// under the blackout button, the plan editor's undoable edits, show mode and its resume.
#include "model/projectfile.h"
#include "render/engine.h"
#include "ui/mainwindow.h"
#include "ui/showplandialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestAutoShow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    qint64 clockMs = 1'800'000'000'000;

    // Three empty scenes A, B, C (ids a, b, c) cut in turn for 10 s each, with schedule when given.
    QString saveShow(const QString &name, const Schedule &schedule = {})
    {
        Project p = Project::createNew();
        p.transition = QStringLiteral("cut");
        p.scenes.clear();
        for (const char *id : {"a", "b", "c"})
            p.scenes.append(Scene{QString(id), QString(id).toUpper(), {}});
        for (const char *id : {"a", "b", "c"})
            p.playlist.entries.append(PlaylistEntry{QString(id), 10, QString(), -1});
        p.schedule = schedule;
        const QString path = dir.filePath(name);
        if (!saveProjectFile(p, path))
            return QString();
        return path;
    }

    std::unique_ptr<MainWindow> makeWindow()
    {
        auto w = std::make_unique<MainWindow>();
        w->setShowClock([this] { return clockMs; });
        w->setShowStatePath(dir.filePath("playback.json"));
        return w;
    }

    void after(MainWindow &w, qint64 ms)
    {
        clockMs += ms;
        w.frameTick();
    }

private slots:
    void playlistAndHandTake()
    {
        auto w = makeWindow();
        w->startShow(saveShow("list.lmvx"), false);
        QVERIFY(w->isAutoRunning());
        QVERIFY(w->autoToggle()->isChecked());
        QCOMPARE(w->liveEngine()->programId(), QString("a"));
        QCOMPARE(w->autoStatusText()->text(), QString("AUTO: 1. A — còn 0:10"));
        after(*w, 10000);
        QCOMPARE(w->liveEngine()->programId(), QString("b"));
        // Freeze keeps its precedence: AUTO changes the scene underneath it.
        w->freezeToggle()->setChecked(true);
        after(*w, 10000);
        QCOMPARE(w->liveEngine()->programId(), QString("c"));
        QVERIFY(w->freezeToggle()->isChecked() && w->liveEngine()->isFrozen());
        w->freezeToggle()->setChecked(false);

        // A hand take holds AUTO, and the button says so; time passing changes nothing.
        w->takeLive(1, QString());
        QVERIFY(w->isAutoHeld());
        QCOMPARE(w->autoToggle()->text(), QString("AUTO: tạm dừng"));
        after(*w, 30000);
        QCOMPARE(w->liveEngine()->programId(), QString("b"));
        // AUTO again: the entry after the one held (C), so A, with its full time.
        w->autoToggle()->click();
        QVERIFY(!w->isAutoHeld());
        QCOMPARE(w->liveEngine()->programId(), QString("a"));
        QCOMPARE(w->autoToggle()->text(), QString("AUTO"));
        QCOMPARE(w->autoStatusText()->text(), QString("AUTO: 1. A — còn 0:10"));
        // And once more: AUTO off.
        w->autoToggle()->click();
        QVERIFY(!w->isAutoRunning());
        QVERIFY(!w->autoToggle()->isChecked());
        after(*w, 20000);
        QCOMPARE(w->liveEngine()->programId(), QString("a"));
    }

    // The schedule's black stays dark while the operator's blackout goes on and off; AUTO off ends it.
    void scheduledBlack()
    {
        Schedule s;
        ScheduleRule night;
        night.name = "Closed";
        night.start = night.end = "00:00"; // all day
        night.play = PlayTarget{PlayTarget::Black, QString()};
        s.rules = {night};
        auto w = makeWindow();
        w->startShow(saveShow("black.lmvx", s), false);
        QVERIFY(w->liveEngine()->blackout);
        QVERIFY(w->liveEngine()->programId().isEmpty());
        w->blackoutToggle()->setChecked(true);
        w->blackoutToggle()->setChecked(false);
        QVERIFY(w->liveEngine()->blackout);
        w->stopAuto();
        QVERIFY(!w->liveEngine()->blackout);
    }

    // Editing the plan is a step of the history; undo gives the plan, and the editor, back.
    void planEditsUndo()
    {
        auto w = makeWindow();
        w->startShow(saveShow("edit.lmvx"), false);
        w->openShowPlan();
        ShowPlanDialog *d = w->showPlanEditor();
        QVERIFY(d);
        QCOMPARE(d->entriesTable()->rowCount(), 3);
        QPushButton *add = nullptr;
        for (QPushButton *b : d->findChildren<QPushButton *>()) {
            if (b->text() == "+ Thêm" && b->isVisibleTo(d) && !add)
                add = b;
        }
        QVERIFY(add);
        // AUTO follows the edit without taking again the entry on air.
        after(*w, 12000);
        QCOMPARE(w->liveEngine()->programId(), QString("b"));
        const double takenAt = w->liveEngine()->programStart();
        add->click();
        QCOMPARE(w->currentProject().playlist.entries.size(), 4);
        QCOMPARE(w->liveEngine()->programStart(), takenAt);
        QCOMPARE(w->autoStatusText()->text(), QString("AUTO: 2. B — còn 0:08"));
        QVERIFY(w->isDirty());
        QCOMPARE(w->editHistory().undoStep(), QString("Sửa lịch phát"));
        w->undo();
        QCOMPARE(w->currentProject().playlist.entries.size(), 3);
        QCOMPARE(d->entriesTable()->rowCount(), 3);
        QVERIFY(d->problemsText()->text().isEmpty());
    }

    // Show mode asks nothing: a missing show goes to the status bar, and AUTO and the window carry on.
    void showModeAsksNothing()
    {
        auto w = makeWindow();
        w->startShow(dir.filePath("missing.lmvx"), true);
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY2(w->statusBar()->currentMessage().startsWith("Không mở được"),
                 qPrintable(w->statusBar()->currentMessage()));
        QVERIFY(w->isAutoRunning());
    }

    // Killed while a hand take held the show: resumed, the same scene is on and AUTO still holds.
    void resumeKeepsTheHold()
    {
        const QString path = saveShow("resume.lmvx");
        {
            auto w = makeWindow();
            w->startShow(path, false);
            after(*w, 12000);
            w->takeLive(2, QString());
            QVERIFY(w->isAutoHeld());
        }
        auto w = makeWindow();
        w->startShow(path, true);
        QVERIFY(w->isAutoHeld());
        QCOMPARE(w->liveEngine()->programId(), QString("c"));
        // Released: the entry after B, the one that was on air when the hand take came.
        w->autoToggle()->click();
        QCOMPARE(w->liveEngine()->programId(), QString("c"));
        QCOMPARE(w->autoStatusText()->text(), QString("AUTO: 3. C — còn 0:10"));
    }
};

QTEST_MAIN(TestAutoShow)
#include "tst_autoshow.moc"
