/*
 * Tests the editing canvas by sending it mouse, key and drop events and then reading the project
 * it edits, the signals it emits and the pixels it paints. Each test builds a project, hands it to
 * make, which copies it into the fixture and shows a canvas on that copy, and then works in either
 * layer or zone mode. Helper functions take frame coordinates and convert them through the
 * canvas's own mapping. Most tests use one canvas size at which two frame pixels make one widget
 * pixel, so distances given in widget pixels double in the frame. Events are delivered
 * synchronously, so results can be checked on the next line.
 */
#include "app/startup.h"
#include "model/project.h"
#include "ui/canvas.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <cmath>
#include <memory>

// Lets a Zone travel in a QVariant, which the test data table needs for its Zone column.
Q_DECLARE_METATYPE(Zone)

namespace {

// Both colours are compared exactly with grabbed pixels, so they have to equal what the canvas
// paints.
const QColor kBackground(0x17, 0x17, 0x1a);
const QColor kHandle(0xff, 0x2a, 0x20);

// A 976 x 556 canvas shows a 1920 x 1080 frame at exactly half size in (8, 8, 960, 540).
const QSize kCanvasSize(976, 556);

// The tests count on what a new project brings: one scene without layers, no zones, and a 1920 x
// 1080 frame, which the half-size canvas depends on.
Project oneScene()
{
    Project p = Project::createNew();
    return p;
}

// Sets a path and a text whatever the type is, so the same helper serves image and text layers.
Layer makeLayer(const QRectF &rect, LayerType type = LayerType::Image)
{
    Layer layer;
    layer.id = newId();
    layer.type = type;
    layer.path = QStringLiteral("missing.png");
    layer.text = QStringLiteral("LIVE");
    layer.rect = rect;
    return layer;
}

// The rectangle is in frame pixels, the points in fractions of that rectangle. The id is new on
// each call, so zones of equal geometry can still be told apart.
Zone makeZone(const QRectF &rect, ZoneShape shape = ZoneShape::Rectangle, const QList<QPointF> &points = {})
{
    Zone zone;
    zone.id = newId();
    zone.name = QStringLiteral("Z");
    zone.shape = shape;
    zone.rect = rect;
    zone.points = points;
    zone.border.style = QStringLiteral("rainbow");
    zone.border.width = 12;
    return zone;
}

// Mouse events at fractional widget positions, so that frame coordinates can be hit exactly.
void mouse(Canvas *c, QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // sendEvent runs the canvas's handler before it returns, and the event can live on the stack
    // since nothing is queued.
    QMouseEvent event(type, pos, c->mapToGlobal(pos), button, buttons, modifiers);
    QCoreApplication::sendEvent(c, &event);
}

void press(Canvas *c, const QPointF &frame, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    mouse(c, QEvent::MouseButtonPress, c->toWidget(frame), Qt::LeftButton, Qt::LeftButton, m);
}
// A move changes no button, so the button is NoButton; the held left button shows in the set of
// buttons, which tells a drag from a hover.
void moveHeld(Canvas *c, const QPointF &frame, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    mouse(c, QEvent::MouseMove, c->toWidget(frame), Qt::NoButton, Qt::LeftButton, m);
}
// At a release the left button is the one that changed and is no longer among those held.
void release(Canvas *c, const QPointF &frame)
{
    mouse(c, QEvent::MouseButtonRelease, c->toWidget(frame), Qt::LeftButton, Qt::NoButton);
}
// The whole way is covered in a single move, so each drag gives the canvas one intermediate
// position, equal to the end.
void drag(Canvas *c, const QPointF &from, const QPointF &to, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    press(c, from, m);
    moveHeld(c, to, m);
    release(c, to);
}
// Follows Qt's order for a double-click: press, release, double-click, release. The first press
// therefore acts as an ordinary click before the double-click arrives, and two tests below depend
// on that.
void doubleClick(Canvas *c, const QPointF &frame)
{
    const QPointF at = c->toWidget(frame);
    mouse(c, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(c, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    mouse(c, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    mouse(c, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

bool onlyBackground(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != kBackground)
                return false;
        }
    }
    return true;
}

// QRect's right() and bottom() are the last pixels inside it, hence the <= in both loops. The area
// has to lie within the image.
int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour)
                ++n;
        }
    }
    return n;
}

} // namespace

class TestCanvas : public QObject
{
    Q_OBJECT

    Project project;
    // Declared after project, so it is destroyed before it: the canvas works on that member
    // through a pointer.
    std::unique_ptr<Canvas> canvas;

    // Copies p into the member, and the canvas reads and writes that copy. After this call a test
    // has to look at and change project, since changes to its own p no longer reach the canvas.
    Canvas *make(const Project &p)
    {
        project = p;
        canvas = std::make_unique<Canvas>(nullptr);
        canvas->resize(kCanvasSize);
        canvas->setProject(&project, 0);
        canvas->show();
        return canvas.get();
    }

private slots:
    void initTestCase() { configureApplication(*qApp); }
    // Runs after every test and every data row, so no canvas stays on screen or keeps pointing at
    // a project that the next row replaces.
    void cleanup() { canvas.reset(); }

    // The frame is fitted inside a margin of 8. In 336 x 216 that leaves 320 x 200; 1920 x 1080
    // goes in at one sixth, 320 x 180, centred with its top at (216 - 180) / 2 = 18. A 100 x 200
    // frame fits at full size, with its left at (336 - 100) / 2 = 118.
    void mapping_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRectF>("fitted");
        QTest::addColumn<QPointF>("widgetPoint");
        QTest::addColumn<QPointF>("framePoint");
        QTest::newRow("336x216, top left")
            << QSize(336, 216) << QSize(1920, 1080) << QRectF(8, 18, 320, 180) << QPointF(8, 18) << QPointF(0, 0);
        QTest::newRow("336x216, bottom right") << QSize(336, 216) << QSize(1920, 1080) << QRectF(8, 18, 320, 180)
                                               << QPointF(328, 198) << QPointF(1920, 1080);
        QTest::newRow("tall frame, pillar-boxed")
            << QSize(336, 216) << QSize(100, 200) << QRectF(118, 8, 100, 200) << QPointF(168, 108) << QPointF(50, 100);
        QTest::newRow("half size") << kCanvasSize << QSize(1920, 1080) << QRectF(8, 8, 960, 540) << QPointF(58, 58)
                                   << QPointF(100, 100);
    }
    void mapping()
    {
        QFETCH(QSize, widget);
        QFETCH(QSize, frame);
        QFETCH(QRectF, fitted);
        QFETCH(QPointF, widgetPoint);
        QFETCH(QPointF, framePoint);
        Project p = oneScene();
        p.width = frame.width();
        p.height = frame.height();
        Canvas *c = make(p);
        c->resize(widget);
        QCOMPARE(c->frameRect(), fitted);
        QCOMPARE(c->toFrame(widgetPoint), framePoint);
        QCOMPARE(c->toWidget(framePoint), widgetPoint);
        // A rectangle as wide as the frame has to come out as wide as the fitted frame; its zero
        // height does no harm to the mapping.
        QCOMPARE(c->toWidgetRect(QRectF(framePoint, QSizeF(frame.width(), 0))).width(), fitted.width());
    }

    void paintsOnlyBackground_data()
    {
        QTest::addColumn<int>("scenes");
        QTest::addColumn<int>("index");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("no scenes") << 0 << 0 << kCanvasSize << QSize(1920, 1080);
        QTest::newRow("index past the end") << 1 << 1 << kCanvasSize << QSize(1920, 1080);
        QTest::newRow("negative index") << 1 << -1 << kCanvasSize << QSize(1920, 1080);
        // The margins of 8 on both sides use up all 16 pixels and leave no room for a frame.
        QTest::newRow("widget too small") << 1 << 0 << QSize(16, 16) << QSize(1920, 1080);
        // The space is 24 wide, and 24 x 16 / 20000 = 0.02 high, which rounds to nothing.
        QTest::newRow("frame rounds to zero height") << 1 << 0 << QSize(40, 40) << QSize(20000, 16);
        QTest::newRow("zero frame size") << 1 << 0 << kCanvasSize << QSize(0, 0);
        QTest::newRow("negative frame size") << 1 << 0 << kCanvasSize << QSize(-1920, 1080);
    }
    void paintsOnlyBackground()
    {
        QFETCH(int, scenes);
        QFETCH(int, index);
        QFETCH(QSize, widget);
        QFETCH(QSize, frame);
        Project p = oneScene();
        p.scenes = p.scenes.mid(0, scenes);
        p.width = frame.width();
        p.height = frame.height();
        p.zones = {makeZone(QRectF(0, 0, 100, 100))};
        Canvas *c = make(p);
        // A minimum size would stop the resize to 16 x 16 short of the size under test.
        c->setMinimumSize(0, 0);
        c->resize(widget);
        c->setProject(&project, index);
        QVERIFY(onlyBackground(c->grab().toImage()));
        // Nothing to act on: presses, drags and keys change nothing.
        c->setZoneMode(true);
        // With a zone selected the events below have something to act on; that it stays put is
        // then due to the missing frame, not to a missing selection.
        c->setSelectedZone(project.zones.first().id);
        QSignalSpy changed(c, &Canvas::zonesChanged);
        // Positions are given in widget pixels because these rows have no fitted frame to convert
        // from.
        mouse(c, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
        mouse(c, QEvent::MouseMove, QPointF(12, 14), Qt::NoButton, Qt::LeftButton);
        mouse(c, QEvent::MouseButtonRelease, QPointF(12, 14), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(project.zones.first().rect, QRectF(0, 0, 100, 100));
        QCOMPARE(changed.count(), 0);
    }

    void hintOnlyForEmptySceneInLayerMode()
    {
        Canvas *c = make(oneScene());
        // A 240 x 40 box in the middle of the frame, where the hint is written. Twenty pixels of
        // its exact grey are enough, since smoothed edges of the letters have other shades.
        const QRect middle(c->frameRect().center().toPoint() - QPoint(120, 20), QSize(240, 40));
        const QImage layerMode = c->grab().toImage();
        QVERIFY(countColour(layerMode, middle, QColor(0x88, 0x88, 0x88)) > 20);
        c->setZoneMode(true);
        QCOMPARE(countColour(c->grab().toImage(), middle, QColor(0x88, 0x88, 0x88)), 0);
        c->setZoneMode(false);
        // Added straight to the project without telling the canvas; the grab paints anew from the
        // project and so sees it. The layer sits in the corner, clear of the box being counted.
        project.scenes[0].layers.append(makeLayer(QRectF(0, 0, 10, 10)));
        QCOMPARE(countColour(c->grab().toImage(), middle, QColor(0x88, 0x88, 0x88)), 0);
    }

    void handlesFollowTheModesSelection()
    {
        Project p = oneScene();
        p.zones = {makeZone(QRectF(200, 200, 400, 300))};
        Layer hidden = makeLayer(QRectF(1000, 100, 600, 400));
        hidden.visible = false; // still outlined when selected
        p.scenes[0].layers = {hidden};
        Canvas *c = make(p);
        // Both selections are set before either mode is looked at, so what changes between the two
        // pictures comes from the mode alone.
        c->setSelectedZone(project.zones.first().id);
        c->setSelectedLayer(hidden.id);
        const QPoint zoneCorner = c->toWidget(QPointF(200, 200)).toPoint();
        const QPoint layerCorner = c->toWidget(QPointF(1000, 100)).toPoint();

        c->setZoneMode(true);
        QImage image = c->grab().toImage();
        QCOMPARE(image.pixelColor(zoneCorner), kHandle);
        QVERIFY(image.pixelColor(layerCorner) != kHandle);

        c->setZoneMode(false);
        image = c->grab().toImage();
        QVERIFY(image.pixelColor(zoneCorner) != kHandle);
        QCOMPARE(image.pixelColor(layerCorner), kHandle);
    }

    void shapeTools_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRectF>("expected"); // empty: no zone
        QTest::newRow("click without movement") << 1 << QPointF(100, 100) << QPointF(100, 100) << QRectF();
        // Edges go outward to whole pixels: 300.4 becomes 301 and 200.6 becomes 201, which from
        // 100 gives 201 x 101.
        QTest::newRow("aligned 201 x 101")
            << 1 << QPointF(100, 100) << QPointF(300.4, 200.6) << QRectF(100, 100, 201, 101);
        QTest::newRow("7 wide: nothing") << 1 << QPointF(100, 100) << QPointF(107, 150) << QRectF();
        // Eight pixels is the least accepted size; the row before has 7 in width and gives
        // nothing, although its height of 50 is ample.
        QTest::newRow("8 x 8") << 1 << QPointF(100, 100) << QPointF(108, 108) << QRectF(100, 100, 8, 8);
        QTest::newRow("dragged up and left")
            << 1 << QPointF(300, 300) << QPointF(100, 200) << QRectF(100, 200, 200, 100);
        QTest::newRow("ellipse") << 2 << QPointF(100, 100) << QPointF(500, 300) << QRectF(100, 100, 400, 200);
    }
    void shapeTools()
    {
        QFETCH(int, tool);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QRectF, expected);
        Canvas *c = make(oneScene());
        c->setZoneMode(true);
        c->setTool(tool);
        QCOMPARE(c->cursor().shape(), Qt::CrossCursor);
        QSignalSpy finished(c, &Canvas::toolFinished);
        QSignalSpy changed(c, &Canvas::zonesChanged);
        QSignalSpy selected(c, &Canvas::zoneSelected);
        drag(c, from, to);
        // A tool serves for one gesture: Select, the arrow cursor and toolFinished come back even
        // when the drag was too small for a zone.
        QCOMPARE(c->currentTool(), int(Canvas::Select));
        QCOMPARE(c->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(finished.count(), 1);
        QVERIFY(c->shapePoints().isEmpty());
        if (expected.isEmpty()) {
            QVERIFY(project.zones.isEmpty());
            QCOMPARE(changed.count(), 0);
            return;
        }
        QCOMPARE(project.zones.size(), 1);
        const Zone &zone = project.zones.first();
        QCOMPARE(zone.rect, expected);
        // The tools count from 1 and the shapes from 0: tool 1 makes shape 0, the rectangle, and
        // tool 2 shape 1, the ellipse.
        QCOMPARE(int(zone.shape), tool == 1 ? 0 : 1);
        QCOMPARE(zone.radius, 0.0);
        QVERIFY(zone.points.isEmpty());
        QCOMPARE(zone.border.style, QString("rainbow"));
        QCOMPARE(c->selectedZone(), zone.id);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().toString(), zone.id);
    }

    void polygon_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("vertices");     // clicks before the ending
        QTest::addColumn<int>("zoneVertices"); // 0: no zone
        QTest::newRow("click near the first vertex") << "close" << 3 << 3;
        QTest::newRow("near the first with two vertices adds a third") << "close" << 2 << 0;
        // The first press of the double-click adds a fourth vertex and the double-click itself
        // ends the outline without adding one more, so three clicks give four vertices.
        QTest::newRow("double-click") << "double" << 3 << 4;
        QTest::newRow("Return") << "return" << 4 << 4;
        QTest::newRow("Enter with two vertices: nothing") << "enter" << 2 << 0;
        QTest::newRow("Backspace then Return") << "backspace" << 4 << 3;
        QTest::newRow("Escape") << "escape" << 4 << 0;
    }
    void polygon()
    {
        QFETCH(QString, ending);
        QFETCH(int, vertices);
        QFETCH(int, zoneVertices);
        Canvas *c = make(oneScene());
        c->setZoneMode(true);
        c->setTool(Canvas::PolygonTool);
        // The rubber band has to follow the pointer between clicks, and Qt sends moves without a
        // button only to widgets that track the mouse.
        QVERIFY(c->hasMouseTracking());
        QSignalSpy finished(c, &Canvas::toolFinished);
        const QList<QPointF> clicks = {{200, 200}, {600, 200}, {400, 600}, {220, 580}};
        for (int i = 0; i < vertices; ++i) {
            press(c, clicks.at(i));
            release(c, clicks.at(i));
        }
        // The rubber band follows a pointer without a button.
        mouse(c, QEvent::MouseMove, c->toWidget(QPointF(300, 300)), Qt::NoButton, Qt::NoButton);
        QCOMPARE(c->shapePoints().size(), vertices);
        // 11 widget pixels (Manhattan) from the first vertex: 22 frame pixels at half size.
        const QPointF nearFirst(210, 212);
        // With three vertices this click ends the outline and is not kept, so the zone has the
        // three clicked before it.
        if (ending == "close") {
            press(c, nearFirst);
            release(c, nearFirst);
        } else if (ending == "double") {
            doubleClick(c, QPointF(250, 400));
        } else if (ending == "return") {
            QTest::keyClick(c, Qt::Key_Return);
        } else if (ending == "enter") {
            QTest::keyClick(c, Qt::Key_Enter);
        } else if (ending == "backspace") {
            QTest::keyClick(c, Qt::Key_Backspace);
            QCOMPARE(c->shapePoints().size(), vertices - 1);
            QTest::keyClick(c, Qt::Key_Return);
        } else if (ending == "escape") {
            QTest::keyClick(c, Qt::Key_Escape);
        }
        // Two vertices enclose nothing, so a click near the first is taken as an ordinary third
        // vertex and the tool stays active.
        if (ending == "close" && vertices < 3) {
            QCOMPARE(c->shapePoints().size(), vertices + 1);
            QCOMPARE(c->currentTool(), int(Canvas::PolygonTool));
            QCOMPARE(finished.count(), 0);
            return;
        }
        QCOMPARE(c->currentTool(), int(Canvas::Select));
        QVERIFY(!c->hasMouseTracking());
        QCOMPARE(finished.count(), 1);
        if (zoneVertices == 0) {
            QVERIFY(project.zones.isEmpty());
            return;
        }
        QCOMPARE(project.zones.size(), 1);
        const Zone &zone = project.zones.first();
        QCOMPARE(int(zone.shape), int(ZoneShape::Polygon));
        QCOMPARE(zone.points.size(), zoneVertices);
        for (int i = 0; i < zoneVertices; ++i) {
            const QPointF p = zone.points.at(i);
            // Zone points are fractions of the bounding rectangle, turned back into frame pixels
            // here. With the first three clicks the rectangle is 400 x 400 at (200, 200); (400,
            // 600) is stored as (0.5, 1) and returns as 200 + 0.5 x 400 = 400 and 200 + 400 = 600.
            const QPointF back(zone.rect.x() + p.x() * zone.rect.width(), zone.rect.y() + p.y() * zone.rect.height());
            const QPointF drawn = (ending == "double" && i == 3) ? QPointF(250, 400) : clicks.at(i);
            QVERIFY2(std::abs(back.x() - drawn.x()) < 1e-9 && std::abs(back.y() - drawn.y()) < 1e-9,
                     qPrintable(QString::number(i)));
        }
    }

    void freehand_data()
    {
        QTest::addColumn<QList<QPointF>>("stroke"); // frame points after the press at (400, 400)
        QTest::addColumn<int>("kept");              // points kept, press included
        QTest::addColumn<bool>("zone");
        // 6 widget pixels are 12 frame pixels at half size.
        QTest::newRow("stays within 6 widget pixels")
            << QList<QPointF>{{405, 400}, {410, 405}, {400, 411}} << 1 << false;
        // 12.5 frame pixels are 6.25 in the widget, just above the spacing of 6, and the next step
        // of 12.6 passes as well. All three points share one height, so the box is flat and makes
        // no zone.
        QTest::newRow("just over the spacing") << QList<QPointF>{{412.5, 400}, {425.1, 400}} << 3 << false;
        QTest::newRow("a loop") << QList<QPointF>{{500, 400}, {500, 500}, {400, 500}} << 4 << true;
    }
    void freehand()
    {
        QFETCH(QList<QPointF>, stroke);
        QFETCH(int, kept);
        QFETCH(bool, zone);
        Canvas *c = make(oneScene());
        c->setZoneMode(true);
        c->setTool(Canvas::FreehandTool);
        press(c, QPointF(400, 400));
        for (const QPointF &p : stroke)
            moveHeld(c, p);
        // Read before the release, because ending the tool empties the list of points.
        QCOMPARE(c->shapePoints().size(), kept);
        release(c, stroke.last());
        QCOMPARE(c->currentTool(), int(Canvas::Select));
        if (!zone) {
            // Three collinear points span a box under 8 pixels high: no zone either.
            QVERIFY(project.zones.isEmpty());
            return;
        }
        QCOMPARE(project.zones.size(), 1);
        QCOMPARE(project.zones.first().rect, QRectF(400, 400, 100, 100));
        // Four points exactly: the release at the last position adds no second copy of it, and the
        // first point is not repeated at the end.
        QCOMPARE(project.zones.first().points, (QList<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    }

    void moveSnaps_data()
    {
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<QRectF>("expected");
        // The snap tolerance is 8 widget pixels, 16 frame pixels at half size.
        QTest::newRow("free move, rounded")
            << QRectF(300, 300, 200, 100) << QPointF(50.6, -20.2) << QRectF(351, 280, 200, 100);
        // Moved by -90 the left edge would be at 10, less than 16 from the frame's edge, and goes
        // to 0.
        QTest::newRow("left edge snaps") << QRectF(100, 300, 200, 100) << QPointF(-90, 0) << QRectF(0, 300, 200, 100);
        // Snapping works from outside as well: the top would be at -15 and comes back to 0.
        QTest::newRow("top edge snaps") << QRectF(300, 100, 200, 100) << QPointF(0, -115) << QRectF(300, 0, 200, 100);
        // The left edge ends exactly 16 away, and the tolerance does not include its own limit.
        QTest::newRow("16 away does not snap")
            << QRectF(100, 300, 200, 100) << QPointF(-84, 0) << QRectF(16, 300, 200, 100);
        // At 10 both sides are in reach: the left is 10 from its edge, and the right, at 1915, is
        // 5 from its own. The right decides, and the layer goes to 1920 - 1905 = 15.
        QTest::newRow("right snap wins over left")
            << QRectF(100, 300, 1905, 100) << QPointF(-90, 0) << QRectF(15, 300, 1905, 100);
        // Here the top at 5 and the bottom at 1075 are equally near, 5 each; the bottom decides
        // and gives 1080 - 1070 = 10.
        QTest::newRow("bottom snap wins over top")
            << QRectF(300, 100, 200, 1070) << QPointF(0, -95) << QRectF(300, 10, 200, 1070);
        QTest::newRow("right edge snaps")
            << QRectF(1000, 300, 900, 100) << QPointF(10, 0) << QRectF(1020, 300, 900, 100);
    }
    void moveSnaps()
    {
        QFETCH(QRectF, start);
        QFETCH(QPointF, by);
        QFETCH(QRectF, expected);
        Project p = oneScene();
        p.scenes[0].layers = {makeLayer(start)};
        Canvas *c = make(p);
        QSignalSpy selection(c, &Canvas::selectionChanged);
        QSignalSpy geometry(c, &Canvas::geometryChanged);
        // The centre is far from the corner handles, so the press takes hold of the layer to move
        // it and not to resize it.
        const QPointF grab = start.center();
        press(c, grab);
        QCOMPARE(selection.count(), 1);
        QCOMPARE(selection.first().first().toString(), project.scenes[0].layers[0].id);
        moveHeld(c, grab + by);
        release(c, grab + by);
        QCOMPARE(project.scenes[0].layers[0].rect, expected);
        // One drag gives one signal, whatever the number of events that made it up.
        QCOMPARE(geometry.count(), 1);
    }

    void resize_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QRectF>("expected");
        const QRectF start(400, 300, 400, 100);
        QTest::addColumn<QRectF>("start");
        // The corner opposite the dragged one stays fixed, here (800, 400). The pointer goes past
        // it to (1300, 800), and the rectangle stops at 8 x 8 against that corner, from (792,
        // 392), without turning over.
        QTest::newRow("top-left past bottom-right stops at 8")
            << 0 << QPointF(900, 500) << false << QRectF(792, 392, 8, 8) << start;
        QTest::newRow("bottom-right past top-left stops at 8")
            << 2 << QPointF(-900, -500) << false << QRectF(400, 300, 8, 8) << start;
        QTest::newRow("top-right") << 1 << QPointF(50, -40) << false << QRectF(400, 260, 450, 140) << start;
        QTest::newRow("bottom-left") << 3 << QPointF(-50, 40) << false << QRectF(350, 300, 450, 140) << start;
        // With Shift the width follows the pointer, 400 + 400 = 800, and the height comes from the
        // starting ratio of 4 to 1, so 200. The 37 pixels of vertical movement have no effect.
        QTest::newRow("Shift bottom-right 400x100 to width 800")
            << 2 << QPointF(400, 37) << true << QRectF(400, 300, 800, 200) << start;
        // The width grows to 800 and the height to 200. As the bottom stays at 400, the top moves
        // up to 200 although the pointer did not move vertically.
        QTest::newRow("Shift top-left keeps the bottom")
            << 0 << QPointF(-400, 0) << true << QRectF(0, 200, 800, 200) << start;
        // A width of zero gives no ratio to keep, so the drag counts in both directions: 0 + 30
        // wide and 100 + 20 high.
        QTest::newRow("Shift on a zero-wide start keeps its height")
            << 2 << QPointF(30, 20) << true << QRectF(400, 300, 30, 120) << QRectF(400, 300, 0, 100);
    }
    void resize()
    {
        QFETCH(int, corner);
        QFETCH(QPointF, by);
        QFETCH(bool, shift);
        QFETCH(QRectF, expected);
        QFETCH(QRectF, start);
        Project p = oneScene();
        p.zones = {makeZone(start)};
        Canvas *c = make(p);
        c->setZoneMode(true);
        c->setSelectedZone(project.zones.first().id);
        // Corners are numbered clockwise from the top left, and this array keeps the same order so
        // that corner serves as its index.
        const QPointF corners[] = {start.topLeft(), start.topRight(), start.bottomRight(), start.bottomLeft()};
        // A handle can be caught beside the corner too: 6 widget pixels off in both directions
        // still finds it.
        QCOMPARE(c->cornerAt(c->toWidget(corners[corner]) + QPointF(6, -6)), corner);
        QSignalSpy selected(c, &Canvas::zoneSelected);
        QSignalSpy changed(c, &Canvas::zonesChanged);
        const Qt::KeyboardModifiers m = shift ? Qt::ShiftModifier : Qt::NoModifier;
        drag(c, corners[corner], corners[corner] + by, m);
        QCOMPARE(selected.count(), 0); // a press on a handle keeps the selection
        QCOMPARE(project.zones.first().rect, expected);
        QCOMPARE(changed.count(), 1);
    }

    void clickWithoutMovementWritesNothing()
    {
        Project p = oneScene();
        // Fractions on purpose: moving a zone rounds it to whole pixels, so a move by nothing
        // would show here as a changed rectangle.
        p.zones = {makeZone(QRectF(100.4, 100.6, 300.3, 200.2))};
        Canvas *c = make(p);
        c->setZoneMode(true);
        QSignalSpy changed(c, &Canvas::zonesChanged);
        press(c, QPointF(200, 200));
        moveHeld(c, QPointF(200, 200));
        release(c, QPointF(200, 200));
        QCOMPARE(c->selectedZone(), project.zones.first().id);
        QCOMPARE(project.zones.first().rect, QRectF(100.4, 100.6, 300.3, 200.2));
        QCOMPARE(changed.count(), 0);
    }

    void hitTesting()
    {
        Project p = oneScene();
        Layer bottom = makeLayer(QRectF(0, 0, 1000, 1000));
        Layer hiddenTop = makeLayer(QRectF(0, 0, 1000, 1000));
        // Invisible and on top: a press goes through it to the visible layer underneath.
        hiddenTop.visible = false;
        p.scenes[0].layers = {bottom, hiddenTop};
        // The ellipse's corner belongs to the rectangle below it; the polygon's inside to the polygon on top.
        p.zones = {makeZone(QRectF(0, 0, 800, 800)), makeZone(QRectF(100, 100, 400, 400), ZoneShape::Ellipse),
                   makeZone(QRectF(200, 200, 200, 200), ZoneShape::Polygon, {{0, 0}, {1, 0}, {0, 1}})};
        Canvas *c = make(p);
        QSignalSpy selection(c, &Canvas::selectionChanged);
        press(c, QPointF(500, 500));
        release(c, QPointF(500, 500));
        QCOMPARE(c->selectedLayer(), bottom.id);
        press(c, QPointF(1500, 900));
        release(c, QPointF(1500, 900));
        QCOMPARE(c->selectedLayer(), QString());
        press(c, QPointF(1500, 900)); // emitted also when nothing changed
        QCOMPARE(selection.count(), 3);

        c->setZoneMode(true);
        // The ellipse has its centre at (300, 300) and radius 200; (110, 110) is 269 away and
        // falls to the rectangle below. The polygon holds points with x + y under 600, so (220,
        // 220) is its own, while (330, 330) belongs to the ellipse. (900, 900) is in no zone and
        // clears the selection.
        const QList<QPair<QPointF, int>> probes = {
            {{110, 110}, 0}, {{330, 330}, 1}, {{220, 220}, 2}, {{300, 420}, 1}, {{900, 900}, -1}};
        for (const auto &probe : probes) {
            press(c, probe.first);
            release(c, probe.first);
            QCOMPARE(c->selectedZone(), probe.second < 0 ? QString() : project.zones.at(probe.second).id);
        }
        QCOMPARE(c->selectedLayer(), QString()); // each mode keeps its own selection
    }

    // An arrow moves by 1 pixel and with Shift by 10. Neither the frame's edge nor snapping
    // interferes: from 0 the layer goes to -1 and stays there, though a drag ending so near would
    // snap back to 0.
    void nudges_data()
    {
        QTest::addColumn<bool>("zoneMode");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("left past the frame") << false << int(Qt::Key_Left) << false << QRectF(-1, 0, 100, 50);
        QTest::newRow("up past the frame by 10") << false << int(Qt::Key_Up) << true << QRectF(0, -10, 100, 50);
        QTest::newRow("right") << true << int(Qt::Key_Right) << false << QRectF(1, 0, 100, 50);
        QTest::newRow("down by 10") << true << int(Qt::Key_Down) << true << QRectF(0, 10, 100, 50);
    }
    void nudges()
    {
        QFETCH(bool, zoneMode);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QRectF, expected);
        Project p = oneScene();
        p.scenes[0].layers = {makeLayer(QRectF(0, 0, 100, 50))};
        p.zones = {makeZone(QRectF(0, 0, 100, 50))};
        Canvas *c = make(p);
        c->setZoneMode(zoneMode);
        // A layer and a zone of equal size are both selected, so the mode alone decides which of
        // them the key moves and which signal comes.
        c->setSelectedLayer(project.scenes[0].layers[0].id);
        c->setSelectedZone(project.zones[0].id);
        QSignalSpy geometry(c, &Canvas::geometryChanged);
        QSignalSpy zones(c, &Canvas::zonesChanged);
        QTest::keyClick(c, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(zoneMode ? project.zones[0].rect : project.scenes[0].layers[0].rect, expected);
        QCOMPARE(zoneMode ? project.scenes[0].layers[0].rect : project.zones[0].rect, QRectF(0, 0, 100, 50));
        QCOMPARE(geometry.count(), zoneMode ? 0 : 1);
        QCOMPARE(zones.count(), zoneMode ? 1 : 0);
    }

    void deleteKey()
    {
        Project p = oneScene();
        p.zones = {makeZone(QRectF(0, 0, 100, 50))};
        Canvas *c = make(p);
        c->setZoneMode(true);
        QSignalSpy requested(c, &Canvas::deleteRequested);
        // Nothing is selected yet, so there is nothing to ask for.
        QTest::keyClick(c, Qt::Key_Delete);
        QCOMPARE(requested.count(), 0);
        // An id that no zone has counts as no selection, such as one left behind after its zone
        // was removed.
        c->setSelectedZone(QStringLiteral("gone"));
        QTest::keyClick(c, Qt::Key_Delete);
        QCOMPARE(requested.count(), 0);
        c->setSelectedZone(project.zones[0].id);
        QTest::keyClick(c, Qt::Key_Delete);
        QCOMPARE(requested.count(), 1);
    }

    void drops_data()
    {
        QTest::addColumn<bool>("zoneMode");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QStringList>("paths"); // empty: nothing emitted
        const QList<QUrl> mixed = {QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.com/b.png"),
                                   QUrl::fromLocalFile("/tmp/c d.mp4")};
        // Local files are kept in their order, with the space in the name decoded, and the web
        // address is left out without spoiling the rest.
        QTest::newRow("two files and a web address") << false << mixed << QStringList{"/tmp/a.png", "/tmp/c d.mp4"};
        QTest::newRow("zones tab refuses") << true << mixed << QStringList();
        QTest::newRow("web only") << false << QList<QUrl>{QUrl("https://example.com/b.png")} << QStringList();
        // None of these files exists: the canvas passes on the paths as they come, and checking or
        // loading them is left to whoever receives the signal.
        QList<QUrl> many;
        QStringList manyPaths;
        for (int i = 0; i < 5000; ++i) {
            many.append(QUrl::fromLocalFile(QString("/nowhere/%1.png").arg(i)));
            manyPaths.append(QString("/nowhere/%1.png").arg(i));
        }
        QTest::newRow("thousands of missing files") << false << many << manyPaths;
    }
    void drops()
    {
        QFETCH(bool, zoneMode);
        QFETCH(QList<QUrl>, urls);
        QFETCH(QStringList, paths);
        Canvas *c = make(oneScene());
        c->setZoneMode(zoneMode);
        QSignalSpy dropped(c, &Canvas::filesDropped);
        QMimeData data;
        data.setUrls(urls);
        const QPointF centre = c->toWidget(QPointF(960, 540));
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(c, &enter);
        QCOMPARE(enter.isAccepted(), !zoneMode);
        // Sent even where the enter event was refused, so the zones row shows that the drop
        // handler turns files away by itself.
        QDropEvent drop(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(c, &drop);
        if (paths.isEmpty()) {
            QCOMPARE(dropped.count(), 0);
            return;
        }
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.first().at(0).toStringList(), paths);
        // The position arrives in frame coordinates: the widget point (488, 278) comes back as
        // (960, 540).
        QCOMPARE(dropped.first().at(1).toPointF(), QPointF(960, 540));
        // Copy and move are both offered. Answering with copy matters, since a source told of a
        // move may delete its files.
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
    }

    void doubleClickOnTextLayer_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("editRequested");
        QTest::newRow("text") << int(LayerType::Text) << true;
        QTest::newRow("image") << int(LayerType::Image) << false;
    }
    void doubleClickOnTextLayer()
    {
        QFETCH(int, type);
        QFETCH(bool, editRequested);
        Project p = oneScene();
        p.scenes[0].layers = {makeLayer(QRectF(0, 300, 1920, 300), LayerType(type))};
        Canvas *c = make(p);
        // Selections and the edit request go into one list, because separate signal spies could
        // not show which came first.
        QStringList order;
        connect(c, &Canvas::selectionChanged, c, [&order](const QString &id) { order << "selection " + id; });
        connect(c, &Canvas::editTextRequested, c, [&order] { order << "edit"; });
        doubleClick(c, QPointF(960, 450));
        const QString selection = "selection " + project.scenes[0].layers[0].id;
        // The selection comes twice, once for the first press and once for the double-click. The
        // edit request follows the second, so the layer to be edited is already selected when it
        // arrives.
        QCOMPARE(order,
                 editRequested ? QStringList({selection, selection, "edit"}) : QStringList({selection, selection}));
    }

    void modeChangeEndsToolAndDrag()
    {
        Project p = oneScene();
        p.zones = {makeZone(QRectF(100, 100, 400, 400))};
        Canvas *c = make(p);
        c->setZoneMode(true);
        c->setTool(Canvas::PolygonTool);
        press(c, QPointF(50, 50));
        release(c, QPointF(50, 50));
        QCOMPARE(c->shapePoints().size(), 1);
        c->setZoneMode(false);
        QCOMPARE(c->currentTool(), int(Canvas::Select));
        QVERIFY(c->shapePoints().isEmpty());
        // A drag cut by a mode change moves nothing afterwards.
        c->setZoneMode(true);
        // Starts a drag and goes out of zone mode and back with the button still down. Back in
        // zone mode the next move could shift the zone again, if the drag had survived.
        press(c, QPointF(300, 300));
        c->setZoneMode(false);
        c->setZoneMode(true);
        moveHeld(c, QPointF(600, 600));
        QCOMPARE(project.zones.first().rect, QRectF(100, 100, 400, 400));
    }

    // Hand-edited files: nothing crashes, and a plain click writes nothing back.
    void badZonesSurvive_data()
    {
        QTest::addColumn<Zone>("zone");
        QList<QPointF> huge;
        huge.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            const double a = i * 2 * M_PI / 100000;
            huge.append(QPointF(0.5 + 0.5 * std::cos(a * 7) * std::cos(a), 0.5 + 0.5 * std::sin(a)));
        }
        QTest::newRow("zero size") << makeZone(QRectF(300, 300, 0, 0));
        QTest::newRow("negative size") << makeZone(QRectF(600, 600, -400, -300));
        // The sizes here and in the next row exceed what an int holds, about 2.1e9, so a careless
        // conversion to whole pixels would overflow.
        QTest::newRow("huge") << makeZone(QRectF(-1e12, -1e12, 3e12, 3e12));
        // makeZone takes no radius, so a lambda called on the spot builds the zone and sets it.
        QTest::newRow("huge rounded") << [] {
            Zone z = makeZone(QRectF(-1e9, -1e9, 3e9, 3e9));
            z.radius = 1e8;
            return z;
        }();
        QTest::newRow("polygon without points") << makeZone(QRectF(100, 100, 500, 500), ZoneShape::Polygon);
        QTest::newRow("polygon with one point")
            << makeZone(QRectF(100, 100, 500, 500), ZoneShape::Polygon, {{0.5, 0.5}});
        QTest::newRow("polygon with 100,000 points") << makeZone(QRectF(100, 100, 500, 500), ZoneShape::Polygon, huge);
    }
    void badZonesSurvive()
    {
        QFETCH(Zone, zone);
        Project p = oneScene();
        p.zones = {zone};
        Canvas *c = make(p);
        c->setZoneMode(true);
        c->setSelectedZone(zone.id);
        QSignalSpy changed(c, &Canvas::zonesChanged);
        (void)c->grab();
        // Points inside, on the first and on the last corner of the frame, each a plain click that
        // must leave the zone as it was read.
        for (const QPointF &at : {QPointF(300, 300), QPointF(0, 0), QPointF(1920, 1080)}) {
            press(c, at);
            release(c, at);
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(project.zones.first().rect, zone.rect);
        // Selected again because the clicks before may have chosen nothing; the same goes for the
        // key press after the drag.
        c->setSelectedZone(zone.id);
        // From here on no result is compared: a drag, a nudge and painting in both modes have to
        // come through with geometry like this.
        drag(c, QPointF(300, 300), QPointF(350, 320));
        c->setSelectedZone(zone.id);
        QTest::keyClick(c, Qt::Key_Right);
        (void)c->grab();
        c->setZoneMode(false);
        (void)c->grab();
    }

    void addZoneFromShapeRejectsDegenerateInput_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("no points") << 2 << QList<QPointF>{};
        QTest::newRow("one point") << 2 << QList<QPointF>{{5, 5}};
        // The box of 100 x 100 is large enough, so it is the shape number, which stands for no
        // known shape, that leads to the refusal.
        QTest::newRow("unknown shape") << 7 << QList<QPointF>{{0, 0}, {100, 100}};
        QTest::newRow("beyond int") << 0 << QList<QPointF>{{0, 0}, {1e12, 1e12}};
    }
    void addZoneFromShapeRejectsDegenerateInput()
    {
        QFETCH(int, shape);
        QFETCH(QList<QPointF>, points);
        Canvas *c = make(oneScene());
        QSignalSpy changed(c, &Canvas::zonesChanged);
        // Called directly, past the tools and their own checks, so the function has to turn bad
        // input away itself, without a zone and without a signal.
        c->addZoneFromShape(shape, points);
        QVERIFY(project.zones.isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    void freehandOfManyPoints()
    {
        Canvas *c = make(oneScene());
        QList<QPointF> stroke;
        for (int i = 0; i < 100000; ++i)
            stroke.append(
                QPointF(500 + 400 * std::cos(i * 2 * M_PI / 100000), 500 + 300 * std::sin(i * 2 * M_PI / 100000)));
        c->addZoneFromShape(2, stroke);
        QCOMPARE(project.zones.size(), 1);
        // The project keeps every point of the stroke; nothing is thinned out when the zone is
        // stored.
        QCOMPARE(project.zones.first().points.size(), 100000);
        c->setZoneMode(true);
        // The middle of the drawn ellipse, so the press has to be tested against the outline of
        // all 100,000 points and still find the zone.
        press(c, QPointF(500, 500));
        QCOMPARE(c->selectedZone(), project.zones.first().id);
        (void)c->grab();
    }
};

// Widgets need a running QApplication, which this macro creates before the tests start.
QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
