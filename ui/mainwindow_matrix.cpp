// The LED matrix: its control dialog and what the frame tick hands to the sender and the preview.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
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
        connect(matrixDialog, &MatrixDialog::sendingChanged, this,
                [this](bool sending) { showMatrixSending(sending); });
        matrixDialog->applyMatrixSettings();
    }
    return matrixDialog;
}

void MainWindow::showMatrixSending(bool sending)
{
    matrixButton->setText(sending ? QStringLiteral("● ") + i18n::tr("LED Matrix") : i18n::tr("LED Matrix"));
}

void MainWindow::feedMatrix(bool repaintPreview)
{
    const bool previewShown = repaintPreview && matrixPreview && matrixPreview->isVisible();
    if (!matrixSender->isActive() && !previewShown)
        return;
    // The sender samples each distinct area once; the preview reuses its controller's grid when it was sent. A
    // schedule's brightness scales every controller's own.
    if (autoBrightness < 0) {
        matrixSender->sendFrame(engine->lastFrame, project);
    } else {
        Project fed = project;
        fed.controllers = scheduledControllers(project.controllers, autoBrightness);
        matrixSender->sendFrame(engine->lastFrame, fed);
    }
    if (previewShown) {
        const int shown = matrixPreview->controller();
        QImage grid = matrixSender->isActive() ? matrixSender->sampledGrid(shown) : QImage();
        if (grid.isNull() && shown < project.controllers.size())
            grid = matrix::sample(engine->lastFrame, project, project.controllers.at(shown));
        matrixPreview->showGrid(grid);
        matrixPreview->update();
    }
}
