// The side panels. Library, effects, zones and inspector keep their places here until their editors arrive.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/zonegeometry.h"
#include "render/palette.h"
#include "ui/panelwidgets.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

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

QWidget *MainWindow::buildZones()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(i18n::tr("Vùng && Viền"), &box);
    fillCombo = new QComboBox(panel);
    fillCombo->addItem(i18n::tr("Mỗi vùng hiện trọn hình"));
    fillCombo->addItem(i18n::tr("Một hình trải qua các vùng"));
    connect(fillCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating)
            return;
        project.fill = index > 0 ? FillMode::Span : FillMode::PerZone;
        markDirty();
    });
    box->addWidget(fillCombo);
    zonesList = new QListWidget(panel);
    box->addWidget(zonesList, 1);
    return panel;
}

QWidget *MainWindow::buildInspector()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(i18n::tr("LỚP (trên cùng đứng đầu)"), &box);
    box->addStretch();
    panel->setMinimumWidth(220);
    return panel;
}
