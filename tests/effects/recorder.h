/*
 * A painter opened on Device hands its calls to the Engine inside it, which appends them to a list
 * in drawing order. State changes arrive through updateState and are remembered; every recorded
 * primitive then takes a copy of that state and has its geometry mapped by the current transform.
 * The list is not cleared when painting begins or ends, so several painters on one device add to
 * the same record.
 */
#pragma once

// A paint device that records what a painter asks of it instead of drawing: each primitive with the pen, brush,
// composition mode and opacity in force and its geometry in device coordinates. Lets tests count beams, bulbs and
// glyphs and read their colours without depending on antialiased pixels.

#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>

namespace recording {

enum class Kind { Lines, Rects, Ellipse, Polygon, Path, Image, Text };

// The geometry is already mapped, so applying transform to it again would move it twice. The pen
// is kept as it was set: its width is not scaled by transform.
struct Op
{
    Kind kind;
    QPen pen;
    QBrush brush;
    QPainter::CompositionMode mode;
    double opacity;
    QTransform transform;
    QPainterPath shape;  // the primitive's outline (lines: one subpath per line) in device coordinates
    QList<QLineF> lines; // device coordinates, Lines only
    QImage image;        // Image only
    QRectF target;       // Image only, device coordinates
    QString text;        // Text only
    QPointF origin;      // Text only, device coordinates

    QColor penColor() const { return pen.color(); }
    QColor brushColor() const { return brush.color(); }
};

class Engine : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating missing ones, which would change the
    // primitives that arrive here.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    QList<Op> ops;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only the flagged parts have changed; the others must keep their remembered values.
    void updateState(const QPaintEngineState &state) override
    {
        const DirtyFlags f = state.state();
        if (f & DirtyPen)
            pen = state.pen();
        if (f & DirtyBrush)
            brush = state.brush();
        if (f & DirtyCompositionMode)
            mode = state.compositionMode();
        if (f & DirtyOpacity)
            opacity = state.opacity();
        if (f & DirtyTransform)
            transform = state.transform();
    }

    // A whole batch becomes one Op, while drawRects makes one for each rectangle: three lines in a
    // call give one Op, three rectangles give three. Integer overloads need no override, as
    // QPaintEngine converts them and calls these.
    void drawLines(const QLineF *lines, int count) override
    {
        Op op = make(Kind::Lines);
        for (int i = 0; i < count; ++i) {
            const QLineF l = transform.map(lines[i]);
            op.lines.append(l);
            op.shape.moveTo(l.p1());
            op.shape.lineTo(l.p2());
        }
        ops.append(op);
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            Op op = make(Kind::Rects);
            QPainterPath p;
            p.addRect(rects[i]);
            // Mapping a path instead of a rectangle keeps the true outline under rotation.
            op.shape = transform.map(p);
            ops.append(op);
        }
    }
    void drawEllipse(const QRectF &r) override
    {
        Op op = make(Kind::Ellipse);
        QPainterPath p;
        p.addEllipse(r);
        op.shape = transform.map(p);
        ops.append(op);
    }
    // The mode is dropped, so an open polyline and a filled polygon are recorded alike.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        Op op = make(Kind::Polygon);
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon.append(points[i]);
        QPainterPath p;
        p.addPolygon(polygon);
        op.shape = transform.map(p);
        ops.append(op);
    }
    void drawPath(const QPainterPath &path) override
    {
        Op op = make(Kind::Path);
        op.shape = transform.map(path);
        ops.append(op);
    }
    // Pure virtual in QPaintEngine, so it must be defined; pixmaps leave no Op.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &r, const QImage &image, const QRectF &, Qt::ImageConversionFlags) override
    {
        Op op = make(Kind::Image);
        op.image = image;
        // Under rotation this is the bounding box of the drawn area. The source rectangle is not
        // recorded, and image is the whole picture.
        op.target = transform.mapRect(r);
        ops.append(op);
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        Op op = make(Kind::Text);
        op.text = item.text();
        op.origin = transform.map(p);
        ops.append(op);
    }

    QList<Op> of(Kind kind) const
    {
        QList<Op> result;
        for (const Op &op : ops) {
            if (op.kind == kind)
                result.append(op);
        }
        return result;
    }

private:
    // The values are matched to Op's fields by position, so a field added or moved there must be
    // followed here. The empty ones are filled in by the caller.
    Op make(Kind kind) const { return Op{kind, pen, brush, mode, opacity, transform, {}, {}, {}, {}, {}, {}}; }

    QPen pen;
    QBrush brush;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    double opacity = 1;
    QTransform transform;
};

class Device : public QPaintDevice
{
public:
    Device(int width, int height) : w(width), h(height) {}
    // QPaintDevice declares this const yet wants a pointer that can be changed, hence the mutable
    // engine. It lives and dies with the device, so copy the ops to keep them longer.
    QPaintEngine *paintEngine() const override { return &engine; }
    const QList<Op> &ops() const { return engine.ops; }
    QList<Op> of(Kind kind) const { return engine.of(kind); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return w;
        case PdmHeight:
            return h;
        case PdmWidthMM:
            // Pixels to millimetres at the 96 dpi reported below, 25.4 / 96 in whole numbers: 1000
            // pixels give 264.
            return w * 254 / 960;
        case PdmHeightMM:
            return h * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int w;
    int h;
    mutable Engine engine;
};

} // namespace recording
