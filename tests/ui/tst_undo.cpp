/*
 * Drives a real main window through its buttons, fields, shortcuts and canvas, and checks that
 * edits can be undone and redone. For each test, init shows a new window and loads the small
 * project built by show. The undo tests compare JSON snapshots of the project from before and
 * after an edit, while viewsMatch holds the widgets against the project. Two orders matter: the
 * selection has to be set before propertyEdit is called, and the answer to a dialog has to be
 * armed before the click that opens it.
 */
#include "app/startup.h"
#include "model/projectfile.h"
#include "output/matrixdialog.h"
#include "output/outputwindow.h"
#include "render/engine.h"
#include "tests/support/modal.h"
#include "tests/support/pixels.h"
#include "ui/canvas.h"
#include "ui/librarylist.h"
#include "ui/mainwindow.h"
#include "ui/properties.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontComboBox>
#include <QInputDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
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
#include <optional>

namespace {

using support::answerBox;
using support::onNextModal;

// path: the video layer's file (its contents need not be a clip).
Project show(const QString &path = QStringLiteral("clip.mp4"))
{
    Project p = Project::createNew();
    // Starts from "cut" so that the "transition" edit, which picks "fade", is a real change and
    // makes a step.
    p.transition = QStringLiteral("cut");
    p.scenes[0].name = QStringLiteral("Intro");
    Layer text;
    text.id = newId();
    text.type = LayerType::Text;
    text.text = text.name = QStringLiteral("LIVE");
    // Spans x 0 to 1920 and y 700 to 1000, clear of the other two layers, so a click at (960, 850)
    // can only hit the text.
    text.rect = QRectF(0, 700, 1920, 300);
    Layer effect;
    effect.id = newId();
    effect.type = LayerType::Effect;
    effect.effect = QStringLiteral("plasma");
    // The same rectangle as the first zone below. One set of mouse points then serves both: (300,
    // 250) lies inside and (500, 400) is the bottom right corner, whether the canvas edits layers
    // or zones.
    effect.rect = QRectF(100, 100, 400, 300);
    Layer video;
    video.id = newId();
    video.type = LayerType::Video;
    video.name = QStringLiteral("clip");
    video.path = path;
    video.rect = QRectF(1200, 100, 500, 300);
    // The order matters to the tests: index 0 is the text at the bottom, 1 the effect, 2 the video
    // on top. The layer list shows them the other way round, so index i stands in row 2 - i.
    p.scenes[0].layers = {text, effect, video};
    // Two more scenes give the scene tests a middle one: row 1, "Song", is the one they select,
    // rename, duplicate and delete. Each needs its own id, because scenes are compared and found
    // by id.
    for (const char *name : {"Song", "Finale"}) {
        Scene s;
        s.id = newId();
        s.name = QString::fromUtf8(name);
        p.scenes.append(s);
    }
    // The returned reference is used to style the new zone in place, before the next call adds
    // another zone to the same list.
    makeNewZone(p.zones, p.height, ZoneShape::Rectangle, QRectF(100, 100, 400, 300)).border.style =
        QStringLiteral("chase");
    // This zone and the next leave the area around (1300, 800) free: the ellipse ends at y 700 and
    // the last rectangle at x 900. The "draw zone" drag starts there, so it doesn't grab a zone
    // that exists.
    makeNewZone(p.zones, p.height, ZoneShape::Ellipse, QRectF(1000, 200, 600, 500));
    makeNewZone(p.zones, p.height, ZoneShape::Rectangle, QRectF(600, 650, 300, 200));
    return p;
}

// Turns a whole project into bytes, so that one comparison covers each value writeProject puts
// out. State kept outside the project, such as the selection, isn't part of it and is checked
// separately.
QByteArray json(const Project &p)
{
    return QJsonDocument(writeProject(p, QString())).toJson(QJsonDocument::Compact);
}

} // namespace

// Holds one window per test row. The helpers come first: finders for widgets, mouse and key input
// in frame coordinates, then the checks and edits which the test slots combine.
class TestUndo : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // Belongs to the window, so it has to be fetched again whenever the window is replaced, as
    // init and the language test do.
    Canvas *canvas = nullptr;
    // Lives as long as the test object, so the clip written once in initTestCase is there for all
    // rows. Saved projects go here too, and the folder is removed at the end.
    QTemporaryDir dir;

    // Asks the window on each call, so it still gives the right project after a load or after the
    // window itself was replaced.
    const Project &project() const { return window->currentProject(); }
    // Finds a widget by object name and type; a wrong name or a wrong type gives null.
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QString(name)); }
    // The shown button of that name (panels share names: "Màu 1" of a border and of an effect).
    QPushButton *button(const QString &text) const
    {
        // Remembers the first hidden match as a fallback. That lets a test click a button on a tab
        // that isn't in front, while a visible button of the same text still wins. Null comes back
        // only when no button has the text.
        QPushButton *hidden = nullptr;
        for (QPushButton *b : window->findChildren<QPushButton *>()) {
            if (b->text() == text && b->isVisibleTo(window.get()))
                return b;
            if (b->text() == text && !hidden)
                hidden = b;
        }
        return hidden;
    }
    QComboBox *transitionCombo() const
    {
        // The combo is recognised by its item data, since it has to offer both "cut" and "fade".
        // This doesn't depend on an object name or on the interface language.
        for (QComboBox *c : window->findChildren<QComboBox *>()) {
            if (c->findData(QStringLiteral("cut")) >= 0 && c->findData(QStringLiteral("fade")) >= 0)
                return c;
        }
        return nullptr;
    }
    QSpinBox *transitionSpin() const
    {
        // Recognised by its unit: the first spin box whose suffix is " ms" is taken.
        for (QSpinBox *s : window->findChildren<QSpinBox *>()) {
            if (s->suffix() == QLatin1String(" ms"))
                return s;
        }
        return nullptr;
    }
    // Looks for the marker with its spaces, so a plain asterisk inside a project name doesn't
    // count.
    bool titleDirty() const { return window->windowTitle().contains(QStringLiteral(" * ")); }
    void press(const QPointF &frame)
    {
        // Tests give points in frame coordinates, and toWidget turns them into widget ones. The
        // result is rounded to a whole pixel, so on a scaled canvas the press can land slightly
        // off the given point.
        QTest::mousePress(canvas, Qt::LeftButton, {}, canvas->toWidget(frame).toPoint());
    }
    void moveTo(const QPointF &frame)
    {
        const QPointF at = canvas->toWidget(frame);
        // A move during a drag has no changed button but the left one held, hence NoButton
        // followed by LeftButton. The event is built by hand to carry that held button, and
        // sendEvent delivers it before returning.
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &move);
    }
    void release(const QPointF &frame)
    {
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, canvas->toWidget(frame).toPoint());
    }
    void drag(const QPointF &from, const QPointF &to)
    {
        // One move is enough to make a drag, and the release at the same point adds no further
        // distance.
        press(from);
        moveTo(to);
        release(to);
    }
    void keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        // Shortcuts need an active window; a closed dialog may have left none.
        if (!QApplication::activeWindow()) {
            // Waits until the window is really active, because the key below would otherwise be
            // sent before shortcuts can fire.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        }
        // Focus goes to the canvas first. A text field or spin box holding it would take Ctrl+Z
        // for its own typing history instead of leaving it to the window.
        canvas->setFocus();
        QTest::keyClick(canvas, key, modifiers);
    }

    // Every view shows the project as it is: scenes strip (names, thumbnails when asked), zones list and editor,
    // stage controls, canvas, matrix dialog; and the selection names items that exist.
    void viewsMatch(bool thumbnails)
    {
        const Project &p = project();
        const int current = window->currentSceneIndex();
        // Checked first because the index is used below to reach into the scenes; a stale one
        // after an undo would read out of range. A failed check returns from viewsMatch only, and
        // the calling test goes on, marked as failed.
        QVERIFY(current >= 0 && current < p.scenes.size());
        QListWidget *strip = window->scenesStrip();
        QCOMPARE(strip->count(), p.scenes.size());
        QCOMPARE(strip->currentRow(), current);
        for (int i = 0; i < p.scenes.size(); ++i) {
            QCOMPARE(strip->item(i)->toolTip(), p.scenes.at(i).name);
            if (thumbnails) {
                const QImage shown = strip->item(i)->icon().pixmap(QSize(112, 63)).toImage();
                // A text drawn before its kept masks exist may round a level or two differently from one drawn
                // after; a thumbnail left from before the edit differs far more.
                QVERIFY2(support::sameWithin(shown, window->sceneThumbnail(p.scenes.at(i)).toImage(), 3),
                         qPrintable(QString("scene %1").arg(i)));
            }
        }
        // Compares ids rather than names, since a duplicated scene could look alike.
        QCOMPARE(canvas->currentScene()->id, p.scenes.at(current).id);
        auto *zones = child<QListWidget>("zoneList");
        QCOMPARE(zones->count(), p.zones.size());
        for (int i = 0; i < p.zones.size(); ++i)
            QCOMPARE(zones->item(i)->text(), p.zones.at(i).name);
        QCOMPARE(child<QComboBox>("fillModeCombo")->currentIndex(), int(p.fill));
        QCOMPARE(transitionCombo()->currentData().toString(), p.transition);
        QCOMPARE(transitionSpin()->value(), p.transitionMs);
        // An undo can remove the item that was selected. An id left pointing at nothing fails
        // here, while an empty id means no selection and is fine.
        const QString zoneId = canvas->selectedZone();
        QVERIFY(zoneId.isEmpty() || p.zoneById(zoneId));
        QVERIFY(canvas->selectedLayer().isEmpty() || p.scenes.at(current).layerById(canvas->selectedLayer()));
        // isHidden tells whether the editor itself was hidden. It stays false when the editor
        // merely sits on a tab that isn't in front, so this holds whichever tab is open.
        QCOMPARE(child<QWidget>("zoneEditor")->isHidden(), zoneId.isEmpty());
        if (const Zone *zone = p.zoneById(zoneId)) {
            QCOMPARE(child<QSpinBox>("zoneXSpin")->value(), qRound(zone->rect.x()));
            QCOMPARE(child<QSpinBox>("zoneWSpin")->value(), qRound(zone->rect.width()));
            QCOMPARE(child<QSpinBox>("borderWidthSpin")->value(), zone->border.width);
            // The slider holds whole hundredths: a speed of 1.5 has to show as 150. Opacity,
            // volume and the layer speed below are compared the same way.
            QCOMPARE(child<QSlider>("borderSpeedSlider")->value(), qRound(zone->border.speed * 100));
            QCOMPARE(child<QComboBox>("borderStyleCombo")->currentData().toString(), zone->border.style);
        }
        // Checked only while the dialog exists, as in the "matrix" edit; it has to follow undo
        // while it stays open.
        if (MatrixDialog *dialog = window->ledMatrixDialog())
            QCOMPARE(dialog->findChild<QSpinBox *>("brightness")->value(), p.controllers[0].brightness);
        // Layer list top first with visibility, the selected layer's editors, the library.
        const QList<Layer> &layers = p.scenes.at(current).layers;
        QListWidget *layerList = window->layerList();
        QCOMPARE(layerList->count(), layers.size());
        for (int row = 0; row < layers.size(); ++row) {
            // Row 0 is the last layer. With three layers, row 0 reads index 2 and row 2 reads
            // index 0.
            const Layer &l = layers.at(layers.size() - 1 - row);
            QCOMPARE(layerList->item(row)->data(Qt::UserRole).toString(), l.id);
            QCOMPARE(layerList->item(row)->text(), layerListName(l));
            QCOMPARE(layerList->item(row)->checkState() == Qt::Checked, l.visible);
        }
        // The selected id is looked up in the current scene only, and null means no layer is
        // selected, in which case the inspector has to be hidden.
        const Layer *selected = p.scenes.at(current).layerById(canvas->selectedLayer());
        QCOMPARE(child<QWidget>("propertiesScroll")->isHidden(), selected == nullptr);
        if (selected) {
            QCOMPARE(child<QSpinBox>("layerXSpin")->value(), qRound(selected->rect.x()));
            QCOMPARE(child<QSpinBox>("layerWSpin")->value(), qRound(selected->rect.width()));
            QCOMPARE(child<QSlider>("opacitySlider")->value(), qRound(selected->opacity * 100));
            // The fields below belong to one kind of layer, so they are compared only for that
            // kind; for others the widgets may hold anything.
            if (selected->type == LayerType::Effect) {
                QCOMPARE(child<QComboBox>("effectCombo")->currentData().toString(), selected->effect);
                QCOMPARE(child<QSlider>("densitySlider")->value(), selected->density);
            }
            if (selected->type == LayerType::Text) {
                QCOMPARE(child<QPlainTextEdit>("textEdit")->toPlainText(), selected->text);
                QCOMPARE(child<QComboBox>("textFxCombo")->currentData().toString(), selected->textFx);
                QCOMPARE(child<QSpinBox>("fontSizeSpin")->value(), selected->fontSize);
                QCOMPARE(child<QSpinBox>("outlineSpin")->value(), selected->outlineWidth);
            }
            if (selected->type == LayerType::Text || selected->type == LayerType::Effect)
                QCOMPARE(child<QSlider>("speedSlider")->value(), qRound(selected->speed * 100));
            if (selected->type == LayerType::Video) {
                QCOMPARE(child<QCheckBox>("loopCheck")->isChecked(), selected->loop);
                QCOMPARE(child<QSlider>("volumeSlider")->value(), qRound(selected->volume * 100));
            }
        }
        QCOMPARE(window->library()->count(), p.media.size());
    }

    // An edit of "layer property N" or "zone property N": row N of the inspector's or the zone editor's table, on
    // the selected layer or the first zone.
    struct PropertyEdit
    {
        // Decides how setThroughField writes to the widget and how fieldValue reads it back.
        Field field;
        QWidget *widget;
        std::function<QVariant()> held; // the property as the project holds it now
    };
    // Splits "layer property 3" into three words and takes row 3 of the table. Names without
    // "property" as the middle word, such as "delete all zones", give nullopt, and perform then
    // treats them as named edits. The number has to be a valid row.
    std::optional<PropertyEdit> propertyEdit(const QString &edit) const
    {
        const QStringList words = edit.split(' ');
        if (words.size() != 3 || words.at(1) != "property")
            return std::nullopt;
        const int i = words.at(2).toInt();
        if (words.at(0) == "layer") {
            const LayerProperty &row = layerProperties().at(i);
            // The id is taken now, so the layer has to be selected before this call. The function
            // looks the layer up again by id each time it runs, because undo and redo can change
            // what the project holds. It dereferences the result, so the layer must still exist
            // then. The row is captured by reference and has to outlive the function.
            const QString id = canvas->selectedLayer();
            return PropertyEdit{row.field, child<QWidget>(row.object),
                                [this, &row, id] { return row.read(*project().scenes.at(0).layerById(id)); }};
        }
        // Reached for any first word other than "layer". Zone edits use the first zone whatever is
        // selected, so the caller selects that zone to make the editor show it.
        const ZoneProperty &row = zoneProperties().at(i);
        const QString id = project().zones.at(0).id;
        return PropertyEdit{row.field, child<QWidget>(row.object),
                            [this, &row, id] { return row.read(*project().zoneById(id)); }};
    }
    // Puts another value into the field as an operator would: a third into a range (two thirds when it is there
    // already), the next choice, another font, a colour from the dialog, the other check state, another text.
    void setThroughField(Field field, QWidget *widget, int round = 0)
    {
        // Picks a value that differs from the present one, also on a second call. In a range of 0
        // to 300 the first call gives 100; when the value is 100 already, it gives 200. The range
        // has to span at least 2, or both results are the same.
        auto within = [](int value, int low, int high) {
            const int third = low + (high - low) / 3;
            return value == third ? low + 2 * (high - low) / 3 : third;
        };
        switch (field) {
        case Field::Spin: {
            auto *spin = qobject_cast<QSpinBox *>(widget);
            spin->setValue(within(spin->value(), spin->minimum(), spin->maximum()));
            break;
        }
        case Field::Slider: {
            auto *slider = qobject_cast<QSlider *>(widget);
            slider->setValue(within(slider->value(), slider->minimum(), slider->maximum()));
            break;
        }
        case Field::Choice: {
            auto *combo = qobject_cast<QComboBox *>(widget);
            // Goes round at the end: with four entries, index 3 is followed by 0. At least two
            // entries are needed for a change.
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            break;
        }
        case Field::Font: {
            auto *fonts = qobject_cast<QFontComboBox *>(widget);
            // Moves between the first two fonts only, so the result doesn't depend on how many
            // fonts the machine has.
            fonts->setCurrentIndex(fonts->currentIndex() == 0 ? 1 : 0);
            break;
        }
        case Field::Colour:
            // Armed before the click, so the handler is in place when the dialog comes up. The
            // round is captured by value because the handler runs later.
            onNextModal([round](QWidget *w) {
                if (auto *dialog = qobject_cast<QColorDialog *>(w)) {
                    // The round goes into the blue part, 0x56 and then 0x57, so two edits in a row
                    // give two different colours.
                    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56 + round));
                    dialog->accept();
                }
            });
            qobject_cast<QPushButton *>(widget)->click();
            break;
        case Field::Check:
            qobject_cast<QCheckBox *>(widget)->toggle();
            break;
        case Field::Text:
            // Adds one "!" per round: "ENCORE" for round 0 and "ENCORE!" for round 1, so the
            // second edit changes the text again.
            qobject_cast<QPlainTextEdit *>(widget)->setPlainText(QStringLiteral("ENCORE") + QString(round, '!'));
            break;
        }
    }

    void perform(const QString &edit)
    {
        // Table properties go through their field. The rest are matched by name below and rely on
        // the caller having set the tab, the selection and, for the matrix, the open dialog.
        if (const std::optional<PropertyEdit> property = propertyEdit(edit)) {
            setThroughField(property->field, property->widget);
            return;
        }
        if (edit == "preset") {
            answerBox(QMessageBox::Yes);
            button("Dùng mẫu này")->click();
        } else if (edit == "draw zone") {
            button("Chữ nhật")->click();
            // Starts on an empty part of the canvas and spans 400 by 200.
            drag(QPointF(1300, 800), QPointF(1700, 1000));
        } else if (edit == "move zone" || edit == "move layer") {
            // Grabs the inside of the rectangle that the effect layer and the first zone share and
            // pulls it by 120 and 80. The open tab decides which of the two moves.
            drag(QPointF(300, 250), QPointF(420, 330));
        } else if (edit == "resize zone" || edit == "resize layer") {
            // Starts exactly on the bottom right corner, (500, 400), so the drag resizes instead
            // of moving.
            drag(QPointF(500, 400), QPointF(650, 480));
        } else if (edit == "zone x") {
            child<QSpinBox>("zoneXSpin")->setValue(150);
        } else if (edit == "border to all") {
            button("Áp viền này cho mọi vùng")->click();
        } else if (edit == "delete zone") {
            button("Xóa vùng đang chọn")->click();
        } else if (edit == "delete all zones") {
            button("Xóa hết vùng")->click();
        } else if (edit == "fill mode") {
            child<QComboBox>("fillModeCombo")->setCurrentIndex(1);
        } else if (edit == "transition") {
            transitionCombo()->setCurrentIndex(transitionCombo()->findData(QStringLiteral("fade")));
        } else if (edit == "transition time") {
            transitionSpin()->setValue(1500);
        } else if (edit == "add text") {
            button("Thêm vào cảnh")->click();
        } else if (edit == "nudge layer") {
            keys(Qt::Key_Right, Qt::ShiftModifier);
        } else if (edit == "delete layer") {
            keys(Qt::Key_Delete, Qt::NoModifier);
        } else if (edit == "add scene") {
            button("+ Cảnh")->click();
        } else if (edit == "duplicate scene") {
            button("Nhân bản")->click();
        } else if (edit == "rename scene") {
            onNextModal([](QWidget *w) {
                if (auto *dialog = qobject_cast<QInputDialog *>(w)) {
                    // None of the three scenes has this name, so accepting the dialog is a real
                    // change.
                    dialog->setTextValue(QStringLiteral("Encore"));
                    dialog->accept();
                }
            });
            button("Đổi tên")->click();
        } else if (edit == "delete scene") {
            answerBox(QMessageBox::Yes);
            button("Xóa cảnh")->click();
        } else if (edit == "screen setup") {
            onNextModal([](QWidget *w) {
                // Takes the first spin box by its place among the dialog's children, so the order
                // of the fields there matters to this test.
                w->findChildren<QSpinBox *>().first()->setValue(1280);
                w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
            button("Cài đặt màn LED")->click();
        } else if (edit == "matrix") {
            window->ledMatrixDialog()->findChild<QSpinBox *>("brightness")->setValue(77);
        } else if (edit == "layer x") {
            child<QSpinBox>("layerXSpin")->setValue(321);
        } else if (edit == "fill frame") {
            button("Phủ kín khung")->click();
        } else if (edit == "layer hidden") {
            // Row 0 is the video on top, not the selected effect, so the edit also shows that
            // hiding a layer doesn't need it to be selected.
            window->layerList()->item(0)->setCheckState(Qt::Unchecked);
        } else if (edit == "layer down") {
            // The selected effect has the text below it, so there is room to move down.
            button("▼")->click();
        } else if (edit == "add effect") {
            // The effects tab comes first, then a choice in the grid, since the button adds the
            // chosen effect. Its text starts with "+ ", which keeps it apart from the button for
            // text, as button compares the whole text.
            window->sideTabs()->setCurrentIndex(1);
            window->effectsGrid()->setCurrentRow(0);
            button("+ Thêm vào cảnh")->click();
        } else if (edit == "library import") {
            window->addToLibrary({dir.filePath("clip.mp4")});
        } else if (edit == "add media") {
            window->addMediaLayer(dir.filePath("clip.mp4"), QPointF(-1, -1));
        } else {
            // A data row with a name that has no branch fails here with that name.
            QFAIL(qPrintable("unknown edit " + edit));
        }
    }

private slots:
    void initTestCase()
    {
        // Runs once, before the first window is built.
        configureApplication(*qApp);
        QVERIFY(dir.isValid());
        // The video layer's file: there, so nothing asks about missing media.
        QFile clip(dir.filePath("clip.mp4"));
        // The file is written only if it opened. It is flushed and closed when clip goes out of
        // scope, before any test loads the project.
        QVERIFY(clip.open(QIODevice::WriteOnly) && clip.write("not a clip") > 0);
    }
    void init()
    {
        // Runs before each test function and each data row, so no history, selection or open panel
        // carries over from the last one.
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->frameClock()->stop(); // frames are ticked by hand where a test needs them
        // Fetched anew because the old pointer went away with the old window.
        canvas = window->editCanvas();
        window->loadProject(show(dir.filePath("clip.mp4")), QString());
    }
    void cleanup()
    {
        // Comes before the reset, because the output window is reached through the main window. A
        // test that switched it on leaves it visible.
        window->output()->hide();
        window.reset();
    }

    // Each kind of edit: one named step; undo gives back the state before with every view showing it, clean again;
    // redo gives the state after; the three keys do what the buttons do.
    void editUndoRedo_data()
    {
        // Names the edit for perform. It can differ from the row's own name: the row "matrix
        // settings" runs the edit "matrix".
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("tab"); // 0 the canvas edits layers, 2 zones
        // The name of the history step, which the tests also expect after "Hoàn tác: " and "Làm
        // lại: " in the tooltips. It need not be the text of the button: the rename button reads
        // "Đổi tên" but the step "Đổi tên cảnh".
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("undoSelects"); // what the selection is after undo, beyond being valid

        QTest::newRow("preset") << "preset" << 2 << "Mẫu bố cục"
                                << "zone 1";
        QTest::newRow("draw zone") << "draw zone" << 2 << "Vẽ vùng"
                                   << "zone 1";
        QTest::newRow("move zone") << "move zone" << 2 << "Di chuyển vùng"
                                   << "zone 1";
        QTest::newRow("resize zone") << "resize zone" << 2 << "Đổi cỡ vùng"
                                     << "zone 1";
        QTest::newRow("zone x") << "zone x" << 2 << "Kích thước vùng (px)"
                                << "zone 1";
        QTest::newRow("border to all") << "border to all" << 2 << "Áp viền này cho mọi vùng"
                                       << "zone 1";
        QTest::newRow("delete zone") << "delete zone" << 2 << "Xóa vùng đang chọn"
                                     << "zone 1";
        QTest::newRow("delete all zones") << "delete all zones" << 2 << "Xóa hết vùng"
                                          << "zone 1";
        QTest::newRow("fill mode") << "fill mode" << 2 << "Một hình trải qua các vùng"
                                   << "";
        QTest::newRow("transition") << "transition" << 0 << "Chuyển cảnh"
                                    << "";
        QTest::newRow("transition time") << "transition time" << 0 << "Chuyển cảnh"
                                         << "";
        // "layer" expects the layer that was selected before the edit, not the one just added.
        QTest::newRow("add text") << "add text" << 0 << "Thêm vào cảnh"
                                  << "layer";
        QTest::newRow("move layer") << "move layer" << 0 << "Di chuyển lớp"
                                    << "layer";
        QTest::newRow("resize layer") << "resize layer" << 0 << "Đổi cỡ lớp"
                                      << "layer";
        QTest::newRow("nudge layer") << "nudge layer" << 0 << "Di chuyển lớp"
                                     << "layer";
        QTest::newRow("delete layer") << "delete layer" << 0 << "Xóa lớp"
                                      << "layer";
        // "scene 2" is row 1, the one selected before the edit. Adding or deleting a scene can
        // move the current row, and undo has to bring it back.
        QTest::newRow("add scene") << "add scene" << 0 << "+ Cảnh"
                                   << "scene 2";
        QTest::newRow("duplicate scene") << "duplicate scene" << 0 << "Nhân bản"
                                         << "scene 2";
        QTest::newRow("rename scene") << "rename scene" << 0 << "Đổi tên cảnh"
                                      << "scene 2";
        QTest::newRow("delete scene") << "delete scene" << 0 << "Xóa cảnh"
                                      << "scene 2";
        QTest::newRow("screen setup") << "screen setup" << 0 << "Cài đặt màn LED"
                                      << "";
        QTest::newRow("matrix settings") << "matrix" << 0 << "Điều khiển LED Matrix"
                                         << "";
        QTest::newRow("layer position") << "layer x" << 0 << "Vị trí và kích thước"
                                        << "layer";
        QTest::newRow("fill frame") << "fill frame" << 0 << "Phủ kín khung"
                                    << "layer";
        // Every editable property of the inspector and of the zone editor, as their tables list them.
        for (qsizetype i = 0; i < layerProperties().size(); ++i) {
            // Rows come from the table itself, so a new property is tested without a change here.
            // The number in the edit is the one propertyEdit parses back.
            const LayerProperty &row = layerProperties().at(i);
            QTest::addRow("layer: %s", row.label)
                << QString("layer property %1").arg(i) << 0 << row.stepName() << "layer";
        }
        for (qsizetype i = 0; i < zoneProperties().size(); ++i) {
            const ZoneProperty &row = zoneProperties().at(i);
            QTest::addRow("zone: %s", row.label)
                << QString("zone property %1").arg(i) << 2 << row.stepName() << "zone 1";
        }
        QTest::newRow("layer hidden") << "layer hidden" << 0 << "Hiện/ẩn lớp"
                                      << "layer";
        QTest::newRow("layer down") << "layer down" << 0 << "Đưa xuống"
                                    << "layer";
        QTest::newRow("add effect") << "add effect" << 0 << "Thêm vào cảnh"
                                    << "layer";
        QTest::newRow("library import") << "library import" << 0 << "Nhập media"
                                        << "layer";
        QTest::newRow("add media") << "add media" << 0 << "Thêm vào cảnh"
                                   << "layer";
    }
    void editUndoRedo()
    {
        QFETCH(QString, edit);
        QFETCH(int, tab);
        QFETCH(QString, step);
        QFETCH(QString, undoSelects);

        window->sideTabs()->setCurrentIndex(tab);
        // Kept as an id, since the zone may be deleted by the edit and has to come back as the
        // same one.
        const QString zone1 = project().zones.at(0).id;
        // The edit's layer: the effect, unless the property is only the text's or the video's.
        int pickedIndex = 1;
        if (edit.startsWith("layer property ")) {
            const LayerProperty &row = layerProperties().at(edit.section(' ', 2).toInt());
            // Tries the effect, then the text, then the video, and stops at the first layer the
            // property applies to. A property that only a video has thus picks index 2.
            for (int i : {1, 0, 2}) {
                if (row.appliesTo(project().scenes.at(0).layers.at(i))) {
                    pickedIndex = i;
                    break;
                }
            }
        }
        // One point inside each layer and outside the others, so the click selects exactly the
        // picked one.
        const QPointF pick = pickedIndex == 0   ? QPointF(960, 850)
                             : pickedIndex == 2 ? QPointF(1450, 250)
                                                : QPointF(300, 250);
        // Holds the picked layer, which for some properties is the text or the video rather than
        // the effect.
        const QString effectLayer = project().scenes.at(0).layers.at(pickedIndex).id;
        if (tab == 2) {
            // Zones are chosen through their list, layers by a click on the canvas. Scene edits
            // need neither. "screen setup" doesn't contain the word "scene", so it does select a
            // layer.
            child<QListWidget>("zoneList")->setCurrentRow(0);
        } else if (!edit.contains("scene")) {
            press(pick);
            release(pick);
            QCOMPARE(canvas->selectedLayer(), effectLayer);
        }
        // Works on the second scene, so undo has to return to a scene other than the first.
        if (edit.contains("scene"))
            window->scenesStrip()->setCurrentRow(1);
        if (edit == "matrix")
            window->openMatrixDialog();
        // Selecting, clicking without moving and opening the dialog must not make steps. If they
        // did, the count of one below would prove nothing about the edit.
        QVERIFY(!window->editHistory().canUndo());
        QVERIFY(!window->undoControl()->isEnabled() && !window->redoControl()->isEnabled());

        // After the selection, because a layer property binds to the layer selected at this
        // moment.
        const std::optional<PropertyEdit> property = propertyEdit(edit);
        QVariant heldBefore, shownBefore;
        if (property) {
            QVERIFY(property->widget);
            heldBefore = property->held();
            shownBefore = fieldValue(property->field, property->widget);
        }
        // Taken right before the edit, so the comparison after undo covers the edit alone.
        const QByteArray before = json(project());
        perform(edit);
        QTRY_VERIFY(window->editHistory().canUndo()); // dialogs answer from the event loop
        const QByteArray after = json(project());
        QVERIFY(after != before);
        if (property) {
            // The field's own property took the value the field shows.
            QVERIFY(property->held() != heldBefore);
            QCOMPARE(fieldValue(property->field, property->widget), property->held());
        }
        QCOMPARE(window->editHistory().stepCount(), 1);
        QCOMPARE(window->editHistory().undoStep(), step);
        QCOMPARE(window->undoControl()->toolTip(), "Hoàn tác: " + step);
        QVERIFY(window->isDirty() && titleDirty());
        // Thumbnails are left out here and compared after undo and redo below.
        viewsMatch(false);

        // The first undo goes through the button, the later ones through keys, so both ways are
        // covered in each row.
        window->undoControl()->click();
        QCOMPARE(json(project()), before);
        QVERIFY(!window->isDirty() && !titleDirty());
        // With a single step undone, nothing is left to undo and the step moves over to redo.
        QVERIFY(!window->undoControl()->isEnabled());
        QVERIFY(window->redoControl()->isEnabled());
        QCOMPARE(window->redoControl()->toolTip(), "Làm lại: " + step);
        viewsMatch(true);
        if (property) {
            QCOMPARE(property->held(), heldBefore);
            // The field has to go back as well, not just the project behind it.
            QCOMPARE(fieldValue(property->field, property->widget), shownBefore);
        }
        if (undoSelects == "zone 1")
            QCOMPARE(canvas->selectedZone(), zone1);
        if (undoSelects == "layer") {
            QCOMPARE(window->currentSceneIndex(), 0);
            QCOMPARE(canvas->selectedLayer(), effectLayer);
        }
        if (undoSelects == "scene 2")
            QCOMPARE(window->currentSceneIndex(), 1);

        // Ctrl+Y redoes, Ctrl+Z undoes and Ctrl+Shift+Z redoes again. Full snapshots are compared
        // each time, so a step that loses something on the way back and forth shows up.
        keys(Qt::Key_Y);
        QCOMPARE(json(project()), after);
        QVERIFY(window->isDirty() && titleDirty());
        viewsMatch(true);
        keys(Qt::Key_Z);
        QCOMPARE(json(project()), before);
        keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(json(project()), after);
        keys(Qt::Key_Y); // nothing more to redo
        QCOMPARE(json(project()), after);
        // Going back and forth must not add steps of its own.
        QCOMPARE(window->editHistory().stepCount(), 1);
    }

    // A continuous gesture is one step; separate ones are separate steps.
    void gestures_data()
    {
        QTest::addColumn<QString>("gesture");
        // How many steps the gesture has to leave, which is also how many undos lead back to the
        // start.
        QTest::addColumn<int>("steps");
        QTest::newRow("drag of 50 moves") << "drag" << 1;
        QTest::newRow("one slide") << "slide" << 1;
        QTest::newRow("two slides") << "slide twice" << 2;
        QTest::newRow("arrow key held down") << "held key" << 1;
        QTest::newRow("three arrow key presses") << "three keys" << 3;
        QTest::newRow("number typed") << "typed" << 1;
        QTest::newRow("number typed twice") << "typed twice" << 2;
        QTest::newRow("text typed") << "text typed" << 1;
        QTest::newRow("text typed, focus left, typed again") << "text typed twice" << 2;
        QTest::newRow("layer slider, another layer, same slider") << "slider two layers" << 2;
    }
    void gestures()
    {
        QFETCH(QString, gesture);
        QFETCH(int, steps);
        window->sideTabs()->setCurrentIndex(2);
        child<QListWidget>("zoneList")->setCurrentRow(0);
        const QByteArray before = json(project());
        // Acts like a hand on the slider: down, many small changes, up. From 200, slide(300) sets
        // 205, 210 and so on to 300, twenty changes that have to count as one step. The target has
        // to be at least 5 above the present value, or nothing changes.
        auto slide = [this](int to) {
            auto *slider = child<QSlider>("borderSpeedSlider");
            slider->setSliderDown(true);
            for (int v = slider->value() + 5; v <= to; v += 5)
                slider->setValue(v);
            slider->setSliderDown(false); // released
        };
        // Selecting all makes the digits replace the old number. A spin box that follows the
        // keyboard can report 7 and 77 on the way to 777, which still has to be one step. Return
        // ends the entry, so the next number counts as another.
        auto type = [this](const QString &digits) {
            auto *spin = child<QSpinBox>("zoneWSpin");
            spin->setFocus();
            spin->selectAll();
            QTest::keyClicks(spin, digits);
            QTest::keyClick(spin, Qt::Key_Return);
        };
        if (gesture == "drag") {
            press(QPointF(300, 250));
            // Goes in moves of 4 and 1, from (304, 251) to (500, 300), and the release comes at
            // that last point.
            for (int i = 1; i <= 50; ++i)
                moveTo(QPointF(300 + 4 * i, 250 + i));
            release(QPointF(500, 300));
        } else if (gesture == "slide") {
            slide(300);
        } else if (gesture == "slide twice") {
            slide(200);
            slide(300);
        } else if (gesture == "held key") {
            canvas->setFocus();
            for (int i = 0; i < 10; ++i) {
                // Imitates the keyboard's auto-repeat: the first press is real and the nine after
                // it are marked as repeats. The releases are marked too, except the last. So the
                // layer or zone moves ten times during one hold.
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), i > 0);
                QCoreApplication::sendEvent(canvas, &down);
                QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), i < 9);
                QCoreApplication::sendEvent(canvas, &up);
            }
        } else if (gesture == "three keys") {
            // Each call is a full press and release without the repeat mark, so these stay three
            // steps.
            for (int i = 0; i < 3; ++i)
                keys(Qt::Key_Left, Qt::NoModifier);
        } else if (gesture == "typed") {
            type("777");
        } else if (gesture == "typed twice") {
            type("777");
            type("888");
        } else if (gesture.startsWith("text typed")) {
            window->sideTabs()->setCurrentIndex(0);
            window->layerList()->setCurrentRow(1); // the text layer
            auto *editor = child<QPlainTextEdit>("textEdit");
            editor->setFocus();
            QTest::keyClicks(editor, "ENCORE");
            if (gesture == "text typed twice") {
                canvas->setFocus();
                editor->setFocus();
                QTest::keyClicks(editor, "!!");
            }
        } else if (gesture == "slider two layers") {
            window->sideTabs()->setCurrentIndex(0);
            auto *opacity = child<QSlider>("opacitySlider");
            // The same slider is used for the video in row 0 and then the effect in row 1. Changes
            // may merge only within one layer, or a single undo would touch both.
            window->layerList()->setCurrentRow(0);
            opacity->setValue(50);
            window->layerList()->setCurrentRow(1);
            opacity->setValue(30);
        }
        QCOMPARE(window->editHistory().stepCount(), steps);
        // Undoes exactly the expected number of steps. Together with the count this shows that no
        // change was left out of the steps.
        for (int i = 0; i < steps; ++i)
            window->undo();
        QCOMPARE(json(project()), before);
    }

    // Two edits in a row through one field: one step where the property is continuous (typed, slid, turned), else
    // two; undo gives back the state before either.
    void fieldEditsInARow_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("steps");
        for (qsizetype i = 0; i < layerProperties().size(); ++i) {
            const LayerProperty &row = layerProperties().at(i);
            // The flag test binds before the question mark: a property flagged Continuous expects
            // 1 step, any other 2.
            QTest::addRow("layer: %s", row.label)
                << QString("layer property %1").arg(i) << (row.flags & Continuous ? 1 : 2);
        }
        for (qsizetype i = 0; i < zoneProperties().size(); ++i) {
            const ZoneProperty &row = zoneProperties().at(i);
            QTest::addRow("zone: %s", row.label)
                << QString("zone property %1").arg(i) << (row.flags & Continuous ? 1 : 2);
        }
    }
    void fieldEditsInARow()
    {
        QFETCH(QString, edit);
        QFETCH(int, steps);
        if (edit.startsWith("zone ")) {
            window->sideTabs()->setCurrentIndex(2);
            child<QListWidget>("zoneList")->setCurrentRow(0);
        } else {
            const LayerProperty &row = layerProperties().at(edit.section(' ', 2).toInt());
            const QList<Layer> &layers = project().scenes.at(0).layers;
            // The layers list is top first: the video, the effect, the text.
            for (int i : {1, 0, 2}) {
                if (row.appliesTo(layers.at(i))) {
                    // Turns a layer index into a list row: the effect, index 1, is row 1, the
                    // text, index 0, is row 2, and the video, index 2, is row 0.
                    window->layerList()->setCurrentRow(2 - i);
                    break;
                }
            }
        }
        const std::optional<PropertyEdit> property = propertyEdit(edit);
        // The field must be one an operator could reach with this selection. A hidden one would
        // mean the property isn't offered for the layer or zone.
        QVERIFY(property && property->widget && property->widget->isVisibleTo(window.get()));
        const QByteArray before = json(project());
        setThroughField(property->field, property->widget, 0);
        // Waits for the step, because a colour dialog is answered from the event loop. The second
        // edit must not start before the first has arrived.
        QTRY_COMPARE(window->editHistory().stepCount(), 1);
        // Round 1 gives another colour or text than round 0, so this edit is a change too.
        setThroughField(property->field, property->widget, 1);
        QTRY_COMPARE(window->editHistory().stepCount(), steps);
        for (int i = 0; i < steps; ++i)
            window->undo();
        QCOMPARE(json(project()), before);
    }

    // A long session keeps the latest 300 steps; the oldest go.
    void historyIsBounded()
    {
        window->sideTabs()->setCurrentIndex(2);
        child<QListWidget>("zoneList")->setCurrentRow(0);
        const double x = project().zones.at(0).rect.x();
        // Separate presses don't merge, so this makes 305 steps, each moving the zone by 1.
        for (int i = 0; i < 305; ++i)
            keys(Qt::Key_Right, Qt::NoModifier);
        QCOMPARE(window->editHistory().stepCount(), History::kMaxSteps);
        // Undoes until the button goes grey, which is when the kept steps have run out.
        while (window->undoControl()->isEnabled())
            window->undoControl()->click();
        // Of 305 presses the last 300 can be undone, so the zone stays 5 to the right of where it
        // began.
        QCOMPARE(project().zones.at(0).rect.x(), x + 5);
        QVERIFY(window->isDirty()); // the saved state was among the dropped
    }

    void loadAndNewStartEmpty_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("new project") << false;
        QTest::newRow("open project") << true;
    }
    void loadAndNewStartEmpty()
    {
        QFETCH(bool, open);
        const QString path = dir.filePath("undo.lmvx");
        // Saves the same small project, so the opened one has three zones while a new one has
        // none.
        QVERIFY(saveProjectFile(show(dir.filePath("clip.mp4")), path));
        button("Xóa hết vùng")->click();
        window->addScene(false);
        // Leaves the deletion to undo and the added scene to redo, so both sides of the history
        // have something that must be cleared.
        window->undo(); // a step to undo and one to redo
        QVERIFY(window->editHistory().canUndo() && window->editHistory().canRedo());
        if (open) {
            QVERIFY(window->openProject(path));
        } else {
            // The window has unsaved changes here; the answer is armed so that a question about
            // them can't hold up the test.
            answerBox(QMessageBox::Discard);
            window->newProject();
        }
        QCOMPARE(window->editHistory().stepCount(), 0);
        QVERIFY(!window->undoControl()->isEnabled() && !window->redoControl()->isEnabled());
        // With no step, the tooltip is the bare word, without the colon and the name.
        QCOMPARE(window->undoControl()->toolTip(), QString("Hoàn tác"));
        QVERIFY(!window->isDirty());
        keys(Qt::Key_Z);
        // The key must do nothing. If the old steps were still there, undo would bring the deleted
        // zones of the former project into the new one.
        QCOMPARE(project().zones.size(), open ? 3 : 0);
    }

    // Saving marks the state saved: undo away from it shows " *", redo back clears it.
    void saveMarksTheSavedState()
    {
        button("Xóa hết vùng")->click();
        QVERIFY(window->saveTo(dir.filePath("saved.lmvx")));
        QVERIFY(!titleDirty());
        window->undo();
        QVERIFY(titleDirty() && window->isDirty());
        window->redo();
        QVERIFY(!titleDirty() && !window->isDirty());
        // Steps back from the saved state, which at this point could still be reached by redo.
        window->undo();
        window->addScene(false); // a new branch: the saved state cannot come back
        // Leads back to the project as it was loaded, zones included. The saved one had no zones,
        // so the title has to keep its mark.
        window->undo();
        QVERIFY(titleDirty());
    }

    // Undo while the edited scene is live: the next frame shows the restored scene, and no take happens.
    void undoOnTheLiveScene()
    {
        Engine *engine = window->liveEngine();
        // Time stands still at 5.0, so the animated effect draws the same picture on each tick and
        // frames differ only through edits.
        engine->setTimeSource([] { return 5.0; });
        window->takeLive(0, QStringLiteral("cut"));
        // The live scene and its start time are kept to prove later that undo and redo didn't take
        // it anew.
        const QString live = engine->programId();
        const double start = engine->programStart();
        // The clock was stopped in init, so a frame is drawn only when asked for here.
        window->frameTick();
        const QImage before = engine->lastFrame;

        press(QPointF(300, 250)); // the effect layer of the live scene, moved
        // A click without a move only selects the layer; the key below makes the one step.
        release(QPointF(300, 250));
        keys(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(window->editHistory().stepCount(), 1);
        window->frameTick();
        QVERIFY(engine->lastFrame != before);
        keys(Qt::Key_Z);
        window->frameTick();
        // Compared pixel for pixel, which is possible only because the time is fixed.
        QCOMPARE(engine->lastFrame, before);
        keys(Qt::Key_Y);
        window->frameTick();
        QVERIFY(engine->lastFrame != before);
        QCOMPARE(engine->programId(), live);
        QCOMPARE(engine->programStart(), start);
        // An empty previous scene means no transition is running, so the change came in as an edit
        // of the live scene.
        QVERIFY(engine->previousId().isEmpty());
        QCOMPARE(window->scenesStrip()->item(0)->text(), QString("● F1 Intro"));
    }

    // Live controls are no edits: they leave the history alone, and undo leaves them as they are.
    void liveControlsStayOutOfHistory_data()
    {
        QTest::addColumn<QString>("control");
        // Each name needs its branch in the test below, which sets the check to run for it.
        for (const char *control : {"take", "freeze", "blackout", "test pattern", "overlay", "led output"})
            QTest::newRow(control) << QString(control);
    }
    void liveControlsStayOutOfHistory()
    {
        QFETCH(QString, control);
        Engine *engine = window->liveEngine();
        window->takeLive(0, QString());
        // One ordinary edit, so there is something to undo while the control is on.
        button("Xóa hết vùng")->click();
        QCOMPARE(window->editHistory().stepCount(), 1);

        // Tells whether the control still has its effect. It is asked three times: after switching
        // on, after undo and after redo. Calling it unset would throw, so each branch has to fill
        // it.
        std::function<bool()> stillOn;
        if (control == "take") {
            keys(Qt::Key_F2, Qt::NoModifier);
            // The id is copied into the check, so it doesn't depend on the project staying
            // unchanged through undo.
            const QString id = project().scenes.at(1).id;
            stillOn = [engine, id] { return engine->programId() == id; };
        } else if (control == "freeze") {
            window->freezeToggle()->click();
            // Checks the button as well as the engine, since undo could reset one and leave the
            // other.
            stillOn = [this, engine] { return window->freezeToggle()->isChecked() && engine->isFrozen(); };
        } else if (control == "blackout") {
            window->blackoutToggle()->click();
            stillOn = [this, engine] { return window->blackoutToggle()->isChecked() && engine->blackout; };
        } else if (control == "test pattern") {
            window->testPatternButton()->menu()->actions().at(2)->trigger();
            stillOn = [engine] { return engine->testPattern == TestPattern(2); };
        } else if (control == "overlay") {
            // The text is entered before the switch, so the overlay has something to show.
            window->quickText()->setText(QStringLiteral("HELLO"));
            window->overlayToggle()->click();
            stillOn = [engine] { return engine->overlay.has_value(); };
        } else if (control == "led output") {
            window->ledToggle()->click();
            stillOn = [this] { return window->ledToggle()->isChecked() && window->output()->isVisible(); };
        }
        QVERIFY(stillOn());
        QCOMPARE(window->editHistory().stepCount(), 1);
        // The latest step is still the deletion, so the control neither added a step nor merged
        // into that one.
        QCOMPARE(window->editHistory().undoStep(), QString("Xóa hết vùng"));

        keys(Qt::Key_Z);
        // Shows that the undo really ran; otherwise a control that is still on would prove
        // nothing.
        QCOMPARE(project().zones.size(), 3);
        QVERIFY(stillOn());
        keys(Qt::Key_Y);
        QVERIFY(stillOn());
    }

    // The LED window stays on through undo and redo of the screen setup, placed as the restored setup says.
    void outputWindowFollowsTheScreenSetup()
    {
        window->ledToggle()->click();
        OutputWindow *out = window->output();
        QVERIFY(out->isVisible());
        // The place before the change is the yardstick for the undo below.
        const QRect placed = out->geometry();
        onNextModal([](QWidget *w) {
            w->findChildren<QSpinBox *>().at(2)->setValue(40); // "Lệch X (px)"
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        button("Cài đặt màn LED")->click();
        QCOMPARE(project().offsetX, 40);
        const QRect moved = out->geometry();
        // The window has to move at once with the setup, or the comparison after undo would pass
        // without anything having moved.
        QVERIFY(moved != placed);
        keys(Qt::Key_Z);
        QCOMPARE(project().offsetX, 0);
        QVERIFY(window->ledToggle()->isChecked() && out->isVisible());
        // Undo has to restore the window's place as well as the number in the project, and without
        // switching the output off.
        QCOMPARE(out->geometry(), placed);
        keys(Qt::Key_Y);
        QCOMPARE(out->geometry(), moved);
    }

    // Undo while a dialog waits for an answer does nothing: the dialog works on the project it was opened on.
    void keysWaitForDialogs()
    {
        button("Xóa hết vùng")->click();
        // Starts as true, so the test also fails if the dialog never opens and the handler never
        // runs.
        bool undone = true;
        onNextModal([this, &undone](QWidget *w) {
            QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
            // Three zones would mean that the deletion was undone behind the open dialog.
            undone = project().zones.size() == 3;
            qobject_cast<QMessageBox *>(w)->button(QMessageBox::No)->click();
        });
        window->scenesStrip()->setCurrentRow(1);
        button("Xóa cảnh")->click();
        // Read straight after the click, so the dialog has to have been answered inside it. The
        // handler writes to a local variable by reference and must not run after the test returns.
        QVERIFY(!undone);
        // The dialog was answered with No, so the scene is still there.
        QCOMPARE(project().scenes.size(), 3);
    }

    // The steps survive a language switch, and their names show in the new language.
    void languageSwitchKeepsTheSteps()
    {
        button("Xóa hết vùng")->click();
        // changeLanguage hands back a new window and the old one goes away by itself. Ownership is
        // given up first, or the reset below would delete the old window a second time.
        MainWindow *old = window.release();
        QPointer<MainWindow> gone(old);
        window.reset(old->changeLanguage("en"));
        // The old window is deleted from the event loop, so this waits until the guarded pointer
        // turns null.
        QTRY_VERIFY(gone.isNull());
        // The old canvas went with the old window, and cleanup and the helpers now work on the new
        // one.
        canvas = window->editCanvas();
        QCOMPARE(window->undoControl()->toolTip(), QString("Undo: Delete all zones"));
        QVERIFY(window->isDirty());
        window->undo();
        QCOMPARE(project().zones.size(), 3);
        // The mark of the saved state has to come over too: undoing the only step makes the
        // project clean again.
        QVERIFY(!window->isDirty());
        QCOMPARE(window->redoControl()->toolTip(), QString("Redo: Delete all zones"));
        // Puts the language back for the tests after this one, which find their buttons by
        // Vietnamese text, and removes the stored choice so it doesn't carry over into later runs.
        applyInterfaceLanguage("vi");
        QSettings().remove("language");
    }
};

// Provides main with a QApplication, which the widgets need. The moc file included after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
