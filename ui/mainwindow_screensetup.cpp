// The LED screen setup dialog: output size, display, offsets and cabinet size.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/limits.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

// Edits the output geometry in a modal form and applies it in one go. The fields start from the
// project and are copied back only after OK, so Cancel leaves the project untouched. After that
// the freeze button is released, the overlay is laid out again, an LED output that is on is set
// again, and the whole change is marked as one step.
void MainWindow::editScreenSetup()
{
    QDialog dialog(this);
    dialog.setWindowTitle(i18n::tr("Cài đặt màn LED"));
    auto *form = new QFormLayout(&dialog);
    auto spin = [&dialog](int lo, int hi, int value) {
        auto *box = new QSpinBox(&dialog);
        box->setKeyboardTracking(false);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setRange(lo, hi);
        box->setValue(value);
        return box;
    };
    QSpinBox *width = spin(limits::kOutputMinPx, limits::kOutputMaxPx, project.width);
    QSpinBox *height = spin(limits::kOutputMinPx, limits::kOutputMaxPx, project.height);
    auto *display = new QComboBox(&dialog);
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Screens are added in the order Qt lists them, so the combo index is the screen number stored
    // in project.screen.
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen *s = screens.at(i);
        // Qt gives the geometry in device-independent pixels; times the ratio it becomes real
        // ones, so 1280 wide at 1.5 is listed as 1920.
        const double r = s->devicePixelRatio();
        display->addItem(i18n::tr("Màn %1: %2 (%3×%4)")
                             .arg(i + 1)
                             .arg(s->name())
                             .arg(qRound(s->geometry().width() * r))
                             .arg(qRound(s->geometry().height() * r)));
    }
    // The stored screen may no longer be connected. With two screens, a stored 2 becomes min(2, 1)
    // = 1, the last one, and a negative number becomes 0.
    display->setCurrentIndex(qMax(0, qMin(project.screen, int(screens.size()) - 1)));
    QSpinBox *offsetX = spin(-limits::kOffsetMaxPx, limits::kOffsetMaxPx, project.offsetX);
    QSpinBox *offsetY = spin(-limits::kOffsetMaxPx, limits::kOffsetMaxPx, project.offsetY);
    QSpinBox *cabinetW = spin(limits::kCabinetMinPx, limits::kCabinetMaxPx, project.cabinetW);
    QSpinBox *cabinetH = spin(limits::kCabinetMinPx, limits::kCabinetMaxPx, project.cabinetH);
    form->addRow(i18n::tr("Rộng khung xuất (px)"), width);
    form->addRow(i18n::tr("Cao khung xuất (px)"), height);
    form->addRow(i18n::tr("Xuất ra màn hình"), display);
    form->addRow(i18n::tr("Lệch X (px)"), offsetX);
    form->addRow(i18n::tr("Lệch Y (px)"), offsetY);
    form->addRow(i18n::tr("Rộng 1 cabinet (px)"), cabinetW);
    form->addRow(i18n::tr("Cao 1 cabinet (px)"), cabinetH);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;

    project.width = width->value();
    project.height = height->value();
    project.offsetX = offsetX->value();
    project.offsetY = offsetY->value();
    project.cabinetW = cabinetW->value();
    project.cabinetH = cabinetH->value();
    project.screen = display->currentIndex();
    freezeButton->setChecked(false);
    // Must follow the new width and height, because updateOverlay computes the text's size and
    // band from them.
    updateOverlay();
    // Done only while the output is on, so accepting the form does not turn it on; the project
    // already holds the new values at this point.
    if (ledButton->isChecked())
        setLedOutput(true);
    markDirty(QStringLiteral("Cài đặt màn LED"));
}
