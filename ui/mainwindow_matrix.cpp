// The LED matrix: its control dialog and what the frame tick hands to the sender and the preview.
#include "ui/mainwindow.h"

#include "output/matrixdialog.h"
#include "output/matrixmapping.h"
#include "output/matrixpreview.h"
#include "output/matrixsender.h"
#include "render/engine.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QPushButton>

void MainWindow::openMatrixDialog()
{
    ensureMatrixDialog();
    matrixDialog->show();
    matrixDialog->raise();
    matrixDialog->activateWindow();
}

MatrixDialog *MainWindow::ensureMatrixDialog()
{
    if (!matrixDialog) {
        matrixDialog = new MatrixDialog(&project, matrixSender, engine, this);
        matrixPreview = matrixDialog->preview();
        // Changes of one field make one step until the focus moves on or the typing is committed.
        connect(matrixDialog, &MatrixDialog::settingsChanged, this, [this] {
            const QWidget *field = QApplication::focusWidget();
            markDirty(QStringLiteral("Điều khiển LED Matrix"), field ? static_cast<const void *>(field) : matrixDialog);
        });
        for (QAbstractSpinBox *spin : matrixDialog->findChildren<QAbstractSpinBox *>())
            connect(spin, &QAbstractSpinBox::editingFinished, this, &MainWindow::endGesture);
        connect(matrixDialog, &MatrixDialog::sendingChanged, this, [this](bool sending) {
            matrixButton->setText(sending ? QStringLiteral("● LED Matrix") : QStringLiteral("LED Matrix"));
        });
        matrixDialog->applyMatrixSettings();
    }
    return matrixDialog;
}

void MainWindow::feedMatrix(bool repaintPreview)
{
    const bool previewShown = repaintPreview && matrixPreview && matrixPreview->isVisible();
    if (!matrixSender->isActive() && !previewShown)
        return;
    // One sampling per tick serves both: the sender gets the grid itself, which maps onto the LEDs one to one
    // when no zone is named (the zone was already cut out here).
    const QImage grid = matrix::sample(engine->lastFrame, project);
    matrixFeed.matrix = project.matrix;
    matrixFeed.matrix.zone.clear();
    matrixSender->sendFrame(grid, matrixFeed);
    if (previewShown) {
        matrixPreview->showGrid(grid);
        matrixPreview->update();
    }
}
