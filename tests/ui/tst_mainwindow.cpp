/*
 * Drives a real main window through its public controls and checks the effects in the project, the
 * engine, the output window and the files on disk. Before each test a fresh window is loaded with
 * the same three-scene project, and it is destroyed afterwards, so that tests do not inherit
 * window state. Boxes and dialogs block the call that opens them, so their answers are queued
 * beforehand and run inside that call. The program's entry point sets up two simulated displays
 * before the application object exists, and the display tests depend on their names, order and
 * scale.
 */
#include "app/startup.h"
#include "i18n/i18n.h"
#include "media/mediapool.h"
#include "model/projectfile.h"
#include "output/matrixsender.h"
#include "output/monitor.h"
#include "output/outputwindow.h"
#include "output/placement.h"
#include "render/caches.h"
#include "render/engine.h"
#include "tests/support/files.h"
#include "tests/support/modal.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

using support::answerBox;
using support::onNextModal;

// Builds the project the tests count on: "Intro", "Song" and "Finale" at indices 0 to 2, which the
// strip shows as F1 to F3. The first scene comes from createNew(), so only two are appended. Each
// added scene needs its own id because live scenes are matched by id, not by position.
Project threeScenes()
{
    Project p = Project::createNew();
    p.scenes[0].name = "Intro";
    for (const char *name : {"Song", "Finale"}) {
        Scene s;
        s.id = newId();
        s.name = name;
        p.scenes.append(s);
    }
    // The tests read the live scene right after a take, without waiting for a transition to run.
    p.transition = "cut";
    return p;
}

} // namespace

// Qt Test runs init() and cleanup() around each test, and around each data row of a test that has
// a _data() function. The temporary directory, by contrast, belongs to the test object and is
// shared by the whole run, so a file left by one test is still there for the next: use distinct
// names or remove the file first.
class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Owned here except inside languageSwitch(), which gives the window up and then takes back
    // whichever window the switch returns.
    std::unique_ptr<MainWindow> window;

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        // The empty path marks the project as never saved, which is why the title shows the name
        // for a new project and a plain save() opens the file dialog.
        window->loadProject(threeScenes(), QString());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        window->output()->hide();
        // Tests may leave the project modified. No answer is queued here because deleting the
        // window, unlike close(), does not ask about unsaved changes.
        window.reset();
    }

    void titleAndStatusLine()
    {
        QCOMPARE(window->windowTitle(), QString("Dự án mới — Lumivane by KORVELLE"));
        QVERIFY(window->statusText()->text().endsWith("Đang phát: (chưa phát cảnh nào)"));
        // Takes go by zero-based index while the strip counts from F1, so index 1 is "Song" and
        // carries F2.
        window->takeLive(1, QString());
        QCOMPARE(window->statusText()->text(),
                 QString("Khung xuất 1920 × 1080 px   •   0 vùng LED   •   Đang phát: Song"));
        QCOMPARE(window->scenesStrip()->item(1)->text(), QString("● F2 Song"));
        window->markDirty();
        QCOMPARE(window->windowTitle(), QString("Dự án mới * — Lumivane by KORVELLE"));
    }

    // The status bar shows the frame time and the frames per second the clock achieves, in the warning colour while
    // ticks overrun, and the running clock fills it in.
    void frameMeterInStatusBar()
    {
        QLabel *meter = window->frameTimeText();
        QVERIFY(meter->isVisibleTo(window.get()));
        // The text stays empty until the running clock delivers its first report, hence the wait
        // with a generous limit.
        QTRY_VERIFY_WITH_TIMEOUT(!meter->text().isEmpty(), 20000);
        QVERIFY(meter->text().contains(" hình/giây"));
        // The report holds the frame time in ms, the frames per second and the overrun flag; 41.26
        // is shown rounded as 41.3. No event loop runs between this call and the checks below, so
        // the clock cannot overwrite the text with a report of its own.
        window->showFrameReport({41.26, 22.5, true});
        QCOMPARE(meter->text(), QString("Khung hình 41.3 ms   •   22.5 hình/giây"));
        QVERIFY(meter->property("overrun").toBool());
        QVERIFY(meter->styleSheet().contains("color"));
        window->showFrameReport({12.0, 30.0, false});
        QCOMPARE(meter->text(), QString("Khung hình 12.0 ms   •   30.0 hình/giây"));
        QVERIFY(!meter->property("overrun").toBool());
        QVERIFY(meter->styleSheet().isEmpty());
    }

    // The meter times everything a tick costs the GUI thread: a monitor whose painting takes 45 ms shows as frames of
    // at least 45 ms, in the warning colour, and fewer than 30 frames a second.
    void frameMeterTimesThePaints()
    {
        QWidget *monitor = window->findChild<Monitor *>();
        QVERIFY(monitor && monitor->isVisible());
        struct SlowPaint : QObject
        {
            bool eventFilter(QObject *, QEvent *e) override
            {
                // Sleeping in the filter delays the paint before the monitor receives it.
                // Returning false lets the event through, so the monitor still paints.
                if (e->type() == QEvent::Paint)
                    QThread::msleep(45);
                return false;
            }
        } slow;
        monitor->installEventFilter(&slow);
        QLabel *meter = window->frameTimeText();
        // Group 1 is the frame time and group 2 the rate. The space in front of group 2 stops the
        // greedy ".*" from swallowing its leading digits, so "21.3" is captured whole and not as
        // "3".
        const QRegularExpression figures(QStringLiteral("Khung hình ([0-9.]+) ms .* ([0-9.]+) hình/giây"));
        double frameMs = 0, fps = 0;
        // The first report may still hold ticks from before the filter.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QRegularExpressionMatch m = figures.match(meter->text());
                frameMs = m.captured(1).toDouble();
                fps = m.captured(2).toDouble();
                return frameMs >= 45;
            },
            5000));
        // With 45 ms spent in each paint, 1000 / 45 allows about 22 frames a second, so 25 leaves
        // a small margin. The lower bound rejects a rate that was never read.
        QVERIFY2(fps > 0 && fps < 25, qPrintable(meter->text()));
        QVERIFY(meter->property("overrun").toBool());
        monitor->removeEventFilter(&slow);
    }

    void shortcutsReachTakeLiveFromOutputWindow()
    {
        Engine *engine = window->liveEngine();
        window->ledToggle()->setChecked(true); // takes the edited scene live first
        QCOMPARE(engine->programId(), window->currentProject().scenes.at(0).id);
        OutputWindow *out = window->output();
        QVERIFY(out->isVisible());
        out->activateWindow();
        // The keys go to the output window, not the main window, because that is where the focus
        // may be during a show. F3 stands for index 2.
        QTest::keyClick(out, Qt::Key_F3);
        QCOMPARE(engine->programId(), window->currentProject().scenes.at(2).id);
        QTest::keyClick(out, Qt::Key_F5); // only three scenes: nothing happens
        QCOMPARE(engine->programId(), window->currentProject().scenes.at(2).id);
        // Ctrl+Return takes the scene being edited. That is still scene 0, since taking "Finale"
        // with F3 did not change the selection.
        QTest::keyClick(out, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(engine->programId(), window->currentProject().scenes.at(0).id);
        QTest::keyClick(out, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(window->blackoutToggle()->isChecked());
        // Escape must switch the toggle off as well as hide the window; otherwise the button would
        // claim an output that is no longer there.
        QTest::keyClick(out, Qt::Key_Escape);
        QVERIFY(!window->ledToggle()->isChecked());
        QVERIFY(!out->isVisible());
        QCOMPARE(window->ledToggle()->text(), QString("BẬT MÀN LED"));
    }

    void takeUnfreezes()
    {
        window->takeLive(0, QString());
        window->freezeToggle()->click();
        QVERIFY(window->liveEngine()->isFrozen());
        // A take while frozen has to release the freeze in both places, the button and the engine,
        // or the new scene would be taken without being seen.
        window->takeLive(1, QString());
        QVERIFY(!window->freezeToggle()->isChecked());
        QVERIFY(!window->liveEngine()->isFrozen());
    }

    void blackoutMutesAndUnmutes()
    {
        // One button drives two separate states, the engine's black picture and the media pool's
        // sound. Both are checked in each direction so that they cannot drift apart.
        window->blackoutToggle()->click();
        QVERIFY(window->liveEngine()->blackout);
        QVERIFY(window->mediaPool()->isMuted());
        window->blackoutToggle()->click();
        QVERIFY(!window->liveEngine()->blackout);
        QVERIFY(!window->mediaPool()->isMuted());
    }

    void loadResetsLiveStateButKeepsBlackoutAndPattern()
    {
        // This pointer, like the menu below, is used again after the second loadProject(), so the
        // test relies on a load resetting the existing engine and controls and not replacing them.
        Engine *engine = window->liveEngine();
        window->ledToggle()->setChecked(true);
        window->freezeToggle()->setChecked(true);
        window->quickText()->setText("Xin chào");
        window->overlayToggle()->setChecked(true);
        QVERIFY(engine->overlay.has_value());
        window->blackoutToggle()->setChecked(true);
        QMenu *menu = window->testPatternButton()->menu();
        // Menu entries are addressed by position: entry 3 is green, and entry 0, used at the end,
        // turns the pattern off and restores the button's plain text.
        menu->actions().at(3)->trigger();
        QCOMPARE(engine->testPattern, TestPattern::Green);
        QCOMPARE(window->testPatternButton()->text(), QString("TEST: Xanh lá"));
        // Whatever the old show left in the render caches goes with it.
        QImage still(64, 64, QImage::Format_RGB32);
        // The last argument is the entry's cost in bytes, here 64 × 64 pixels of 4 bytes, or
        // 16384. The pixels are never set because only the bytes held matter.
        caches::scaledStills().insert("old show", still, still.sizeInBytes());

        window->loadProject(threeScenes(), QString());
        QCOMPARE(caches::bytesHeld(), 0);
        QVERIFY(!window->ledToggle()->isChecked());
        QVERIFY(!window->output()->isVisible());
        QVERIFY(!window->freezeToggle()->isChecked());
        QVERIFY(!engine->isFrozen());
        QVERIFY(!window->overlayToggle()->isChecked());
        QVERIFY(!engine->overlay.has_value());
        QVERIFY(engine->programId().isEmpty());
        // Blackout and the test pattern belong to the operator's handling of the wall and not to
        // the show, so a load must not suddenly light the screen or drop the pattern.
        QVERIFY(window->blackoutToggle()->isChecked() && engine->blackout);
        QCOMPARE(engine->testPattern, TestPattern::Green);
        menu->actions().at(0)->trigger();
        QCOMPARE(window->testPatternButton()->text(), QString("TEST MÀN"));
    }

    // The expected rectangles scale with the frame height: the overlay starts at 74 % and is 22 %
    // high, the layer starts at 35 % and is 30 % high, so 1080 gives 799.2 and 237.6. The sizes
    // 120 and 135 are 1080 / 9 and 1080 / 8. The row for 100 covers tiny frames: a plain ninth
    // would give about 11, yet 12 is expected, and the outline must still be 1.
    void overlayAndTextLayerGeometry_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("overlaySize");
        QTest::addColumn<int>("overlayOutline");
        QTest::addColumn<QRectF>("overlayRect");
        QTest::addColumn<int>("layerSize");
        QTest::addColumn<int>("layerOutline");
        QTest::addColumn<QRectF>("layerRect");
        QTest::newRow("1080") << 1080 << 120 << 6 << QRectF(0, 799.2, 1920, 237.6) << 135 << 5
                              << QRectF(0, 378, 1920, 324);
        QTest::newRow("100") << 100 << 12 << 1 << QRectF(0, 74, 1920, 22) << 12 << 1 << QRectF(0, 35, 1920, 30);
    }
    void overlayAndTextLayerGeometry()
    {
        QFETCH(int, height);
        Project p = threeScenes();
        p.height = height;
        window->loadProject(p, QString());
        Engine *engine = window->liveEngine();
        // The toggle stays on for the whole test. From here the text alone decides whether there
        // is an overlay: blank or cleared text removes it, and surrounding spaces are trimmed.
        window->overlayToggle()->setChecked(true);
        window->quickText()->setText("   ");
        QVERIFY(!engine->overlay.has_value()); // blank text shows nothing
        window->quickText()->setText("  Live  ");
        QVERIFY(engine->overlay.has_value());
        QCOMPARE(engine->overlay->text, QString("Live"));
        QCOMPARE(engine->overlay->textFx, QString("left"));
        QTEST(engine->overlay->fontSize, "overlaySize");
        QTEST(engine->overlay->outlineWidth, "overlayOutline");
        QFETCH(QRectF, overlayRect);
        // Fractions of the height are not exact in floating point, so the values are compared with
        // a tolerance. Only the vertical placement is checked for the overlay.
        QVERIFY(qAbs(engine->overlay->rect.y() - overlayRect.y()) < 1e-9);
        QVERIFY(qAbs(engine->overlay->rect.height() - overlayRect.height()) < 1e-9);
        window->quickText()->clear();
        QVERIFY(!engine->overlay.has_value());

        // An empty text is replaced by a default wording, so the new layer is visible at once. It
        // goes into the edited scene, which is scene 0 after a load.
        window->addTextLayer("", "wave");
        const Layer &added = window->currentProject().scenes.at(0).layers.last();
        QCOMPARE(added.text, QString("KORVELLE"));
        QCOMPARE(added.textFx, QString("wave"));
        QCOMPARE(added.type, LayerType::Text);
        QTEST(added.fontSize, "layerSize");
        QTEST(added.outlineWidth, "layerOutline");
        QTEST(added.rect, "layerRect");
        QVERIFY(window->isDirty());
    }

    void unsavedChangesQuestion()
    {
        const QString path = dir.filePath("q.lmvx");
        QVERIFY(window->saveTo(path));
        window->markDirty();

        // The answer has to be queued before maybeSave(), which does not return until the box is
        // closed.
        answerBox(QMessageBox::Cancel);
        QVERIFY(!window->maybeSave());
        QVERIFY(window->isDirty());

        answerBox(QMessageBox::Discard);
        QVERIFY(window->maybeSave());
        QVERIFY(window->isDirty()); // discarding is the caller's business

        // With the old file gone, its presence further down proves that the Save answer really
        // wrote it.
        QFile::remove(path);
        answerBox(QMessageBox::Save); // a project with a path saves without a dialog
        QVERIFY(window->maybeSave());
        QVERIFY(!window->isDirty());
        QVERIFY(QFile::exists(path));

        window->markDirty();
        answerBox(QMessageBox::Cancel);
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
    }

    // A name typed without ".lmvx" gets the extension from the dialog before it looks for a file to replace, so an
    // existing show is asked about instead of being silently overwritten.
    void saveAsAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing show, extension left out") << "show" << true;
        QTest::newRow("new name") << "fresh" << false;
    }
    void saveAsAsksBeforeReplacing()
    {
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        const QString target = dir.filePath(typed + ".lmvx");
        // The directory outlives each row, so a leftover target would make the "new name" row ask
        // a question it should not.
        QFile::remove(target);
        if (exists) {
            // The known content shows later whether the file was overwritten. The file is closed
            // at the end of this block, before the dialog looks for it.
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        bool asked = false;
        // Runs inside save() while the file dialog is open, so the locals captured by reference
        // are still alive.
        onNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            QVERIFY(dialog);
            dialog->setDirectory(dir.path());
            // "fileNameEdit" is the object name inside Qt's own file dialog, so this works only
            // when no native dialog is used.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"); // typed, as an operator types it
            QVERIFY(name);
            name->setText(typed);
            if (exists) {
                // Queued before accept(), because accepting is what opens the replace question.
                // The dialog pointer is copied since it is a local of the outer callback.
                onNextModal([&, dialog](QWidget *box) {
                    asked = qobject_cast<QMessageBox *>(box) != nullptr;
                    if (asked)
                        static_cast<QMessageBox *>(box)->button(QMessageBox::No)->click();
                    // Answering No leaves the file dialog open, and save() would then wait
                    // forever. The zero timer rejects the dialog once the pending accept() has
                    // unwound, and is dropped if the dialog is gone by then.
                    QTimer::singleShot(0, dialog, &QDialog::reject);
                });
            }
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the cast still reaches the file dialog's own version, with its extension and replace
            // handling.
            static_cast<QDialog *>(dialog)->accept(); // as the Save button does
        });
        const bool saved = window->save();
        QCOMPARE(saved, !exists);
        QCOMPARE(asked, exists);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        if (exists)
            QCOMPARE(f.readAll(), QByteArray("keep me"));
        else
            QCOMPARE(window->currentFilePath(), target);
    }

    void failedSaveKeepsPathAndModifiedFlag()
    {
        const QString good = dir.filePath("good.lmvx");
        QVERIFY(window->saveTo(good));
        window->markDirty();
        // Replacing a file whose name is at the length limit needs a longer temporary name, so this save
        // fails even for root.
        const QString bad = dir.filePath(QString(250, 'x') + ".lmvx");
        // Puts an empty file at the target so that the save has something to replace. The name is
        // 250 letters plus the five characters of ".lmvx", 255 in all.
        QFile existing(bad);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        QString text;
        onNextModal([&text](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            // A modal that is not a message box leaves the text empty, so the comparison below
            // fails instead of a null pointer being used.
            text = box ? box->windowTitle() : QString();
            w->close();
        });
        QVERIFY(!window->saveTo(bad));
        QCOMPARE(text, QString("Không lưu được"));
        // The window must go on pointing at the last good file, or the next plain save would aim
        // at the path that just failed.
        QCOMPARE(window->currentFilePath(), good);
        QVERIFY(window->isDirty());
    }

    void openingANonProjectKeepsTheProject()
    {
        const QString notes = dir.filePath("notes.lmvx");
        QVERIFY(support::writeFile(notes, "not json"));
        window->markDirty();
        QString message;
        // Only the first modal is recorded. Although the project is modified, that must be the
        // error about the file and not a question about unsaved changes.
        onNextModal([&message](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            message = box ? box->text() : QString();
            w->close();
        });
        QVERIFY(!window->openProject(notes));
        QCOMPARE(message, QString("Không phải file dự án Lumivane."));
        QCOMPARE(window->currentProject().scenes.size(), 3);
        QVERIFY(window->isDirty());
    }

    // Screen indices are zero-based, so 1 is the second display. A show may come from a machine
    // with more displays, which is why indices outside the list fall back to the first one.
    void outputLandsOnChosenDisplay_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("expectedScreen");
        QTest::newRow("second display") << 1 << "OUT-B";
        QTest::newRow("index past the end falls back to the first") << 3 << "OUT-A";
        QTest::newRow("negative index") << -1 << "OUT-A";
    }
    void outputLandsOnChosenDisplay()
    {
        QFETCH(int, screen);
        QFETCH(QString, expectedScreen);
        // Holds only with the display configuration written in main().
        QCOMPARE(QGuiApplication::screens().size(), 2);
        Project p = threeScenes();
        p.screen = screen;
        window->loadProject(p, QString());
        window->ledToggle()->setChecked(true);
        QScreen *target = nullptr;
        for (QScreen *s : QGuiApplication::screens())
            if (s->name() == expectedScreen)
                target = s;
        QVERIFY(target);
        // The expected geometry comes from the same placement function the application has, so
        // this checks which display and scale are used, not the placement arithmetic.
        QCOMPARE(window->output()->geometry(), outputPlacement(p, target->geometry(), target->devicePixelRatio()));
        QCOMPARE(window->ledToggle()->text(), QString("TẮT MÀN LED"));
    }

    void displayRemovedTurnsLedOff()
    {
        window->ledToggle()->setChecked(true);
        // The signal is raised by hand and no display really goes away, so later tests still find
        // two.
        emit qApp->screenRemoved(QGuiApplication::screens().at(1));
        QVERIFY(!window->ledToggle()->isChecked());
        QVERIFY(!window->output()->isVisible());
    }

    void windowCloseRequestOnlyHides()
    {
        window->ledToggle()->setChecked(true);
        QVERIFY(!window->output()->close()); // refused, but the LED output goes off
        QVERIFY(!window->ledToggle()->isChecked());
        QVERIFY(!window->output()->isVisible());
    }

    void screenSetupDialog()
    {
        window->ledToggle()->setChecked(true);
        QStringList items;
        onNextModal([&items](QWidget *w) {
            auto *combo = w->findChild<QComboBox *>();
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            // The boxes are found by position: 0 is the width, 1 the height and 2 the horizontal
            // offset. Adding or reordering boxes in the dialog shifts these indices.
            const QList<QSpinBox *> spins = w->findChildren<QSpinBox *>();
            spins.at(0)->setValue(1280); // width
            spins.at(2)->setValue(-20);  // offset X
            combo->setCurrentIndex(0);
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        window->editScreenSetup();
        // The size is given in physical pixels: 2560 × 1440 at a scale of 1.5 is 3840 × 2160.
        QCOMPARE(items.value(1), QString("Màn 2: OUT-B (3840×2160)"));
        const Project &p = window->currentProject();
        QCOMPARE(p.width, 1280);
        QCOMPARE(p.offsetX, -20);
        QCOMPARE(p.screen, 0);
        QVERIFY(window->isDirty());
        QScreen *first = QGuiApplication::screens().at(0);
        // The LED output was already on, so accepting the dialog has to move the open window at
        // once.
        QCOMPARE(window->output()->geometry(), outputPlacement(p, first->geometry(), first->devicePixelRatio()));
        // Renders a frame directly instead of waiting for the clock, to show that the engine has
        // picked up the new width.
        window->frameTick();
        QCOMPARE(window->liveEngine()->lastFrame.size(), QSize(1280, 1080));

        onNextModal([](QWidget *w) {
            w->findChildren<QSpinBox *>().at(1)->setValue(500);
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        window->editScreenSetup();
        QCOMPARE(window->currentProject().height, 1080);
    }

    void scenesStrip()
    {
        // A new scene is appended, named after its position and selected; the argument true copies
        // the current scene instead.
        window->addScene(false);
        QCOMPARE(window->currentProject().scenes.last().name, QString("Cảnh 4"));
        QCOMPARE(window->currentSceneIndex(), 3);
        // A take moves the live mark without drawing the scenes' pictures again.
        const qint64 picture = window->scenesStrip()->item(1)->icon().pixmap(QSize(112, 63)).cacheKey();
        window->takeLive(3, QString());
        // An equal cache key means the icon still holds the same pixmap; a redrawn picture would
        // have a new key.
        QCOMPARE(window->scenesStrip()->item(1)->icon().pixmap(QSize(112, 63)).cacheKey(), picture);
        QCOMPARE(window->scenesStrip()->item(3)->text(), QString("● F4 Cảnh 4"));
        window->addScene(true);
        QCOMPARE(window->currentProject().scenes.last().name, QString("Cảnh 4 (bản sao)"));
        // The live mark stays on the original. The copy therefore cannot share its id, or both
        // would be marked.
        QCOMPARE(window->scenesStrip()->item(3)->text(), QString("● F4 Cảnh 4"));
        QCOMPARE(window->scenesStrip()->item(4)->text(), QString("F5 Cảnh 4 (bản sao)"));
        // Deleting the live scene keeps it on air until the next take.
        const QString live = window->liveEngine()->programId();
        // Adding the copy selected row 4, so the live scene has to be selected again before it can
        // be deleted.
        window->scenesStrip()->setCurrentRow(3);
        answerBox(QMessageBox::Yes);
        window->deleteScene();
        QCOMPARE(window->liveEngine()->programId(), live);
        // The project no longer has the scene, yet the engine must still find it in order to keep
        // drawing it.
        QVERIFY(window->liveEngine()->findScene(live));
        QCOMPARE(window->currentProject().scenes.size(), 4);
        // Row 3 now holds the copy, which moved up from row 4.
        QCOMPARE(window->currentSceneIndex(), 3);
        // A selected scene is readied for its take a step per tick, while the frame clock goes on.
        window->scenesStrip()->setCurrentRow(1);
        QVERIFY(window->liveEngine()->readying());
        QTRY_VERIFY_WITH_TIMEOUT(!window->liveEngine()->readying(), 20000);
    }

    // The language switch: a new window in the new language carrying the project (and whatever is live) over, or
    // nothing at all.
    void languageSwitch_data()
    {
        // In the rows below, "replaced" means a new window is returned, and "carried" means it
        // shows the old project and not a fresh one. Only an untouched, never saved project with
        // the LED off is left behind; being live is enough to bring it along.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("project"); // "saved", "edited" or "untouched"
        QTest::addColumn<bool>("ledOn");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("carried");
        QTest::newRow("same language") << "vi"
                                       << "saved" << false << false << true;
        QTest::newRow("saved project") << "en"
                                       << "saved" << false << true << true;
        QTest::newRow("unsaved changes") << "fr"
                                         << "edited" << false << true << true;
        QTest::newRow("never saved, untouched") << "km"
                                                << "untouched" << false << true << false;
        QTest::newRow("never saved, untouched, live") << "ru"
                                                      << "untouched" << true << true << true;
        QTest::newRow("LED on") << "ur"
                                << "saved" << true << true << true;
        // An unknown code falls back to Vietnamese, the language already in use, but a new window
        // is still built.
        QTest::newRow("unknown code") << "xx"
                                      << "saved" << false << true << true;
    }
    void languageSwitch()
    {
        QFETCH(QString, code);
        QFETCH(QString, project);
        QFETCH(bool, ledOn);
        QFETCH(bool, replaced);
        QFETCH(bool, carried);
        const QString path = dir.filePath("switch.lmvx");
        if (project == "saved")
            QVERIFY(window->saveTo(path));
        else if (project == "edited")
            window->markDirty();
        window->selectScene(2);
        window->quickText()->setText("Xin chào");
        window->ledToggle()->setChecked(ledOn);
        // Read after all the preparations, so that it is the exact state the new window has to
        // match.
        const bool wasDirty = window->isDirty();

        // Ownership is released first because the switch deletes the old window itself when it
        // builds a new one; keeping it here would delete it twice. If the same window comes back,
        // reset() just takes it over again.
        MainWindow *old = window.release();
        QPointer<MainWindow> gone(old);
        MainWindow *next = old->changeLanguage(code);
        window.reset(next);
        const QString expected = code == "xx" ? "vi" : code;
        auto *button = next->findChild<QPushButton *>("language");
        if (!replaced) {
            QCOMPARE(next, old);
            QCOMPARE(i18n::currentLanguage(), QString("vi"));
            QCOMPARE(next->ledToggle()->isChecked(), ledOn);
            // Choosing the current language must not leave another menu entry ticked: the entry
            // for "vi" is checked and the rest are not.
            for (QAction *action : button->menu()->actions())
                QCOMPARE(action->isChecked(), action->data().toString() == "vi");
        } else {
            QVERIFY(next != old);
            // QTRY keeps the event loop running, which gives a deferred deletion the chance to
            // happen. The QPointer turns null once the old window is destroyed.
            QTRY_VERIFY(gone.isNull());
            QCOMPARE(i18n::currentLanguage(), expected);
            QCOMPARE(QSettings().value("language").toString(), expected);
            QCOMPARE(button->text(), "🌐 " + expected.toUpper());
            QCOMPARE(next->ledToggle()->isChecked(), ledOn);
            QCOMPARE(next->output()->isVisible(), ledOn);
            QCOMPARE(next->liveEngine()->programId().isEmpty(), !ledOn);
            // The quick text is kept even when the project is not carried over.
            QCOMPARE(next->quickText()->text(), QString("Xin chào"));
            QVERIFY(next->isVisible());
        }
        // The test project has three scenes and a fresh one has one, so the count tells which of
        // them the window holds.
        QCOMPARE(next->currentProject().scenes.size(), carried ? 3 : 1);
        if (carried) {
            QCOMPARE(next->currentFilePath(), project == "saved" ? path : QString());
            QCOMPARE(next->isDirty(), wasDirty);
            QCOMPARE(next->currentSceneIndex(), 2);
            QCOMPARE(next->windowTitle().contains(" *"), wasDirty);
        }
        // The language is shared by the whole process and also stored in the settings, so both are
        // put back for the next rows and tests, which expect Vietnamese texts.
        applyInterfaceLanguage("vi");
        QSettings().remove("language");
    }

    // A hand-edited scene whose id is "" must never count as live: not in the status line, not in the strip.
    void emptySceneIdNeverShowsAsLive()
    {
        Project p = threeScenes();
        // An idle engine also reports an empty live id, so a bare comparison of ids would mark
        // this scene as live while nothing is on air.
        p.scenes[0].id = QString();
        window->loadProject(p, QString());
        QVERIFY(window->statusText()->text().endsWith("Đang phát: (chưa phát cảnh nào)"));
        QCOMPARE(window->scenesStrip()->item(0)->text(), QString("F1 Intro"));
        window->takeLive(1, QString());
        QVERIFY(window->statusText()->text().endsWith("Đang phát: Song"));
        window->takeLive(0, QString()); // the scene with the empty id: nothing is live
        QVERIFY(window->liveEngine()->programId().isEmpty());
        QVERIFY(window->statusText()->text().endsWith("Đang phát: (chưa phát cảnh nào)"));
        QCOMPARE(window->scenesStrip()->item(0)->text(), QString("F1 Intro"));
    }

    void commandLineStyleOpenFindsMissingMedia()
    {
        Project p = threeScenes();
        for (int i = 0; i < 20; ++i) {
            Layer l;
            l.id = newId();
            l.type = LayerType::Video;
            l.path = dir.filePath(QString("gone%1.mp4").arg(i));
            // Files are dealt out in turn, so scene 0 gets numbers 0, 3, 6 and so on. The message
            // goes scene by scene, which puts gone3 and not gone1 on its second line.
            p.scenes[i % 3].layers.append(l);
            if (i == 3)
                p.scenes[0].layers.append(l); // twice: listed once
        }
        const QString path = dir.filePath("missing.lmvx");
        QVERIFY(saveProjectFile(p, path));
        QString message;
        onNextModal([&message](QWidget *w) {
            message = qobject_cast<QMessageBox *>(w)->text();
            w->close();
        });
        QVERIFY(window->openProject(path));
        const QStringList lines = message.split('\n');
        // Twenty different files are missing but the message has 15 lines, so a long list is cut
        // short instead of filling the screen.
        QCOMPARE(lines.size(), 15);
        QCOMPARE(lines.first(), dir.filePath("gone0.mp4"));
        QCOMPARE(lines.at(1), dir.filePath("gone3.mp4"));
        QCOMPARE(window->currentFilePath(), path);
        // Missing media is only reported: the project still opens, and opening it does not count
        // as a change.
        QVERIFY(!window->isDirty());
    }
};

int main(int argc, char **argv)
{
    // Two named displays, the second a 3840 × 2160 panel at 150 %.
    QTemporaryDir config;
    const QString file = config.filePath("screens.json");
    if (!support::writeFile(file, R"({ "synchronousWindowSystemEvents": true, "windowFrameMargins": false, "screens": [
        {"name":"OUT-A","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"OUT-B","x":1920,"y":0,"width":2560,"height":1440,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1.5}]})"))
        return 1;
    // Has to be set before QApplication is constructed, which is when Qt chooses and loads its
    // platform plugin. The temporary directory is declared earlier, so it outlives the
    // application.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + file.toLocal8Bit());
    // Sends Qt's standard locations to separate test directories, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    configureApplication(app);
    TestMainWindow test;
    // Returns the number of failed checks, which becomes the exit code, so 0 means success.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
