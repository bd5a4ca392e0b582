#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class MediaPool;
struct Project;
struct Scene;

// The editing preview: the edited scene fitted into the widget with the zones over it. In layer mode it selects,
// moves and resizes the edited scene's layers; in zone mode it does the same for zones, draws new ones with a
// tool and shows the picture after zone mapping. Geometry is edited in the project in place and announced by the
// signals; the owner marks the document modified.
class Canvas : public QWidget
{
    Q_OBJECT
public:
    enum Tool { Select = 0, RectangleTool = 1, EllipseTool = 2, PolygonTool = 3, FreehandTool = 4 };

    explicit Canvas(MediaPool *pool, QWidget *parent = nullptr);
    void setPool(MediaPool *p) { pool = p; }

    // The project is not owned and may be null; the scene is addressed by index because the list changes.
    void setProject(Project *project, int sceneIndex);
    void setSelectedLayer(const QString &id);
    void setSelectedZone(const QString &id);
    void setTool(int code);
    void setZoneMode(bool on);

    bool isZoneMode() const { return zoneMode; }
    int currentTool() const { return tool; }
    const QString &selectedLayer() const { return selectedLayerId; }
    const QString &selectedZone() const { return selectedZoneId; }
    // A corner of the selection is being dragged (as opposed to the whole item, or a nudge).
    bool isResizing() const { return dragging && dragCorner >= 0; }
    // Points of the shape being drawn, in frame coordinates.
    const QList<QPointF> &shapePoints() const { return points; }

    Scene *currentScene() const;
    // The selected zone's (zone mode) or layer's (layer mode) rectangle inside the project, or null.
    QRectF *selectedRect() const;

    // The frame fitted into the widget inset by 8 px; empty when the project has no usable frame size.
    QRectF frameRect() const;
    QPointF toFrame(const QPointF &widgetPoint) const;
    QPointF toWidget(const QPointF &framePoint) const;
    QRectF toWidgetRect(const QRectF &frameRectangle) const;

    // Corner handle of the selection under a widget point: 0 top-left, 1 top-right, 2 bottom-right,
    // 3 bottom-left, -1 none.
    int cornerAt(const QPointF &widgetPoint) const;
    // Ends the drawing in progress (adding a zone when the shape is big enough) and returns to the select tool.
    void finishShape();
    // Appends a zone of shape code (0 rectangle, 1 ellipse, 2 polygon) around pts (frame coordinates) and selects
    // it; nothing when the aligned bounding box is under 8 pixels either way.
    void addZoneFromShape(int shape, const QList<QPointF> &pts);

signals:
    void selectionChanged(const QString &layerId);
    void geometryChanged();
    void zoneSelected(const QString &zoneId);
    void zonesChanged();
    void toolFinished();
    void filesDropped(const QStringList &paths, const QPointF &pos);
    void deleteRequested();
    void editTextRequested();
    // The mouse button or a (non-repeating) key was released: a drag or a run of nudges is over.
    void gestureFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // True when the fitted frame is at least one pixel each way, so there is something to point at.
    bool showsFrame() const;
    QString zoneAt(const QPointF &framePoint) const;
    QString layerAt(const QPointF &framePoint) const;
    void drawShapeInProgress(QPainter &painter) const;

    MediaPool *pool;
    Project *project = nullptr;
    int sceneIndex = 0;
    QString selectedLayerId;
    QString selectedZoneId;
    bool zoneMode = false;
    int tool = Select;
    bool dragging = false;
    int dragCorner = -1;
    QPointF pressPoint;
    QPointF mousePos;
    QRectF startRect;
    QList<QPointF> points;
    QElapsedTimer clock;
};
