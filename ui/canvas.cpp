// The canvas: construction, coordinate mapping and painting. Mouse, keyboard and drops are in canvas_input.cpp.
#include "ui/canvas.h"

#include "i18n/i18n.h"
#include "model/boundnotes.h"
#include "model/project.h"
#include "model/zonegeometry.h"
#include "render/compositor.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

Canvas::Canvas(MediaPool *pool, QWidget *parent) : QWidget(parent), pool(pool)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    // Qt no longer erases the background before paintEvent, which must therefore cover the whole
    // widget itself: its first fill does so ahead of the early returns.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(i18n::tr("XEM TRƯỚC (sửa ở đây)"));
    // This is the zero point of the time that paintEvent passes to drawScene; changing the project
    // or scene does not restart it.
    clock.start();
}

// Only the pointer is kept, so the project must outlive its use here or be replaced first. A
// half-drawn shape is dropped because its points are in the old project's frame coordinates.
void Canvas::setProject(Project *p, int index)
{
    project = p;
    sceneIndex = index;
    points.clear();
    update();
}

void Canvas::setSelectedLayer(const QString &id)
{
    selectedLayerId = id;
    update();
}

void Canvas::setSelectedZone(const QString &id)
{
    selectedZoneId = id;
    update();
}

// Changing the tool discards the shape in progress. A code outside 0 to 4, such as 7, selects the
// Select tool.
void Canvas::setTool(int code)
{
    points.clear();
    tool = (code >= Select && code <= FreehandTool) ? code : Select;
    setCursor(tool == Select ? Qt::ArrowCursor : Qt::CrossCursor);
    // The polygon's rubber band follows the pointer between clicks.
    setMouseTracking(tool == PolygonTool);
    update();
}

void Canvas::setZoneMode(bool on)
{
    zoneMode = on;
    // selectedRect is about to switch between layers and zones. A drag left running would write
    // the start rectangle of one kind of item into the other.
    dragging = false;
    if (!on)
        setTool(Select);
    update();
}

// The index is checked at each use, so one left over from a longer list gives null. The result
// points into the project's list and must be fetched again after scenes are added or removed.
Scene *Canvas::currentScene() const
{
    if (!project || sceneIndex < 0 || sceneIndex >= project->scenes.size())
        return nullptr;
    return &project->scenes[sceneIndex];
}

// mouseMoveEvent and keyPressEvent edit the project by writing through this pointer. It points
// into a list, so it must not be kept across a change to that list.
QRectF *Canvas::selectedRect() const
{
    if (!project)
        return nullptr;
    if (zoneMode) {
        Zone *zone = project->zoneById(selectedZoneId);
        return zone ? &zone->rect : nullptr;
    }
    Scene *scene = currentScene();
    Layer *layer = scene ? scene->layerById(selectedLayerId) : nullptr;
    return layer ? &layer->rect : nullptr;
}

QRectF Canvas::frameRect() const
{
    // A hand-edited file may carry a zero or negative frame size: there is then nothing to map to.
    if (!project || project->width <= 0 || project->height <= 0 || width() <= 16 || height() <= 16)
        return QRectF();
    return fitRect(QSizeF(project->width, project->height), QRectF(8, 8, width() - 16, height() - 16));
}

// Uses the same rounding as paintEvent, so presses act only when a picture is drawn. A 10000 x 1
// frame shown 960 wide is 0.096 high, which rounds to 0.
bool Canvas::showsFrame() const
{
    const QRectF r = frameRect();
    return qRound(r.width()) >= 1 && qRound(r.height()) >= 1;
}

// One factor serves both axes because the fit keeps the aspect ratio. With a 1920 x 1080 frame
// shown at (8, 8) as 960 x 540, widget point (488, 278) becomes (480, 270) * 2 = (960, 540).
// Points beside the frame are not clamped.
QPointF Canvas::toFrame(const QPointF &p) const
{
    const QRectF r = frameRect();
    if (r.width() <= 0)
        return QPointF();
    return (p - r.topLeft()) * (project->width / r.width());
}

QPointF Canvas::toWidget(const QPointF &q) const
{
    const QRectF r = frameRect();
    if (r.width() <= 0)
        return r.topLeft();
    return q * (r.width() / project->width) + r.topLeft();
}

QRectF Canvas::toWidgetRect(const QRectF &rect) const
{
    const QRectF r = frameRect();
    if (r.width() <= 0)
        return QRectF();
    const double k = r.width() / project->width;
    return QRectF(toWidget(rect.topLeft()), rect.size() * k);
}

void Canvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x17, 0x17, 0x1a));
    const Scene *scene = currentScene();
    if (!scene)
        return;
    const QRectF r = frameRect();
    const int iw = qRound(r.width());
    const int ih = qRound(r.height());
    if (iw < 1 || ih < 1)
        return;
    const double t = clock.elapsed() / 1000.0;
    const double W = project->width;
    const double H = project->height;

    // Rendered at the size it is shown, never at the output size.
    QImage picture(iw, ih, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    // A new QImage holds uninitialised pixels, which would show wherever the scene draws nothing.
    picture.fill(Qt::black);
    {
        // p ends with this block, before picture is mapped or drawn. The two scale factors can
        // differ slightly because iw and ih are rounded separately.
        QPainter p(&picture);
        p.scale(iw / W, ih / H);
        drawScene(p, *scene, pool, t, true);
    }
    if (zoneMode)
        picture = mapToZones(beyondBounds(*project) ? drawnPart(*project) : *project, picture, t);
    painter.drawImage(r, picture);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);

    // Frame coordinates apply only up to the restore; the hint, the selection and the shape in
    // progress are drawn in widget coordinates.
    painter.save();
    painter.translate(r.topLeft());
    const double k = r.width() / W;
    painter.scale(k, k);
    const QColor grey(160, 160, 170, zoneMode ? 200 : 110);
    for (const Zone &zone : project->zones) {
        const bool selected = zoneMode && zone.id == selectedZoneId;
        QPen pen(selected ? QColor(Qt::white) : grey, 1, Qt::DashLine);
        // A cosmetic pen stays one pixel wide under the painter's scale; otherwise the outlines
        // would get thinner or thicker with the zoom.
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPath(zonePath(zone));
    }
    painter.restore();

    if (!zoneMode && scene->layers.isEmpty()) {
        painter.setPen(QColor(0x88, 0x88, 0x88));
        painter.drawText(r, Qt::AlignCenter, i18n::tr("Kéo ảnh / video vào đây\nhoặc nhấp đúp một hiệu ứng"));
    }

    if (const QRectF *selected = selectedRect()) {
        const QRectF s = toWidgetRect(*selected);
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(s);
        // Handles at widget scale keep their size at any zoom.
        const QColor handle(0xff, 0x2a, 0x20);
        // The 10 x 10 squares are centred on the same four corners that cornerAt tests.
        for (const QPointF &c : {s.topLeft(), s.topRight(), s.bottomRight(), s.bottomLeft()})
            painter.fillRect(QRectF(c.x() - 5, c.y() - 5, 10, 10), handle);
    }

    if (!points.isEmpty())
        drawShapeInProgress(painter);
}

// Needs at least one point, which paintEvent checks before the call. The points are kept in frame
// coordinates and mapped at each paint, so the shape stays in place when the widget is resized.
void Canvas::drawShapeInProgress(QPainter &painter) const
{
    QPolygonF mapped;
    mapped.reserve(points.size() + 1);
    for (const QPointF &p : points)
        mapped.append(toWidget(p));
    const QColor yellow(0xff, 0xd4, 0x00);
    painter.setPen(QPen(yellow, 2));
    painter.setBrush(Qt::NoBrush);
    switch (tool) {
    case RectangleTool:
    case EllipseTool: {
        // normalized gives positive sides to a box drawn up or to the left: from (300, 200) to
        // (100, 50) it becomes 200 x 150 at (100, 50).
        const QRectF box = QRectF(mapped.first(), mapped.last()).normalized();
        if (tool == EllipseTool)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
        break;
    }
    case PolygonTool:
        // mousePos is already in widget coordinates, so it is added unmapped, as the loose end of
        // the line.
        mapped.append(mousePos);
        painter.drawPolyline(mapped);
        // The target that closes the polygon.
        painter.setBrush(yellow);
        painter.drawEllipse(mapped.first(), 5, 5);
        break;
    case FreehandTool:
        painter.drawPolyline(mapped);
        break;
    default:
        break;
    }
}
