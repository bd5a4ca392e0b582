// AUTO: the unattended show in the window. The schedule and playlist run in the show director on the wall clock;
// this file turns what it says into takes, holds it on a hand take, keeps the state file and shows the status.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "media/mediapool.h"
#include "model/projectfile.h"
#include "model/showstate.h"
#include "render/engine.h"
#include "ui/panelwidgets.h"
#include "ui/showplandialog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>

// Each frame tick asks the director what has changed, and its flags decide whether the engine gets
// a take or the brightness moves; between cues autoTick leaves the program alone. autoOn tells
// whether the show runs, the director tells whether it is held, and autoBlack marks a blackout
// that came from a cue rather than from the operator's button. The director needs its project
// before a playlist position is restored or a tick is made. Starting can read the state file back,
// while holding, resuming and stopping write it, so those methods set their fields before they
// save.
void MainWindow::buildAutoControls(QWidget *bar, QHBoxLayout *row)
{
    row->addWidget(makeButton(i18n::tr("Lịch phát"), bar, [this] { openShowPlan(); }));
    autoButton = makeButton(
        i18n::tr("AUTO"), bar,
        [this] {
            // Three states share one button: off starts, held resumes, running stops. Ending a
            // held show therefore takes two clicks, one to resume and one to stop.
            if (!autoOn)
                startAuto();
            else if (director.isHeld())
                resumeAuto();
            else
                stopAuto();
        },
        i18n::tr("Phát tự động theo lịch và danh sách phát. Khi tạm dừng vì phát tay, bấm để chạy tiếp với mục sau."));
    autoButton->setObjectName(QStringLiteral("auto"));
    autoButton->setCheckable(true);
    // The click decides; the checked look only follows the state.
    connect(autoButton, &QPushButton::clicked, this, [this] { updateAutoControls(); });
    row->addWidget(autoButton);
    autoLabel = new QLabel;
    autoLabel->setObjectName(QStringLiteral("autoStatus"));
    statusBar()->addWidget(autoLabel);
    updateAutoControls();
}

// Ticks, saved times and the countdown all read the time here, so a replaced showClock moves them
// together.
qint64 MainWindow::showNow() const
{
    return showClock ? showClock() : QDateTime::currentMSecsSinceEpoch();
}

// Nothing here waits for an answer: a project that cannot be read, or media that are missing, only
// add a notice, and AUTO starts with whatever project the window holds.
void MainWindow::startShow(const QString &path, bool resume)
{
    Project read;
    QString error, notice;
    if (loadProjectFile(path, &read, &error)) {
        loadProject(read, path);
        const QStringList missing = missingMediaFiles(project);
        if (!missing.isEmpty())
            notice = i18n::tr("Thiếu file media") + QStringLiteral(": ") + missing.join(QStringLiteral(", "));
    } else {
        notice = i18n::tr("Không mở được %1: %2").arg(path, error);
    }
    // The output window goes to the project's display, or the first one there is.
    ledButton->setChecked(true);
    startAuto(resume);
    // Said last, so the hints of the steps before do not cover it.
    if (!notice.isEmpty())
        statusBar()->showMessage(notice, 60000);
    serviceNotifier.ready(QStringLiteral("Playing %1").arg(QFileInfo(path).fileName()));
}

void MainWindow::startAuto(bool resume)
{
    const qint64 now = showNow();
    // A fresh seed for a new start; setShowPlan hands back the seed of the running position
    // instead.
    director.setProject(project, QTimeZone::systemTimeZone(), QRandomGenerator::global()->generate(), now);
    QStringList notes = director.problems();
    autoOn = true;
    heldScene.clear();
    autoToReady = scenesToReady(project);
    // The saved state is looked up by project path, so a project without a file has nothing to
    // resume.
    if (resume && !filePath.isEmpty()) {
        ShowState state;
        QString message;
        const QString path = showStatePath.isEmpty() ? defaultShowStatePath() : showStatePath;
        if (loadShowState(path, filePath, now, &state, &message) == ShowStateRead::Ok) {
            director.restorePlaylist(state.playlist);
            // The button is only ever switched on here; a blackout that is already on stays on
            // even when the saved state had none.
            if (state.blackout)
                blackoutButton->setChecked(true);
            if (state.held) {
                // The cue that is due goes on air first and the operator's scene is taken after
                // it, so the hand take ends up on top. This tick may rewrite the state file, which
                // is harmless only because state was read before it. If the held scene is gone
                // from the project, no hand take follows.
                autoTick();
                for (int i = 0; i < project.scenes.size(); ++i) {
                    if (project.scenes.at(i).id == state.heldScene) {
                        takeLive(i, QString());
                        break;
                    }
                }
            }
        } else if (!message.isEmpty()) {
            notes.prepend(message);
        }
    }
    if (!notes.isEmpty())
        statusBar()->showMessage(notes.join(QStringLiteral("   •   ")), 15000);
    autoTick();
    updateAutoControls();
}

void MainWindow::stopAuto()
{
    if (!autoOn)
        return;
    // Cleared before writeShowState, which reads it, so the file says not held whatever the
    // director still reports.
    autoOn = false;
    autoBrightness = -1;
    heldScene.clear();
    autoToReady.clear();
    if (autoBlack) {
        autoBlack = false;
        // Only the cue's black is lifted; the operator's own blackout stays if the button is down.
        engine->blackout = blackoutButton->isChecked();
    }
    writeShowState();
    updateAutoControls();
}

// Keeps the scene's id for the state file, so that a resumed start can take the same scene again.
void MainWindow::holdAuto(const QString &sceneId)
{
    if (!autoOn)
        return;
    director.hold();
    heldScene = sceneId;
    // A black cue would otherwise keep covering the scene that was just taken by hand.
    if (autoBlack) {
        autoBlack = false;
        engine->blackout = blackoutButton->isChecked();
    }
    writeShowState();
    updateAutoControls();
}

void MainWindow::resumeAuto()
{
    if (!autoOn || !director.isHeld())
        return;
    heldScene.clear();
    const int change = director.release(showNow());
    if (change & ShowDirector::Take)
        applyShowCue(director.cue());
    // Copied without asking for the Brightness flag, unlike in autoTick.
    autoBrightness = director.cue().brightness;
    writeShowState();
    updateAutoControls();
}

// frameTick calls this before the engine advances, so a take made here is part of the same frame.
void MainWindow::autoTick()
{
    // The frame clock is alive: a stalled one is restarted by the service manager.
    serviceNotifier.frame(tickClock.isValid() ? tickClock.nsecsElapsed() : 0);
    if (!autoOn)
        return;
    const qint64 now = showNow();
    const int change = director.tick(now);
    if (change & ShowDirector::Take) {
        applyShowCue(director.cue());
        writeShowState();
    }
    if (change & ShowDirector::Brightness)
        autoBrightness = director.cue().brightness;
    // The label is rebuilt once per second or on a change, not every frame: ticks at 12345 and
    // 12378 ms share second 12, and the one at 13001 ms updates it.
    if (now / 1000 != autoStatusSecond || change) {
        autoStatusSecond = now / 1000;
        updateAutoControls();
    }
}

void MainWindow::applyShowCue(const ShowCue &cue)
{
    // Freeze, blackout, the quick text and the test patterns stay over whatever AUTO takes: only the program
    // scene changes underneath them.
    if (cue.kind != PlayTarget::Scene) {
        autoBlack = true;
        engine->blackout = true;
        engine->take(QString(), QStringLiteral("cut"), 0);
    } else {
        autoBlack = false;
        engine->blackout = blackoutButton->isChecked();
        // An empty transition or a negative time falls back to the project's own. Zero is a real
        // value: 0 ms stays 0, while -1 gives project.transitionMs.
        engine->take(cue.scene, cue.transition.isEmpty() ? project.transition : cue.transition,
                     cue.ms >= 0 ? cue.ms : project.transitionMs);
    }
    syncMedia();
    if (const Scene *scene = engine->findScene(cue.scene))
        pool->restart(*scene);
    // Raised only around refreshScenes: a take changes no scene's content, so the pictures at hand
    // will do. Left on, it would also apply to refreshes after real edits.
    thumbnailsReusable = true;
    refreshScenes();
    thumbnailsReusable = false;
    updateTitle();
}

void MainWindow::writeShowState()
{
    if (filePath.isEmpty())
        return;
    ShowState state;
    state.project = filePath;
    state.savedMs = showNow();
    state.playlist = director.playlistPosition();
    state.held = autoOn && director.isHeld();
    state.heldScene = heldScene;
    // Read from the button, not from the engine, so black caused by a cue is not restored as the
    // operator's blackout.
    state.blackout = blackoutButton->isChecked();
    QString error;
    if (!saveShowState(state, showStatePath.isEmpty() ? defaultShowStatePath() : showStatePath, &error))
        statusBar()->showMessage(error, 5000);
}

void MainWindow::updateAutoControls()
{
    if (!autoButton)
        return;
    const bool held = autoOn && director.isHeld();
    autoButton->setChecked(autoOn);
    autoButton->setText(held ? i18n::tr("AUTO: tạm dừng") : i18n::tr("AUTO"));
    autoButton->setAccessibleName(autoButton->text());
    if (!autoOn) {
        autoLabel->clear();
        autoLabel->hide();
        return;
    }
    autoLabel->show();
    if (held) {
        autoLabel->setText(i18n::tr("AUTO: tạm dừng"));
        return;
    }
    const ShowCue &cue = director.cue();
    QString what = i18n::tr("Màn đen");
    // Entries count from zero and a negative one means no playlist number: entry 0 of a scene
    // named Intro reads "1. Intro".
    if (const Scene *scene = engine->findScene(cue.scene); scene && cue.kind == PlayTarget::Scene)
        what = cue.entry >= 0 ? QStringLiteral("%1. %2").arg(cue.entry + 1).arg(scene->name) : scene->name;
    if (cue.untilMs < 0) {
        autoLabel->setText(i18n::tr("AUTO: %1").arg(what));
        return;
    }
    // Rounded up, so 1500 ms left shows 2 seconds and zero appears only when the time is over; a
    // late cue stays at zero.
    const qint64 left = std::max<qint64>(0, (cue.untilMs - showNow() + 999) / 1000);
    // Hours appear only when needed: 3725 seconds read 1:02:05, and 125 seconds read 2:05.
    const QString leftText = left >= 3600
                                 ? QStringLiteral("%1:%2:%3")
                                       .arg(left / 3600)
                                       .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                                       .arg(left % 60, 2, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    autoLabel->setText(i18n::tr("AUTO: %1 — còn %2").arg(what, leftText));
}

void MainWindow::openShowPlan()
{
    // Made on first use and then kept; the plan is filled in again at each opening, since the
    // project may have changed meanwhile.
    if (!showPlanDialog) {
        showPlanDialog = new ShowPlanDialog(this);
        connect(showPlanDialog, &ShowPlanDialog::planEdited, this, &MainWindow::setShowPlan);
    }
    showPlanDialog->showPlan(project);
    showPlanDialog->show();
    showPlanDialog->raise();
    showPlanDialog->activateWindow();
}

void MainWindow::setShowPlan(const Playlist &playlist, const Schedule &schedule)
{
    project.playlist = playlist;
    project.schedule = schedule;
    markDirty(QStringLiteral("Sửa lịch phát"));
    // A running show follows the new plan from now on, in the entry it is playing when that one is still there.
    if (autoOn && !director.isHeld()) {
        // Read before setProject replaces the plan, then put back, seed included.
        const PlaylistPosition position = director.playlistPosition();
        director.setProject(project, QTimeZone::systemTimeZone(), position.seed, showNow());
        director.restorePlaylist(position);
        // What is on air already stays as it is, rather than starting again.
        director.tick(showNow());
        const ShowCue &cue = director.cue();
        // A black cue has no scene to compare, so autoBlack answers for it.
        const bool same = cue.kind == PlayTarget::Scene ? engine->isProgram(cue.scene) : autoBlack;
        if (!same)
            applyShowCue(cue);
        autoBrightness = cue.brightness;
        writeShowState();
        updateAutoControls();
    }
}
