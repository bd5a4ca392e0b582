/*
 * Turns the engine's last frame into a picture of an LED grid inside a widget. paintEvent asks
 * currentGrid for the pixels, which come from showGrid when still current and are sampled anew
 * otherwise, then hands them to drawMatrixPreview with a cached gap mask. The mask and the picture
 * both take their geometry from matrixCells, so the holes line up with the cells as long as both
 * get the same area and grid size.
 */
#include "output/matrixpreview.h"

#include "i18n/i18n.h"
#include "output/matrixmapping.h"
#include "render/engine.h"

#include <QPainter>

MatrixCells matrixCells(const QSizeF &area, int columns, int rows)
{
    MatrixCells cells;
    // Keeps the divisions below away from zero; the default result has size 0 and round false, so
    // no mask is built from it.
    if (columns < 1 || rows < 1)
        return cells;
    // The tighter direction decides. A 64 × 32 grid in 360 × 200 gives min(5.625, 6.25) = 5.625:
    // left is 0, top is (200 - 180) / 2 = 10, and the cells are round.
    cells.size = qMin(area.width() / columns, area.height() / rows);
    cells.left = (area.width() - columns * cells.size) / 2;
    cells.top = (area.height() - rows * cells.size) / 2;
    cells.round = cells.size > 5;
    return cells;
}

QImage matrixGapMask(const QSize &area, qreal devicePixelRatio, int columns, int rows)
{
    const MatrixCells cells = matrixCells(QSizeF(area), columns, rows);
    if (!cells.round || area.isEmpty())
        return QImage();
    // The image is allocated in device pixels, but its ratio lets the painter below work in the
    // same logical units as matrixCells.
    QImage mask(area * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(devicePixelRatio);
    mask.fill(Qt::black);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Punching each LED out of the black leaves exactly the coverage an antialiased dot drawn on black would
    // have, so colour under the mask looks like dots filled one by one.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    const double s = cells.size;
    // Each dot is inset by 1 on every side, leaving 2 between neighbours; round cells exceed 5, so
    // the diameter s - 2 stays above 3.
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j)
            painter.drawEllipse(QRectF(j * s + cells.left + 1, i * s + cells.top + 1, s - 2, s - 2));
    }
    return mask;
}

void drawMatrixPreview(QPainter &painter, const QSize &area, const QImage &grid, const QImage &gapMask)
{
    painter.fillRect(QRect(QPoint(0, 0), area), Qt::black);
    if (grid.isNull())
        return;
    const MatrixCells cells = matrixCells(QSizeF(area), grid.width(), grid.height());
    // One stretched blit fills every cell with its pixel's colour: tens of thousands of separate squares would
    // cost a large share of the frame budget at the biggest grids.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(cells.left, cells.top, grid.width() * cells.size, grid.height() * cells.size), grid);
    if (cells.round && !gapMask.isNull())
        painter.drawImage(QPointF(0, 0), gapMask);
}

MatrixPreview::MatrixPreview(const Engine *engine, const Project *project, QWidget *parent)
    : QWidget(parent), engine(engine), project(project)
{
    setMinimumSize(360, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(i18n::tr("Xem trước LED Matrix"));
}

const MatrixConfig *MatrixPreview::config() const
{
    if (!project || project->controllers.isEmpty())
        return nullptr;
    // An index past the end, as after controllers are removed, falls back to the first. It cannot
    // be negative because setController clamps it.
    return &project->controllers.at(controllerIndex < project->controllers.size() ? controllerIndex : 0);
}

void MatrixPreview::setController(int index)
{
    if (index == controllerIndex)
        return;
    controllerIndex = qMax(index, 0);
    // A null grid makes currentGrid sample again for the new controller.
    grid = QImage();
    update();
}

void MatrixPreview::showGrid(const QImage &sampled)
{
    grid = sampled;
    // The frame's cache key and source area are stored with the grid so that currentGrid can tell
    // when either has changed.
    gridFrame = engine ? engine->lastFrame.cacheKey() : 0;
    const MatrixConfig *c = config();
    gridArea = c && engine ? matrix::sourceArea(engine->lastFrame.size(), *project, *c) : QRect();
}

QImage MatrixPreview::currentGrid()
{
    const MatrixConfig *m = config();
    if (!engine || !m || engine->lastFrame.isNull())
        return QImage();
    // A paint between ticks (a resize, a setting just changed) samples for itself.
    if (grid.isNull() || gridFrame != engine->lastFrame.cacheKey() || grid.width() != m->width ||
        grid.height() != m->height || gridArea != matrix::sourceArea(engine->lastFrame.size(), *project, *m))
        showGrid(matrix::sample(engine->lastFrame, *project, *m));
    return grid;
}

void MatrixPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage g = currentGrid();
    if (!g.isNull()) {
        const qreal ratio = devicePixelRatioF();
        const QSize gridSize = g.size();
        // The key is stored even when the mask comes back null, so small square cells don't ask
        // for it again on each paint.
        if (maskArea != size() || maskRatio != ratio || maskGrid != gridSize) {
            gapMask = matrixGapMask(size(), ratio, gridSize.width(), gridSize.height());
            maskArea = size();
            maskRatio = ratio;
            maskGrid = gridSize;
        }
    }
    drawMatrixPreview(painter, size(), g, gapMask);
}
