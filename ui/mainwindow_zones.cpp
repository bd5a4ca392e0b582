// The zones tab: layout presets, the canvas drawing tools, the zone list, the fill mode and the selected zone's
// rectangle and animated border.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "model/zonegeometry.h"
#include "render/borders.h"
#include "ui/canvas.h"
#include "ui/panelwidgets.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>


QWidget *MainWindow::buildZones()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(QString(), &box);

    box->addWidget(makeHeading(i18n::tr("Mẫu bố cục"), panel));
    presetCombo = new QComboBox(panel);
    presetCombo->setObjectName(QStringLiteral("presetCombo"));
    presetCombo->setAccessibleName(i18n::tr("Mẫu bố cục"));
    for (const QString &name : layoutPresetNames())
        presetCombo->addItem(i18n::translate(name));
    presetCombo->setMinimumContentsLength(8);
    presetCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->addWidget(presetCombo);
    box->addWidget(makeButton(i18n::tr("Dùng mẫu này"), panel, [this] {
        if (!project.zones.isEmpty() &&
            QMessageBox::question(this, i18n::tr("Mẫu bố cục"), i18n::tr("Thay toàn bộ vùng hiện có?"),
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        applyLayoutPreset(presetCombo->currentIndex());
    }));

    box->addWidget(makeHeading(i18n::tr("Vẽ vùng trên khung xem trước"), panel));
    auto *tools = new QGridLayout;
    auto *toolGroup = new QButtonGroup(panel);
    toolGroup->setExclusive(true);
    const char *const toolNames[] = {"Chọn / sửa", "Chữ nhật", "Elip", "Đa giác", "Vẽ tay"};
    for (int code = 0; code < 5; ++code) {
        QPushButton *button = makeButton(i18n::tr(toolNames[code]), panel, [this, code] {
            canvas->setTool(code);
            canvas->setFocus(Qt::OtherFocusReason);
        });
        button->setCheckable(true);
        toolGroup->addButton(button, code);
        tools->addWidget(button, code / 2, code % 2);
        if (code == 0)
            selectToolButton = button;
    }
    selectToolButton->setChecked(true);
    box->addLayout(tools);
    // How to draw the two free shapes: on the buttons themselves, leaving the panel's height to the zone editor.
    const QString hint =
        i18n::tr("Đa giác: bấm từng điểm, nhấp đúp hoặc Enter để xong.\nVẽ tay: giữ chuột và vẽ một vòng.");
    toolGroup->button(3)->setToolTip(hint);
    toolGroup->button(4)->setToolTip(hint);

    zoneList = new QListWidget(panel);
    zoneList->setObjectName(QStringLiteral("zoneList"));
    zoneList->setFixedHeight(100);
    zoneList->setAccessibleName(i18n::tr("Danh sách vùng"));
    box->addWidget(zoneList);
    // Delete in the list removes the zone, as on the canvas.
    auto *deleteZone = new QShortcut(QKeySequence::Delete, zoneList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteZone, &QShortcut::activated, this, &MainWindow::deleteSelectedZone);
    connect(zoneList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (updating || !item)
            return;
        canvas->setSelectedZone(item->data(Qt::UserRole).toString());
        refreshZoneEditor();
        noteView();
    });

    fillModeCombo = new QComboBox(panel);
    fillModeCombo->setObjectName(QStringLiteral("fillModeCombo"));
    fillModeCombo->setAccessibleName(i18n::tr("Cách lấp vùng"));
    fillModeCombo->addItem(i18n::tr("Mỗi vùng hiện trọn hình"));
    fillModeCombo->addItem(i18n::tr("Một hình trải qua các vùng"));
    fillModeCombo->setMinimumContentsLength(8);
    fillModeCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(fillModeCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating)
            return;
        project.fill = index > 0 ? FillMode::Span : FillMode::PerZone;
        // Named after the choice made.
        markDirty(index > 0 ? QStringLiteral("Một hình trải qua các vùng") : QStringLiteral("Mỗi vùng hiện trọn hình"),
                  fillModeCombo);
    });
    box->addWidget(fillModeCombo);

    zoneEditor = new QWidget(panel);
    zoneEditor->setObjectName(QStringLiteral("zoneEditor"));
    auto *editor = new QVBoxLayout(zoneEditor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->addWidget(makeHeading(i18n::tr("Kích thước vùng (px)"), zoneEditor));
    auto *geometry = new QGridLayout;
    zoneXSpin = makeGeometrySpin(-limits::kGeometryMaxPx, limits::kGeometryMaxPx, QStringLiteral("zoneXSpin"), zoneEditor);
    zoneYSpin = makeGeometrySpin(-limits::kGeometryMaxPx, limits::kGeometryMaxPx, QStringLiteral("zoneYSpin"), zoneEditor);
    zoneWSpin = makeGeometrySpin(8, limits::kGeometryMaxPx, QStringLiteral("zoneWSpin"), zoneEditor);
    zoneHSpin = makeGeometrySpin(8, limits::kGeometryMaxPx, QStringLiteral("zoneHSpin"), zoneEditor);
    zoneRadiusSpin = makeGeometrySpin(0, 5000, QStringLiteral("zoneRadiusSpin"), zoneEditor);
    geometry->addWidget(makeFieldLabel(QStringLiteral("X"), zoneXSpin), 0, 0);
    geometry->addWidget(zoneXSpin, 0, 1);
    geometry->addWidget(makeFieldLabel(QStringLiteral("Y"), zoneYSpin), 0, 2);
    geometry->addWidget(zoneYSpin, 0, 3);
    geometry->addWidget(makeFieldLabel(i18n::tr("Rộng"), zoneWSpin), 1, 0);
    geometry->addWidget(zoneWSpin, 1, 1);
    geometry->addWidget(makeFieldLabel(i18n::tr("Cao"), zoneHSpin), 1, 2);
    geometry->addWidget(zoneHSpin, 1, 3);
    geometry->addWidget(makeFieldLabel(i18n::tr("Bo góc"), zoneRadiusSpin), 2, 0);
    geometry->addWidget(zoneRadiusSpin, 2, 1);
    editor->addLayout(geometry);
    for (QSpinBox *spin : {zoneXSpin, zoneYSpin, zoneWSpin, zoneHSpin}) {
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
            const QRectF rect(zoneXSpin->value(), zoneYSpin->value(), zoneWSpin->value(), zoneHSpin->value());
            editSelectedZone([rect](Zone &zone) { zone.rect = rect; }, QStringLiteral("Kích thước vùng (px)"), spin);
        });
    }
    connect(zoneRadiusSpin, &QSpinBox::valueChanged, this, [this](int value) {
        editSelectedZone([value](Zone &zone) { zone.radius = value; }, QStringLiteral("Bo góc"), zoneRadiusSpin);
    });

    editor->addWidget(makeHeading(i18n::tr("Hiệu ứng khung viền"), zoneEditor));
    borderStyleCombo = makeChoiceCombo(borders::choices());
    borderStyleCombo->setObjectName(QStringLiteral("borderStyleCombo"));
    borderStyleCombo->setAccessibleName(i18n::tr("Hiệu ứng khung viền"));
    editor->addWidget(borderStyleCombo);
    connect(borderStyleCombo, &QComboBox::currentIndexChanged, this, [this] {
        const QString style = borderStyleCombo->currentData().toString();
        editSelectedZone([style](Zone &zone) { zone.border.style = style; }, QStringLiteral("Hiệu ứng khung viền"),
                         borderStyleCombo);
    });
    auto *look = new QGridLayout;
    borderWidthSpin = makeGeometrySpin(1, 500, QStringLiteral("borderWidthSpin"), zoneEditor);
    look->addWidget(makeFieldLabel(i18n::tr("Độ dày"), borderWidthSpin), 0, 0);
    look->addWidget(borderWidthSpin, 0, 1);
    connect(borderWidthSpin, &QSpinBox::valueChanged, this, [this](int value) {
        editSelectedZone([value](Zone &zone) { zone.border.width = value; }, QStringLiteral("Độ dày"), borderWidthSpin);
    });
    borderSpeedSlider = new QSlider(Qt::Horizontal, zoneEditor);
    borderSpeedSlider->setObjectName(QStringLiteral("borderSpeedSlider"));
    borderSpeedSlider->setRange(0, 400);
    look->addWidget(makeFieldLabel(i18n::tr("Tốc độ"), borderSpeedSlider), 1, 0);
    look->addWidget(borderSpeedSlider, 1, 1);
    // One step per slide: the handle let go ends it.
    connect(borderSpeedSlider, &QSlider::valueChanged, this, [this](int value) {
        editSelectedZone([value](Zone &zone) { zone.border.speed = value / 100.0; }, QStringLiteral("Tốc độ"),
                         borderSpeedSlider);
    });
    connect(borderSpeedSlider, &QSlider::sliderReleased, this, &MainWindow::endGesture);
    borderColorAButton = makeButton(i18n::tr("Màu 1"), zoneEditor, [this] { chooseBorderColor(false); });
    borderColorBButton = makeButton(i18n::tr("Màu 2"), zoneEditor, [this] { chooseBorderColor(true); });
    look->addWidget(borderColorAButton, 2, 0);
    look->addWidget(borderColorBButton, 2, 1);
    editor->addLayout(look);
    editor->addWidget(makeButton(i18n::tr("Áp viền này cho mọi vùng"), zoneEditor, [this] {
        const Zone *zone = selectedZone();
        if (!zone)
            return;
        const Border border = zone->border;
        for (Zone &each : project.zones)
            each.border = border;
        markDirty(QStringLiteral("Áp viền này cho mọi vùng"));
    }));
    editor->addWidget(makeButton(
        i18n::tr("Xóa vùng đang chọn"), zoneEditor, [this] { deleteSelectedZone(); }, i18n::tr("Delete")));
    box->addWidget(zoneEditor);
    zoneEditor->hide();

    box->addWidget(makeButton(i18n::tr("Xóa hết vùng"), panel, [this] { deleteAllZones(); }));
    box->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(panel);
    return scroll;
}

Zone *MainWindow::selectedZone()
{
    return project.zoneById(canvas->selectedZone());
}

void MainWindow::refreshZoneEditor()
{
    const Zone *zone = selectedZone();
    zoneEditor->setVisible(zone != nullptr);
    if (!zone)
        return;
    const bool was = updating;
    updating = true;
    zoneXSpin->setValue(spinValue(zone->rect.x()));
    zoneYSpin->setValue(spinValue(zone->rect.y()));
    zoneWSpin->setValue(spinValue(zone->rect.width()));
    zoneHSpin->setValue(spinValue(zone->rect.height()));
    zoneRadiusSpin->setValue(spinValue(zone->radius));
    zoneRadiusSpin->setEnabled(zone->shape == ZoneShape::Rectangle);
    const int style = borderStyleCombo->findData(zone->border.style, Qt::UserRole, Qt::MatchExactly);
    borderStyleCombo->setCurrentIndex(style < 0 ? 0 : style);
    borderWidthSpin->setValue(zone->border.width);
    borderSpeedSlider->setValue(spinValue(zone->border.speed * 100));
    borderColorAButton->setIcon(swatchIcon(zone->border.colorA));
    borderColorBButton->setIcon(swatchIcon(zone->border.colorB));
    updating = was;
}

void MainWindow::editSelectedZone(const std::function<void(Zone &)> &change, const QString &step, const void *gesture)
{
    Zone *zone = selectedZone();
    if (updating || !zone)
        return;
    change(*zone);
    markDirty(step, gesture);
}

void MainWindow::chooseBorderColor(bool second)
{
    const Zone *zone = selectedZone();
    if (!zone)
        return;
    const QColor color =
        QColorDialog::getColor(second ? zone->border.colorB : zone->border.colorA, this, i18n::tr("Màu viền"));
    if (!color.isValid())
        return;
    // The zone may have gone while the dialog was open; editSelectedZone looks it up again.
    editSelectedZone([color, second](Zone &z) { (second ? z.border.colorB : z.border.colorA) = color; },
                     QStringLiteral("Màu viền"));
    refreshZoneEditor();
}

void MainWindow::applyLayoutPreset(int index)
{
    project.zones = layoutPresetZones(index, project.width, project.height);
    canvas->setSelectedZone(project.zones.isEmpty() ? QString() : project.zones.first().id);
    refreshZoneList();
    markDirty(QStringLiteral("Mẫu bố cục"));
}

void MainWindow::deleteSelectedZone()
{
    for (qsizetype i = 0; i < project.zones.size(); ++i) {
        if (project.zones.at(i).id == canvas->selectedZone()) {
            project.zones.removeAt(i);
            canvas->setSelectedZone(QString());
            refreshZoneList();
            markDirty(QStringLiteral("Xóa vùng đang chọn"));
            return;
        }
    }
}

void MainWindow::deleteAllZones()
{
    project.zones.clear();
    canvas->setSelectedZone(QString());
    refreshZoneList();
    markDirty(QStringLiteral("Xóa hết vùng"));
}
