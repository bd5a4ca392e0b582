// The side panels. Library, effects and inspector keep their places here until their editors arrive.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/zonegeometry.h"
#include "render/palette.h"
#include "ui/panelwidgets.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Builds three side panels the same way: makePanel returns the frame and, through box, the layout
// that takes the contents, and the frame goes back to the caller to be placed.
QLabel *hint(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(QColor(palette::kHint).name()));
    return label;
}

} // namespace

QWidget *MainWindow::buildLibrary()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(i18n::tr("Thư viện"), &box);
    auto *list = new QListWidget(panel);
    // Stretch 1 gives the list the spare height, so the hint below keeps only what its wrapped
    // text needs.
    box->addWidget(list, 1);
    box->addWidget(hint(i18n::tr("Nhấp đúp hoặc kéo vào khung"), panel));
    return panel;
}

QWidget *MainWindow::buildEffects()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(i18n::tr("Hiệu ứng"), &box);
    box->addStretch();
    return panel;
}

QWidget *MainWindow::buildInspector()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(i18n::tr("LỚP (trên cùng đứng đầu)"), &box);
    // With no other item in the box, the stretch takes up the free height.
    box->addStretch();
    panel->setMinimumWidth(220);
    return panel;
}
