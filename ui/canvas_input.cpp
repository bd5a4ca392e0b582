// The canvas under mouse, keyboard and drops: selection, move with snapping, resize, nudging and the drawing tools.
#include "ui/canvas.h"

#include "model/project.h"
#include "model/zonegeometry.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPolygonF>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

double manhattan(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y());
}

// Halves away from zero, without the int overflow of qRound on the huge rectangles a hand-edited file may hold.
QRectF roundedRect(double x, double y, double w, double h)
{
    return QRectF(std::round(x), std::round(y), std::round(w), std::round(h));
}

// The first three are distances on screen, so they feel the same at any zoom. kMinSide is in the
// project's units, so the smallest item does not depend on the zoom.
constexpr double kHandleReach = 12; // widget pixels, Manhattan
constexpr double kSnap = 8;         // widget pixels
constexpr double kFreehandStep = 6; // widget pixels
constexpr double kMinSide = 8;      // frame pixels

} // namespace

// A point 7 across and 5 down from a corner is within reach (12), one 7 across and 6 down is not
// (13). When a small selection has several corners in reach, the lowest number wins.
int Canvas::cornerAt(const QPointF &p) const
{
    const QRectF *selected = selectedRect();
    if (!selected || frameRect().isEmpty())
        return -1;
    const QRectF s = toWidgetRect(*selected);
    const QPointF corners[] = {s.topLeft(), s.topRight(), s.bottomRight(), s.bottomLeft()};
    for (int i = 0; i < 4; ++i) {
        if (manhattan(p, corners[i]) <= kHandleReach)
            return i;
    }
    return -1;
}

// Searches from the end of the list, so the later of two overlapping zones wins. The test uses the
// path from zonePath, not the bounding rectangle. The caller must have made sure that there is a
// project.
QString Canvas::zoneAt(const QPointF &f) const
{
    for (qsizetype i = project->zones.size() - 1; i >= 0; --i) {
        const Zone &zone = project->zones.at(i);
        if (zonePath(zone).contains(f))
            return zone.id;
    }
    return QString();
}

// Later layers win here too, and hidden ones are passed over. Needs a current scene, which
// mousePressEvent checks first; an empty result clears the selection.
QString Canvas::layerAt(const QPointF &f) const
{
    const Scene *scene = currentScene();
    for (qsizetype i = scene->layers.size() - 1; i >= 0; --i) {
        const Layer &layer = scene->layers.at(i);
        if (layer.visible && layer.rect.contains(f))
            return layer.id;
    }
    return QString();
}

// A press is tried as a point for the active zone tool, then as a grip on a corner of the
// selection, then as a new selection.
void Canvas::mousePressEvent(QMouseEvent *event)
{
    // A widget too small to show the frame has no mapping to act on.
    if (!currentScene() || event->button() != Qt::LeftButton || !showsFrame())
        return;
    setFocus(Qt::OtherFocusReason);
    const QPointF pointer = event->position();
    const QPointF f = toFrame(pointer);

    if (zoneMode && tool != Select) {
        if (tool == PolygonTool) {
            // Closing takes at least three points and a press near the first one, measured on
            // screen. The closing press adds no point of its own.
            if (points.size() > 2 && manhattan(pointer, toWidget(points.first())) <= kHandleReach) {
                finishShape();
                return;
            }
            points.append(f);
        } else {
            // The other tools start afresh with one point; mouseMoveEvent supplies the rest.
            points = {f};
        }
        mousePos = pointer;
        update();
        return;
    }

    // Handles come before items, so a handle lying over another item still resizes the selection
    // instead of selecting that item.
    dragCorner = cornerAt(pointer);
    if (dragCorner < 0) {
        if (zoneMode) {
            selectedZoneId = zoneAt(f);
            emit zoneSelected(selectedZoneId);
        } else {
            selectedLayerId = layerAt(f);
            emit selectionChanged(selectedLayerId);
        }
    }
    // Read after the selection may have changed, so one press can both select an item and start
    // moving it. The press point and start rectangle are kept because mouseMoveEvent works from
    // them.
    if (const QRectF *r = selectedRect()) {
        dragging = true;
        pressPoint = f;
        startRect = *r;
    }
    update();
}

void Canvas::mouseMoveEvent(QMouseEvent *event)
{
    mousePos = event->position();
    const QRectF frame = frameRect();
    if (zoneMode && tool != Select) {
        if (!(event->buttons() & Qt::LeftButton) || points.isEmpty() || frame.isEmpty()) {
            update();
            return;
        }
        const QPointF f = toFrame(mousePos);
        if (tool == FreehandTool) {
            // The step is six widget pixels in frame units: for a 1920 wide frame shown at 960 it
            // is 1920 * 6 / 960 = 12. Nearer points are dropped to keep the outline short.
            const double step = project->width * kFreehandStep / frame.width();
            if (std::hypot(f.x() - points.last().x(), f.y() - points.last().y()) > step)
                points.append(f);
        } else if (tool == RectangleTool || tool == EllipseTool) {
            // The list holds the pressed corner and the current one, no more: finishShape accepts
            // a box only with exactly two points.
            if (points.size() >= 2)
                points[1] = f;
            else
                points.append(f);
        }
        update();
        return;
    }

    QRectF *r = selectedRect();
    if (!project || !dragging || !r || frame.isEmpty())
        return;
    const double W = project->width;
    const double H = project->height;
    const QPointF f = toFrame(mousePos);
    // Offsets count from the press, not from the last move, so rounding and snapping do not add up
    // and an item can be pulled out of a snap.
    const double dx = f.x() - pressPoint.x();
    const double dy = f.y() - pressPoint.y();
    const double x0 = startRect.x(), y0 = startRect.y(), w0 = startRect.width(), h0 = startRect.height();
    QRectF next;
    if (dx == 0 && dy == 0) {
        // Back where it started: the item is as it was, not rounded.
        next = startRect;
    } else if (dragCorner < 0) {
        // The snap distance in frame units: 1920 * 8 / 960 = 16. The right and bottom tests run
        // last and win: an item 1910 wide at x = 5 first snaps to 0, then to 10, where its right
        // edge meets 1920.
        const double s = W * kSnap / frame.width();
        double x = x0 + dx;
        double y = y0 + dy;
        if (std::abs(x) < s)
            x = 0;
        if (std::abs(y) < s)
            y = 0;
        if (std::abs(x + w0 - W) < s)
            x = W - w0;
        if (std::abs(y + h0 - H) < s)
            y = H - h0;
        next = roundedRect(x, y, w0, h0);
    } else {
        double x, y, w, h;
        // Corners 0 and 3 move the left edge while the right one stays. The limit keeps 8 frame
        // pixels: with x0 = 100, w0 = 200 and dx = 250, x is min(350, 292) = 292 and w is 8.
        if (dragCorner == 0 || dragCorner == 3) {
            x = std::min(x0 + dx, x0 + w0 - kMinSide);
            w = x0 + w0 - x;
        } else {
            x = x0;
            w = std::max(x0 + kMinSide, x0 + w0 + dx) - x0;
        }
        // Corners 0 and 1 move the top edge and hold the bottom one; the others do the reverse.
        if (dragCorner == 0 || dragCorner == 1) {
            y = std::min(y0 + dy, y0 + h0 - kMinSide);
            h = y0 + h0 - y;
        } else {
            y = y0;
            h = std::max(y0 + kMinSide, y0 + h0 + dy) - y0;
        }
        // A zero-wide start (hand-edited file) has no aspect ratio to keep.
        if ((event->modifiers() & Qt::ShiftModifier) && w0 != 0) {
            // With Shift the width leads and the height follows: 200 x 100 widened to 300 becomes
            // 150 high. For the top corners y is worked out again so that the bottom edge stays
            // put.
            h = h0 * w / w0;
            y = (dragCorner == 0 || dragCorner == 1) ? y0 + h0 - h : y0;
        }
        next = roundedRect(x, y, w, h);
    }
    // A pointer that moved without changing the item edits nothing.
    if (next == *r)
        return;
    *r = next;
    if (zoneMode)
        emit zonesChanged();
    else
        emit geometryChanged();
    update();
}

// The polygon tool is left out because its points come from separate clicks, and the first release
// would end it. gestureFinished is sent even when nothing was dragged.
void Canvas::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
    if (zoneMode && !points.isEmpty() && (tool == RectangleTool || tool == EllipseTool || tool == FreehandTool))
        finishShape();
    emit gestureFinished();
}

void Canvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!zoneMode) {
        // Qt delivers the second press of a double-click as this event, not as a press. Passing it
        // on selects the layer under the pointer, which the check for text then looks at.
        mousePressEvent(event);
        const Scene *scene = currentScene();
        const Layer *layer = scene ? scene->layerById(selectedLayerId) : nullptr;
        if (layer && layer->type == LayerType::Text)
            emit editTextRequested();
    } else if (tool == PolygonTool) {
        finishShape();
    }
}

void Canvas::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (tool == PolygonTool) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            finishShape();
            return;
        }
        // With no points left, Backspace falls through to the handling below.
        if (key == Qt::Key_Backspace && !points.isEmpty()) {
            points.removeLast();
            update();
            return;
        }
    }
    // setTool clears the points, so Escape drops the shape without adding a zone.
    if (tool != Select && key == Qt::Key_Escape) {
        setTool(Select);
        emit toolFinished();
        return;
    }
    if (QRectF *r = project ? selectedRect() : nullptr) {
        // Nudges are in frame pixels and neither snap nor round, so a fractional position keeps
        // its fraction.
        const double step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        bool moved = true;
        switch (key) {
        case Qt::Key_Delete:
            emit deleteRequested();
            // Returns at once because a receiver may have removed the item, and r would then point
            // to nothing valid.
            return;
        case Qt::Key_Left:
            r->translate(-step, 0);
            break;
        case Qt::Key_Right:
            r->translate(step, 0);
            break;
        case Qt::Key_Up:
            r->translate(0, -step);
            break;
        case Qt::Key_Down:
            r->translate(0, step);
            break;
        default:
            moved = false;
            break;
        }
        if (moved) {
            if (zoneMode)
                emit zonesChanged();
            else
                emit geometryChanged();
            update();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Canvas::keyReleaseEvent(QKeyEvent *event)
{
    // A held key can send repeated releases; skipping those keeps a long nudge one gesture.
    if (!event->isAutoRepeat())
        emit gestureFinished();
    QWidget::keyReleaseEvent(event);
}

void Canvas::finishShape()
{
    // Copied and cleared first, so receivers of the signals from addZoneFromShape find no shape in
    // progress.
    const QList<QPointF> taken = points;
    points.clear();
    if ((tool == RectangleTool || tool == EllipseTool) && taken.size() == 2)
        addZoneFromShape(tool == RectangleTool ? 0 : 1, taken);
    else if ((tool == PolygonTool || tool == FreehandTool) && taken.size() > 2)
        addZoneFromShape(2, taken);
    // Comes after the zone is added, because the tool decides the shape above. It also runs when
    // there were too few points, such as a click without a drag.
    setTool(Select);
    emit toolFinished();
}

void Canvas::addZoneFromShape(int shape, const QList<QPointF> &pts)
{
    if (!project || pts.isEmpty() || shape < 0 || shape > 2)
        return;
    const QRectF bounds = QPolygonF(pts).boundingRect();
    // Beyond this the aligned rectangle would not fit in int: no drawing on screen gets there.
    if (!(std::abs(bounds.left()) < 1e9 && std::abs(bounds.right()) < 1e9 && std::abs(bounds.top()) < 1e9 &&
          std::abs(bounds.bottom()) < 1e9))
        return;
    // toAlignedRect grows outwards to whole pixels: 10.4 to 17.6 becomes 10 to 18, so a shape 7.2
    // wide passes the minimum of 8.
    const QRect b = bounds.toAlignedRect();
    if (b.width() < kMinSide || b.height() < kMinSide)
        return;
    Zone &zone = makeNewZone(project->zones, project->height, ZoneShape(shape), QRectF(b));
    zone.radius = 0;
    if (shape == int(ZoneShape::Polygon)) {
        // Points are stored as fractions of the box, so they follow when the zone is moved or
        // resized: x = 150 in a box at 100 and 200 wide gives 0.25. The size check above rules out
        // a division by zero.
        zone.points.reserve(pts.size());
        for (const QPointF &p : pts)
            zone.points.append(QPointF((p.x() - b.x()) / b.width(), (p.y() - b.y()) / b.height()));
    }
    // The id is copied before the signals go out, since a receiver that changes the zone list
    // could invalidate the reference.
    selectedZoneId = zone.id;
    emit zonesChanged();
    emit zoneSelected(selectedZoneId);
    update();
}

void Canvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() && !zoneMode)
        event->acceptProposedAction();
    else
        event->ignore();
}

void Canvas::dropEvent(QDropEvent *event)
{
    if (zoneMode)
        return;
    QStringList paths;
    // Only names are collected here: directories and unreadable files are the importer's to sort out.
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    // Forces a copy whatever was proposed, so a source offering a move has no reason to delete its
    // files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The position is in frame coordinates and not clamped, so a drop in the margin lies outside
    // the frame.
    emit filesDropped(paths, toFrame(event->position()));
}
