/*
 * Drives a real main window through its zones tab and canvas and checks that the project, the zone
 * list, the editor fields and the title's dirty mark stay in step. Each test starts from a new
 * window loaded with the same two zones and one text layer, on the zones tab and with a clean
 * title. Tests act through widgets, found by object name or button text, or through mouse and key
 * events at project coordinates mapped to the canvas, and then read the window's current project.
 * Modal boxes and dialogs block the click that opens them, so a polling timer is started
 * beforehand to answer them from inside their event loop.
 */
#include "app/startup.h"
#include "model/zonegeometry.h"
#include "output/outputwindow.h"
#include "ui/canvas.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Answers the next modal box as soon as it is up; a box that never comes leaves the timer to expire.
QTimer *answerBox(QMessageBox::StandardButton button, bool *asked)
{
    // Owned by qApp as a fallback, but it normally deletes itself. It polls every 10 ms, so 100
    // tries give a box about one second to appear. Since it writes through asked, the caller must
    // not let that variable go out of scope while the timer lives.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, asked, tries = 0]() mutable {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box || ++tries >= 100) {
            // Stopped before the click, so no further poll can answer a second box. deleteLater is
            // needed because the timer is still inside its own timeout signal.
            timer->stop();
            timer->deleteLater();
        }
        if (box) {
            *asked = true;
            // The box must offer this button, since the returned pointer is used unchecked.
            box->button(button)->click();
        }
    });
    timer->start(10);
    return timer;
}

// Builds a zone with settings the tests later look for: the chase style, and a speed of 1.0 that
// the slider shows as 100. The polygon's points are a triangle within 0 to 1, not positions in
// project pixels.
Zone makeZone(const QRectF &rect, ZoneShape shape = ZoneShape::Rectangle)
{
    Zone zone;
    zone.id = newId();
    zone.name = QStringLiteral("Z%1").arg(rect.x());
    zone.shape = shape;
    zone.rect = rect;
    zone.radius = 12;
    if (shape == ZoneShape::Polygon)
        zone.points = {{0.5, 0}, {1, 1}, {0, 1}};
    zone.border.style = QStringLiteral("chase");
    zone.border.width = 7;
    zone.border.speed = 1.0;
    return zone;
}

// The click positions in the tests depend on this geometry. The first zone covers x 100 to 500 and
// y 100 to 400, the second x 1000 to 1600 and y 200 to 700, and the text layer the full width from
// y 700 to 1000. Changing a rectangle means checking those points again.
Project twoZones()
{
    Project p = Project::createNew();
    p.zones = {makeZone(QRectF(100, 100, 400, 300)), makeZone(QRectF(1000, 200, 600, 500), ZoneShape::Ellipse)};
    Layer text;
    text.id = newId();
    text.type = LayerType::Text;
    text.text = QStringLiteral("LIVE");
    text.rect = QRectF(0, 700, 1920, 300);
    p.scenes[0].layers = {text};
    return p;
}

} // namespace

class TestZonesPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // Borrowed from the window, so it is valid from init until cleanup destroys the window.
    Canvas *canvas = nullptr;

    // A button of the zones tab (other panels have buttons of the same names).
    QPushButton *button(const QString &text) const
    {
        // The search covers the tab's page even while another tab is in front. The text must match
        // exactly; a label that is not found gives a null pointer, which callers use unchecked.
        for (QPushButton *b : window->sideTabs()->widget(2)->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QString(name)); }
    // A reference to the window's own project, not a copy: it shows later edits, so a test that
    // needs the earlier state has to copy it first.
    const Project &project() const { return window->currentProject(); }
    bool titleDirty() const { return window->windowTitle().contains(QStringLiteral(" * ")); }
    void load(const Project &p)
    {
        window->loadProject(p, QString());
        window->sideTabs()->setCurrentIndex(2);
        // Neither loading a project nor switching to the zones tab may count as an edit. Later
        // checks of the dirty mark rely on this clean start.
        QVERIFY(!titleDirty());
    }
    // Takes project coordinates and rounds them to whole widget pixels, so the resulting rectangle
    // can differ slightly from the one asked for.
    void dragOnCanvas(const QPointF &from, const QPointF &to)
    {
        const QPoint a = canvas->toWidget(from).toPoint();
        const QPoint b = canvas->toWidget(to).toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, a);
        // A drag is reported with no button as the cause of the event but the left one among those
        // held. Without the held button the move would look like plain hovering.
        QMouseEvent move(QEvent::MouseMove, b, canvas->mapToGlobal(QPointF(b)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, b);
    }

private slots:
    // Runs once, before the first init creates a window.
    void initTestCase() { configureApplication(*qApp); }
    // Runs before each test function and again before each data row, so rows do not see each
    // other's edits.
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        canvas = window->editCanvas();
        load(twoZones());
    }
    void cleanup()
    {
        window->output()->hide();
        window.reset();
    }

    void tabDrivesModeAndTools()
    {
        QVERIFY(canvas->isZoneMode());
        // A tool other than Select is chosen first, so that the check after the tab change shows a
        // real reset.
        button("Đa giác")->click();
        QCOMPARE(canvas->currentTool(), int(Canvas::PolygonTool));
        window->sideTabs()->setCurrentIndex(0);
        QVERIFY(!canvas->isZoneMode());
        QCOMPARE(canvas->currentTool(), int(Canvas::Select));
        QVERIFY(button("Chọn / sửa")->isChecked());
        window->sideTabs()->setCurrentIndex(2);
        QVERIFY(canvas->isZoneMode());
    }

    void drawnZoneReachesListAndEditor()
    {
        button("Chữ nhật")->click();
        QVERIFY(button("Chữ nhật")->isChecked());
        dragOnCanvas(QPointF(200, 600), QPointF(800, 900));
        QCOMPARE(project().zones.size(), 3);
        // A reference into the zone list, valid only while no zone is added or removed.
        const Zone &drawn = project().zones.last();
        // Two zones were loaded, so the new one gets number 3.
        QCOMPARE(drawn.name, QString("Vùng 3"));
        auto *list = child<QListWidget>("zoneList");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentItem()->data(Qt::UserRole).toString(), drawn.id);
        QVERIFY(!child<QWidget>("zoneEditor")->isHidden());
        // Compared with the stored width, not with 600, because the drag went through whole widget
        // pixels.
        QCOMPARE(child<QSpinBox>("zoneWSpin")->value(), qRound(drawn.rect.width()));
        // Drawing one zone hands the tool back to Select.
        QVERIFY(button("Chọn / sửa")->isChecked());
        QVERIFY(titleDirty());
    }

    void selectionShowsEditor()
    {
        auto *editor = child<QWidget>("zoneEditor");
        auto *list = child<QListWidget>("zoneList");
        QVERIFY(editor->isHidden());
        list->setCurrentRow(1);
        QCOMPARE(canvas->selectedZone(), project().zones.at(1).id);
        QVERIFY(!editor->isHidden());
        QCOMPARE(child<QSpinBox>("zoneXSpin")->value(), 1000);
        QCOMPARE(child<QSpinBox>("zoneHSpin")->value(), 500);
        QCOMPARE(child<QComboBox>("borderStyleCombo")->currentData().toString(), QString("chase"));
        // A click on the canvas moves the list with it.
        const QPoint inFirst = canvas->toWidget(QPointF(300, 250)).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, inFirst);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(child<QSpinBox>("zoneXSpin")->value(), 100);
        // Below the first zone and left of the second, so the click hits neither and clears the
        // selection.
        const QPoint nowhere = canvas->toWidget(QPointF(900, 1000)).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, nowhere);
        QVERIFY(editor->isHidden());
        QVERIFY(!titleDirty()); // selecting is not editing
    }

    void presetQuestion_data()
    {
        QTest::addColumn<bool>("withZones");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        // The answer is No, yet the zones are replaced: without existing zones there is nothing to
        // confirm and the box must not appear.
        QTest::newRow("no zones: no question") << false << int(QMessageBox::No) << true;
        QTest::newRow("zones, No") << true << int(QMessageBox::No) << false;
        QTest::newRow("zones, Yes") << true << int(QMessageBox::Yes) << true;
    }
    void presetQuestion()
    {
        QFETCH(bool, withZones);
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        if (!withZones) {
            Project p = twoZones();
            p.zones.clear();
            load(p);
        }
        // A copy, because a reference would follow the project and be compared with itself.
        const QList<Zone> before = project().zones;
        child<QComboBox>("presetCombo")->setCurrentIndex(1);
        bool asked = false;
        // Started before the click, which does not return while a box is up. The QPointer turns
        // null if the timer has already deleted itself, and the delete below then does nothing.
        QPointer<QTimer> answering = answerBox(QMessageBox::StandardButton(answer), &asked);
        button("Dùng mẫu này")->click();
        delete answering; // a box that never came must not answer the next one
        QCOMPARE(asked, withZones);
        if (!replaced) {
            QCOMPARE(project().zones.size(), before.size());
            QCOMPARE(project().zones.first().id, before.first().id);
            QVERIFY(!titleDirty());
            return;
        }
        QCOMPARE(project().zones.size(), 3);
        // The first preset zone is centred across the 1920 wide frame: 480 + 960 + 480.
        QCOMPARE(project().zones.at(0).rect, QRectF(480, 86, 960, 907));
        QCOMPARE(project().zones.at(0).name, QString("Vùng 1"));
        QCOMPARE(canvas->selectedZone(), project().zones.at(0).id);
        QCOMPARE(child<QListWidget>("zoneList")->item(2)->text(), QString("Vùng 3"));
        QVERIFY(titleDirty());
    }

    void geometrySpinsKeepTheMinimum()
    {
        Project p = twoZones();
        // A width under the minimum of 8 and a fractional x, to tell what the editor shows from
        // what the project holds.
        p.zones[0].rect = QRectF(100.4, 100, 5, 300);
        load(p);
        child<QListWidget>("zoneList")->setCurrentRow(0);
        QCOMPARE(child<QSpinBox>("zoneWSpin")->value(), 8);
        QCOMPARE(project().zones[0].rect, QRectF(100.4, 100, 5, 300)); // shown, not written
        QVERIFY(!titleDirty());
        child<QSpinBox>("zoneYSpin")->setValue(120);
        // Changing one spin box writes the whole rectangle from all four: y becomes 120, but x
        // also goes from 100.4 to 100 and the width from 5 to 8.
        QCOMPARE(project().zones[0].rect, QRectF(100, 120, 8, 300));
        QVERIFY(titleDirty());
    }

    void radiusOnlyForRectangles_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("rectangle") << int(ZoneShape::Rectangle) << true;
        QTest::newRow("ellipse") << int(ZoneShape::Ellipse) << false;
        QTest::newRow("polygon") << int(ZoneShape::Polygon) << false;
    }
    void radiusOnlyForRectangles()
    {
        QFETCH(int, shape);
        QFETCH(bool, enabled);
        Project p = twoZones();
        // makeZone gives each shape the same radius of 12, so the shape alone decides whether the
        // spin box is enabled.
        p.zones = {makeZone(QRectF(10, 10, 300, 300), ZoneShape(shape))};
        load(p);
        child<QListWidget>("zoneList")->setCurrentRow(0);
        QCOMPARE(child<QSpinBox>("zoneRadiusSpin")->isEnabled(), enabled);
    }

    void borderControls()
    {
        child<QListWidget>("zoneList")->setCurrentRow(0);
        auto *speed = child<QSlider>("borderSpeedSlider");
        // The slider counts hundredths: 1.0 is shown as 100, and 250 is stored as 2.5. Selecting
        // the zone fills the slider without marking the project as changed.
        QCOMPARE(speed->value(), 100);
        QVERIFY(!titleDirty());
        speed->setValue(250);
        QCOMPARE(project().zones[0].border.speed, 2.5);
        QVERIFY(titleDirty());
        auto *style = child<QComboBox>("borderStyleCombo");
        style->setCurrentIndex(style->findData(QStringLiteral("neon")));
        QCOMPARE(project().zones[0].border.style, QString("neon"));
        child<QSpinBox>("borderWidthSpin")->setValue(21);
        child<QSpinBox>("zoneRadiusSpin")->setValue(30);
        QCOMPARE(project().zones[0].border.width, 21);
        QCOMPARE(project().zones[0].radius, 30.0);
        QCOMPARE(project().zones[1].border.style, QString("chase")); // only the selected zone

        button("Áp viền này cho mọi vùng")->click();
        // The first zone is the source and the second, still on chase until now, has to take over
        // its style, width, speed and first colour.
        for (const Zone &zone : project().zones) {
            QCOMPARE(zone.border.style, QString("neon"));
            QCOMPARE(zone.border.width, 21);
            QCOMPARE(zone.border.speed, 2.5);
            QCOMPARE(zone.border.colorA, project().zones[0].border.colorA);
        }
    }

    void colourButtons_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("accept");
        QTest::newRow("colour 1 chosen") << "Màu 1" << true;
        QTest::newRow("colour 2 chosen") << "Màu 2" << true;
        QTest::newRow("cancelled") << "Màu 1" << false;
    }
    void colourButtons()
    {
        QFETCH(QString, which);
        QFETCH(bool, accept);
        child<QListWidget>("zoneList")->setCurrentRow(0);
        // Copied before the dialog runs, since the project's own border changes when a colour is
        // accepted.
        const Border before = project().zones[0].border;
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, timer, [timer, accept] {
            if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())) {
                timer->stop();
                // Set before rejecting too, so the cancelled row shows that a colour picked in the
                // dialog is dropped.
                dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
                accept ? dialog->accept() : dialog->reject();
            }
        });
        timer->start(10);
        button(which)->click();
        // This timer stops itself but does not delete itself, so a plain delete is enough here,
        // unlike with answerBox.
        delete timer;
        const Border &after = project().zones[0].border;
        const bool first = which == "Màu 1";
        const QColor expected = accept ? QColor(0x12, 0x34, 0x56) : (first ? before.colorA : before.colorB);
        QCOMPARE(first ? after.colorA : after.colorB, expected);
        // The other colour must stay as it was, which catches buttons wired to the wrong field.
        QCOMPARE(first ? after.colorB : after.colorA, first ? before.colorB : before.colorA);
        QCOMPARE(titleDirty(), accept);
        // The button's icon is a swatch of the colour; its middle pixel is read to stay clear of
        // the edges.
        const QImage icon = button(which)->icon().pixmap(14, 14).toImage();
        QCOMPARE(icon.pixelColor(7, 7), expected);
    }

    void deleting()
    {
        // Without a selection, both the button and the direct call must leave the project and its
        // dirty mark alone.
        button("Xóa vùng đang chọn")->click(); // nothing selected
        window->deleteSelectedZone();
        QCOMPARE(project().zones.size(), 2);
        QVERIFY(!titleDirty());

        child<QListWidget>("zoneList")->setCurrentRow(1);
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_Delete);
        QCOMPARE(project().zones.size(), 1);
        QCOMPARE(canvas->selectedZone(), QString());
        QCOMPARE(child<QListWidget>("zoneList")->count(), 1);
        QVERIFY(child<QWidget>("zoneEditor")->isHidden());
        QVERIFY(titleDirty());

        // Layer mode: the Delete key takes the selected layer.
        window->sideTabs()->setCurrentIndex(0);
        // This point lies in the text layer and outside both zones. The zone count is checked
        // again after the key press, to show that Delete acted on the layer.
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->toWidget(QPointF(900, 800)).toPoint());
        QCOMPARE(canvas->selectedLayer(), project().scenes[0].layers[0].id);
        QTest::keyClick(canvas, Qt::Key_Delete);
        QVERIFY(project().scenes[0].layers.isEmpty());
        QCOMPARE(project().zones.size(), 1);

        Project empty = twoZones();
        empty.zones.clear();
        load(empty);
        // No timer answers a box here, so this button has to act without asking; a modal box would
        // block the test. The project is marked as changed even though it had no zones.
        button("Xóa hết vùng")->click();
        QVERIFY(titleDirty());
        load(twoZones());
        button("Xóa hết vùng")->click();
        QVERIFY(project().zones.isEmpty());
        QCOMPARE(child<QListWidget>("zoneList")->count(), 0);
    }

    void canvasEditsMarkDirty_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("key");
        QTest::addColumn<QPointF>("at");
        // One press of Left moves the zone by one pixel, from x = 100 to the 99 checked at the
        // end. The click before it selects the zone and leaves the title clean.
        QTest::newRow("zone nudged") << 2 << int(Qt::Key_Left) << QPointF(300, 250);
        QTest::newRow("layer nudged") << 0 << int(Qt::Key_Down) << QPointF(300, 800);
    }
    void canvasEditsMarkDirty()
    {
        QFETCH(int, tab);
        QFETCH(int, key);
        QFETCH(QPointF, at);
        window->sideTabs()->setCurrentIndex(tab);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->toWidget(at).toPoint());
        QVERIFY(!titleDirty());
        QTest::keyClick(canvas, Qt::Key(key));
        QVERIFY(titleDirty());
        if (tab == 2)
            QCOMPARE(child<QSpinBox>("zoneXSpin")->value(), 99); // the editor follows the canvas
    }

    void loadClearsSelections()
    {
        child<QListWidget>("zoneList")->setCurrentRow(0);
        // Zone and layer selections exist side by side, so both are set here to show that a load
        // clears each of them.
        canvas->setSelectedLayer(project().scenes[0].layers[0].id);
        load(twoZones());
        QCOMPARE(canvas->selectedZone(), QString());
        QCOMPARE(canvas->selectedLayer(), QString());
        QVERIFY(child<QWidget>("zoneEditor")->isHidden());
    }

    void fillMode()
    {
        auto *fill = child<QComboBox>("fillModeCombo");
        fill->setCurrentIndex(1);
        QCOMPARE(project().fill, FillMode::Span);
        QVERIFY(titleDirty());
        Project p = twoZones();
        p.fill = FillMode::Span;
        // Called directly, not through load, so the tab is left alone. Loading has to remove the
        // dirty mark that the combo change set.
        window->loadProject(p, QString());
        QCOMPARE(fill->currentIndex(), 1);
        QVERIFY(!titleDirty());
    }
};

// Widgets need a QApplication, which this macro creates before the tests run; initTestCase relies
// on it through qApp.
QTEST_MAIN(TestZonesPanel)
#include "tst_zonespanel.moc"
