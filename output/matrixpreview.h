#pragma once

#include "model/project.h"

#include <QImage>
#include <QSize>
#include <QWidget>

class Engine;
class QPainter;

// Where the cells of a columns × rows LED grid sit in an area: square cells as large as fit, the grid centred.
// Cells above 5 pixels show as round LEDs with a gap around them, smaller ones as plain squares.
struct MatrixCells
{
    double size = 0;
    double left = 0;
    double top = 0;
    bool round = false;
};
MatrixCells matrixCells(const QSizeF &area, int columns, int rows);

// The black around round LEDs for an area at a device pixel ratio, transparent inside each LED with antialiased
// edges; null when the cells are squares. Depends on the geometry only, so a view keeps it between paints.
QImage matrixGapMask(const QSize &area, qreal devicePixelRatio, int columns, int rows);

// Draws the LED picture: black, then each grid pixel as its cell (the grid stretched without filtering), then
// the gap mask when there is one. A null grid leaves the area black.
void drawMatrixPreview(QPainter &painter, const QSize &area, const QImage &grid, const QImage &gapMask);

// What the LED matrix shows, before brightness, gamma and wiring order: the program frame sampled to the grid.
class MatrixPreview : public QWidget
{
    Q_OBJECT
public:
    // engine and project are not owned and must outlive the preview.
    MatrixPreview(const Engine *engine, const Project *project, QWidget *parent = nullptr);

    // The grid the frame tick sampled from the engine's current frame for the sender; the next paint uses it
    // instead of sampling the same frame again.
    void showGrid(const QImage &grid);
    // Shows the controller at this place of the project's list (the first when out of range).
    void setController(int index);
    int controller() const { return controllerIndex; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage currentGrid();

    const Engine *engine;
    const Project *project;

    const MatrixConfig *config() const;

    int controllerIndex = 0;
    QImage grid;
    qint64 gridFrame = 0; // cache key of the engine frame the grid was sampled from
    QRect gridArea;

    QImage gapMask;
    QSize maskArea;
    qreal maskRatio = 0;
    QSize maskGrid;
};
