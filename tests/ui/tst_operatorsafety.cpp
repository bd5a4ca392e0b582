// What an operator can do by accident during a show: the wheel over a control, deleting the scene on air, switching
// the interface language. None of it may change the picture on the wall.
#include "app/startup.h"
#include "i18n/i18n.h"
#include "media/mediapool.h"
#include "output/matrixdialog.h"
#include "output/matrixsender.h"
#include "output/outputwindow.h"
#include "render/engine.h"
#include "tests/support/modal.h"
#include "tests/support/pixels.h"
#include "ui/canvas.h"
#include "ui/mainwindow.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A show of three scenes, each a still picture of its own colour over one full-frame zone.
Project colourShow(const QTemporaryDir &dir)
{
    Project p = Project::createNew();
    p.width = 320;
    p.height = 180;
    p.transition = QStringLiteral("cut");
    makeNewZone(p.zones, p.height, ZoneShape::Rectangle, QRectF(0, 0, 320, 180)).border.style = QStringLiteral("none");
    const QList<QPair<QString, QColor>> scenes = {{"Intro", Qt::red}, {"Song", Qt::green}, {"Finale", Qt::blue}};
    p.scenes.clear();
    for (const auto &[name, colour] : scenes) {
        QImage picture(32, 18, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = dir.filePath(name + ".png");
        picture.save(path);
        Layer layer;
        layer.id = newId();
        layer.type = LayerType::Image;
        layer.name = name;
        layer.path = path;
        layer.rect = QRectF(0, 0, 320, 180);
        Scene scene;
        scene.id = newId();
        scene.name = name;
        scene.layers = {layer};
        p.scenes.append(scene);
    }
    return p;
}

// The text of the next message box, answered with button.
void answerAndRead(QMessageBox::StandardButton button, QString *text)
{
    support::onNextModal([button, text](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            *text = box->text();
            box->button(button)->click();
        }
    });
}

// Turns the wheel one notch down over widget's centre.
void wheel(QWidget *widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

int valueOf(QWidget *widget)
{
    if (auto *spin = qobject_cast<QSpinBox *>(widget))
        return spin->value();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentIndex();
    if (auto *slider = qobject_cast<QAbstractSlider *>(widget))
        return slider->value();
    return -1;
}

} // namespace

class TestOperatorSafety : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;

    void advance() { window->liveEngine()->advance(1.0); }
    QColor centre() const
    {
        const QImage &frame = window->liveEngine()->lastFrame;
        return frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }

private slots:
    void initTestCase() { configureApplication(*qApp); }
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->loadProject(colourShow(dir), QString());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        if (window && window->output())
            window->output()->hide();
        window.reset();
        applyInterfaceLanguage("vi");
        QSettings().remove("language");
    }

    // The wheel over a control without the keyboard focus leaves the show alone (the panel scrolls instead); with
    // the focus it turns the value as before.
    void wheelNeedsFocus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tab");
        QTest::newRow("spin box (zone X)") << "zoneXSpin" << 2;
        QTest::newRow("combo box (fill mode)") << "fillModeCombo" << 2;
        QTest::newRow("slider (border speed)") << "borderSpeedSlider" << 2;
        QTest::newRow("combo box (transition)") << "transitionCombo" << 0;
        QTest::newRow("matrix dialog spin box") << "matrixWidth" << 0;
    }
    void wheelNeedsFocus()
    {
        QFETCH(QString, name);
        QFETCH(int, tab);
        window->sideTabs()->setCurrentIndex(tab);
        window->editCanvas()->setSelectedZone(window->currentProject().zones.at(0).id);
        window->refreshZoneList();
        QWidget *root = window.get();
        if (name == "matrixWidth") {
            window->openMatrixDialog();
            root = window->ledMatrixDialog();
        }
        QWidget *control = nullptr;
        if (name == "matrixWidth") {
            control = root->findChild<QSpinBox *>("brightness"); // 30 of 0–100: the wheel can turn it either way
        } else {
            control = root->findChild<QWidget *>(name);
        }
        QVERIFY2(control, qPrintable(name));
        if (auto *combo = qobject_cast<QComboBox *>(control))
            combo->setCurrentIndex(0);
        if (auto *slider = qobject_cast<QAbstractSlider *>(control))
            slider->setValue((slider->minimum() + slider->maximum()) / 2);
        QTRY_VERIFY(control->isVisible());
        window->activateWindow();
        window->editCanvas()->setFocus();
        QVERIFY(!control->hasFocus());
        QVERIFY(control->focusPolicy() != Qt::WheelFocus);
        const Project before = window->currentProject();
        const int value = valueOf(control);
        const int steps = window->editHistory().stepCount();

        wheel(control);
        QCOMPARE(valueOf(control), value);
        const Project &after = window->currentProject();
        QCOMPARE(after.zones.at(0).rect, before.zones.at(0).rect);
        QCOMPARE(after.zones.at(0).border.speed, before.zones.at(0).border.speed);
        QCOMPARE(after.fill, before.fill);
        QCOMPARE(after.transition, before.transition);
        QCOMPARE(window->editHistory().stepCount(), steps);

        root->activateWindow();
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        wheel(control);
        QVERIFY(valueOf(control) != value);
    }

    // Deleting the scene on air: the question says so, and the picture stays on the wall until the next take.
    void deletingTheSceneOnAir()
    {
        window->takeLive(0, QString());
        advance();
        COMPARE_PIXEL(window->liveEngine()->lastFrame, 160, 90, QColor(Qt::red), 0);
        const QString live = window->liveEngine()->programId();

        window->scenesStrip()->setCurrentRow(0);
        QString question;
        answerAndRead(QMessageBox::No, &question);
        window->deleteScene();
        QVERIFY2(question.contains(i18n::tr("\"%1\" đang phát trên màn LED. Xóa cảnh này khỏi dự án?\n"
                                            "Hình vẫn giữ trên màn cho đến lần phát cảnh tiếp theo.")
                                       .arg("Intro")),
                 qPrintable(question));
        QVERIFY2(question.contains(i18n::tr("Các cảnh sau nó lùi lên một phím F.")), qPrintable(question));
        QCOMPARE(window->currentProject().scenes.size(), 3);

        answerAndRead(QMessageBox::Yes, &question);
        window->deleteScene();
        QCOMPARE(window->currentProject().scenes.size(), 2);
        QCOMPARE(window->liveEngine()->programId(), live);
        for (int tick = 0; tick < 3; ++tick) {
            advance();
            COMPARE_PIXEL(window->liveEngine()->lastFrame, 160, 90, QColor(Qt::red), 0);
        }
        QVERIFY(window->statusText()->text().endsWith(QStringLiteral("Đang phát: Intro")));
        QVERIFY(window->mediaPool()->entry(window->liveEngine()->findScene(live)->layers.at(0).id) ||
                window->liveEngine()->findScene(live));

        // Undo brings the scene back, still live; the next take replaces it as usual.
        window->undo();
        QCOMPARE(window->currentProject().scenes.size(), 3);
        QVERIFY(window->scenesStrip()->item(0)->text().startsWith(QStringLiteral("● ")));
        window->scenesStrip()->setCurrentRow(0);
        answerAndRead(QMessageBox::Yes, &question);
        window->deleteScene();
        window->takeLive(0, QString()); // now "Song"
        advance();
        COMPARE_PIXEL(window->liveEngine()->lastFrame, 160, 90, QColor(Qt::green), 0);
        QVERIFY(!window->liveEngine()->findScene(live));
    }

    // A scene that is not on air gets the plain question.
    void deletingAnotherScene()
    {
        window->takeLive(0, QString());
        window->scenesStrip()->setCurrentRow(2);
        QString question;
        answerAndRead(QMessageBox::Yes, &question);
        window->deleteScene();
        QCOMPARE(question, i18n::tr("Xóa \"%1\"?").arg("Finale"));
        QCOMPARE(window->currentProject().scenes.size(), 2);
    }

    // Switching the language rebuilds the window but keeps the show: program and outgoing scenes with their
    // transition, freeze, blackout, overlay, test pattern, the LED window, the matrix and the selection.
    void languageSwitchKeepsTheShow_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("program") << "program";
        QTest::newRow("transition in progress") << "transition";
        QTest::newRow("frozen") << "freeze";
        QTest::newRow("blackout") << "blackout";
        QTest::newRow("quick text") << "overlay";
        QTest::newRow("test pattern") << "pattern";
        QTest::newRow("matrix sending") << "matrix";
    }
    void languageSwitchKeepsTheShow()
    {
        QFETCH(QString, state);
        window->takeLive(1, QString());
        if (state == "transition")
            window->takeLive(2, QStringLiteral("fade"));
        if (state == "freeze")
            window->freezeToggle()->setChecked(true);
        if (state == "blackout")
            window->blackoutToggle()->setChecked(true);
        if (state == "overlay") {
            window->quickText()->setText(QStringLiteral("Xin chào"));
            window->overlayToggle()->setChecked(true);
        }
        if (state == "pattern") {
            const QList<QAction *> actions = window->testPatternButton()->menu()->actions();
            actions.at(2)->trigger();
        }
        if (state == "matrix") {
            // To a loopback port nobody listens on: only the sender's own state matters here.
            window->matrix()->setPortOverride(47999);
            window->openMatrixDialog();
            auto *host = window->ledMatrixDialog()->findChild<QLineEdit *>("host");
            QVERIFY(host);
            host->setText(QStringLiteral("127.0.0.1"));
            QTest::keyClick(host, Qt::Key_Return);
            window->ledMatrixDialog()->findChild<QPushButton *>("start")->click();
            QVERIFY(window->matrix()->isActive());
        }
        window->ledToggle()->setChecked(true);
        window->scenesStrip()->setCurrentRow(2);
        window->editCanvas()->setSelectedLayer(window->currentProject().scenes.at(2).layers.at(0).id);
        window->syncInspector();
        advance();

        Engine *engine = window->liveEngine();
        OutputWindow *output = window->output();
        MatrixSender *sender = window->matrix();
        const bool sending = sender->isActive();
        const QString program = engine->programId();
        const QString outgoing = engine->previousId();
        const QImage frame = engine->lastFrame.copy();
        const TestPattern pattern = engine->testPattern;
        const QString testText = window->testPatternButton()->text();

        MainWindow *old = window.release();
        QPointer<MainWindow> gone(old);
        window.reset(old->changeLanguage(QStringLiteral("en")));
        QVERIFY(window.get() != old);
        QTRY_VERIFY(gone.isNull());

        // The same runtime objects, still running.
        QCOMPARE(window->liveEngine(), engine);
        QCOMPARE(window->output(), output);
        QCOMPARE(window->matrix(), sender);
        QVERIFY(output->isVisible());
        QVERIFY(window->ledToggle()->isChecked());
        QCOMPARE(window->ledToggle()->text(), i18n::tr("TẮT MÀN LED"));
        QCOMPARE(sender->isActive(), sending);
        QCOMPARE(engine->programId(), program);
        QCOMPARE(engine->previousId(), outgoing);
        QCOMPARE(window->freezeToggle()->isChecked(), state == "freeze");
        QCOMPARE(window->blackoutToggle()->isChecked(), state == "blackout");
        QCOMPARE(window->overlayToggle()->isChecked(), state == "overlay");
        QCOMPARE(engine->overlay.has_value(), state == "overlay");
        QCOMPARE(engine->testPattern, pattern);
        if (state == "pattern")
            QVERIFY(window->testPatternButton()->text() != testText); // now in English
        QVERIFY2(window->statusText()->text().endsWith(state == "transition" ? QStringLiteral("Finale")
                                                                             : QStringLiteral("Song")),
                 qPrintable(window->statusText()->text()));
        // The edited scene and the selected layer.
        QCOMPARE(window->currentSceneIndex(), 2);
        QCOMPARE(window->editCanvas()->selectedLayer(), window->currentProject().scenes.at(2).layers.at(0).id);

        // The next frame is the picture the wall had (a transition moves on, so only the still states compare).
        if (state != "transition" && state != "overlay") {
            advance();
            QCOMPARE(engine->lastFrame, frame);
        }
        window->ledToggle()->setChecked(false);
        window->stopMatrix();
    }

    // Every control an operator edits with has a name that screen readers and automation can use.
    void controlsHaveAccessibleNames()
    {
        window->openMatrixDialog();
        QList<QWidget *> roots = {window.get(), window->ledMatrixDialog()};
        for (QWidget *root : roots) {
            QList<QWidget *> controls;
            for (auto *w : root->findChildren<QAbstractSpinBox *>())
                controls << w;
            for (auto *w : root->findChildren<QAbstractSlider *>())
                controls << w;
            for (auto *w : root->findChildren<QComboBox *>())
                controls << w;
            for (auto *w : root->findChildren<QListWidget *>())
                controls << w;
            for (auto *w : root->findChildren<QLineEdit *>())
                controls << w;
            for (auto *w : root->findChildren<QPlainTextEdit *>())
                controls << w;
            for (QWidget *w : std::as_const(controls)) {
                // Parts of a composite control (a combo's line edit, a scroll area's bars) speak through it.
                if (qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget()))
                    continue;
                if (qobject_cast<QAbstractSlider *>(w) && !qobject_cast<QSlider *>(w))
                    continue;
                QVERIFY2(!w->accessibleName().isEmpty(),
                         qPrintable(QStringLiteral("%1 %2 in %3")
                                        .arg(w->metaObject()->className(), w->objectName(),
                                             w->parentWidget() ? w->parentWidget()->objectName() : QString())));
            }
        }
    }

    // At the default window size every top bar button shows its whole name, and every effect's name fits its cell
    // on at most two lines, in the languages with the longest words.
    void namesFitAtTheDefaultSize_data()
    {
        QTest::addColumn<QString>("code");
        for (const char *code : {"vi", "en", "ru", "fr", "fil", "es", "ur", "ms", "km"})
            QTest::newRow(code) << QString(code);
    }
    void namesFitAtTheDefaultSize()
    {
        QFETCH(QString, code);
        window.reset();
        applyInterfaceLanguage(code);
        window = std::make_unique<MainWindow>();
        window->resize(1440, 860);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The window really is that size: a minimum wider than it would make Qt widen the window instead.
        QVERIFY2(window->minimumSizeHint().width() <= 1440, qPrintable(QString::number(window->minimumSizeHint().width())));
        QCOMPARE(window->width(), 1440);
        auto *bar = window->findChild<QWidget *>("topbar");
        QVERIFY(bar);
        for (QPushButton *button : bar->findChildren<QPushButton *>()) {
            QVERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(button->text())
                                    .arg(button->width())
                                    .arg(button->sizeHint().width())));
        }
        QListWidget *grid = window->effectsGrid();
        const QFontMetrics metrics = grid->fontMetrics();
        for (int row = 0; row < grid->count(); ++row) {
            const QStringList lines = grid->item(row)->text().split('\n');
            QVERIFY2(lines.size() <= 2, qPrintable(grid->item(row)->text()));
            for (const QString &line : lines)
                QVERIFY2(metrics.horizontalAdvance(line) <= grid->gridSize().width() - 6, qPrintable(line));
        }
    }

    // The matrix dialog closes from a button of its own, and closing it leaves the sending as it was.
    void matrixDialogCloses()
    {
        window->matrix()->setPortOverride(47999);
        window->openMatrixDialog();
        MatrixDialog *dialog = window->ledMatrixDialog();
        auto *host = dialog->findChild<QLineEdit *>("host");
        host->setText(QStringLiteral("127.0.0.1"));
        QTest::keyClick(host, Qt::Key_Return);
        dialog->findChild<QPushButton *>("start")->click();
        QVERIFY(window->matrix()->isActive());
        auto *close = dialog->findChild<QPushButton *>("close");
        QVERIFY(close);
        QCOMPARE(close->text(), i18n::tr("Đóng"));
        close->click();
        QVERIFY(!dialog->isVisible());
        QVERIFY(window->matrix()->isActive());
        window->stopMatrix();
    }

    // Delete in the zones list and the layers list removes what is selected there, as on the canvas.
    void deleteKeyInLists()
    {
        window->sideTabs()->setCurrentIndex(2);
        window->editCanvas()->setSelectedZone(window->currentProject().zones.at(0).id);
        window->refreshZoneList();
        auto *zones = window->findChild<QListWidget *>("zoneList");
        zones->setFocus();
        QTRY_VERIFY(zones->hasFocus());
        QTest::keyClick(zones, Qt::Key_Delete);
        QVERIFY(window->currentProject().zones.isEmpty());

        window->scenesStrip()->setCurrentRow(1);
        window->editCanvas()->setSelectedLayer(window->currentProject().scenes.at(1).layers.at(0).id);
        window->refreshLayers();
        window->layerList()->setFocus();
        QTRY_VERIFY(window->layerList()->hasFocus());
        QTest::keyClick(window->layerList(), Qt::Key_Delete);
        QVERIFY(window->currentProject().scenes.at(1).layers.isEmpty());
    }
};

QTEST_MAIN(TestOperatorSafety)
#include "tst_operatorsafety.moc"
