// The zones tab: layout presets, the canvas drawing tools, the zone list, the fill mode and the selected zone's
// rectangle and animated border.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/zonegeometry.h"
#include "render/borders.h"
#include "ui/canvas.h"
#include "ui/panelwidgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// A named function because the property table stores plain function pointers; it is the test for
// whether the corner radius applies.
bool isRectangle(const Zone &z)
{
    return z.shape == ZoneShape::Rectangle;
}

} // namespace

// The table is built on the first call and shared from then on, so the returned reference stays
// valid. The lambdas capture nothing, which lets them serve as function pointers. Speed is a
// factor in the record but a whole percentage on the slider: 1.5 shows as 150, and 150 is written
// back as 1.5, so the range 0 to 400 means 0 to 4. The two colours carry no Continuous flag and
// share one step name.
const QList<ZoneProperty> &zoneProperties()
{
    // label, object name, field, place, range, read, write, flags, group, where it applies, choices, step.
    static const QList<ZoneProperty> rows = {
        // Under the rectangle, in its grid; only a rectangle has corners to round.
        {"Bo góc", "zoneRadiusSpin", Field::Spin, Place::Grid, 0, 5000,
         [](const Zone &z) { return QVariant(spinValue(z.radius)); },
         [](Zone &z, const QVariant &v) { z.radius = v.toInt(); }, Continuous, nullptr, isRectangle},
        {"Hiệu ứng khung viền", "borderStyleCombo", Field::Choice, Place::Headed, 0, 0,
         [](const Zone &z) { return QVariant(z.border.style); },
         [](Zone &z, const QVariant &v) { z.border.style = v.toString(); }, Continuous, nullptr, nullptr,
         borders::choices},
        {"Độ dày", "borderWidthSpin", Field::Spin, Place::Grid, 1, 500,
         [](const Zone &z) { return QVariant(z.border.width); },
         [](Zone &z, const QVariant &v) { z.border.width = v.toInt(); }, Continuous},
        {"Tốc độ", "borderSpeedSlider", Field::Slider, Place::Grid, 0, 400,
         [](const Zone &z) { return QVariant(spinValue(z.border.speed * 100)); },
         [](Zone &z, const QVariant &v) { z.border.speed = v.toInt() / 100.0; }, Continuous},
        // Either colour is one step of the border's colours.
        {"Màu 1", "borderColorAButton", Field::Colour, Place::Cells, 0, 0,
         [](const Zone &z) { return QVariant(z.border.colorA); },
         [](Zone &z, const QVariant &v) { z.border.colorA = v.value<QColor>(); }, 0, nullptr, nullptr, nullptr,
         "Màu viền"},
        {"Màu 2", "borderColorBButton", Field::Colour, Place::Cells, 0, 0,
         [](const Zone &z) { return QVariant(z.border.colorB); },
         [](Zone &z, const QVariant &v) { z.border.colorB = v.value<QColor>(); }, 0, nullptr, nullptr, nullptr,
         "Màu viền"},
    };
    return rows;
}

// Builds the tab once; later changes only refresh it. The canvas owns the selection, as a zone id:
// the list writes it there, and the editor reads it back through selectedZone. Handlers that code
// can trigger while filling widgets check updating first, so that a refresh is not taken for an
// edit.
QWidget *MainWindow::buildZones()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(QString(), &box);

    box->addWidget(makeHeading(i18n::tr("Mẫu bố cục"), panel));
    presetCombo = new QComboBox(panel);
    presetCombo->setObjectName(QStringLiteral("presetCombo"));
    presetCombo->setAccessibleName(i18n::tr("Mẫu bố cục"));
    // The entries keep the order of layoutPresetNames, since the combo's index is handed to
    // applyLayoutPreset as it is.
    for (const QString &name : layoutPresetNames())
        presetCombo->addItem(i18n::translate(name));
    presetCombo->setMinimumContentsLength(8);
    // Sizes the combo for about eight characters rather than its longest entry, so a long
    // translation does not widen the panel.
    presetCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->addWidget(presetCombo);
    // Asks only when there are zones to lose. Any answer but Yes, closing the box included, leaves
    // them alone.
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
    // The position in this array is the tool code given to the canvas and the button's id in the
    // group, so reordering the names would change which tool each button picks.
    const char *const toolNames[] = {"Chọn / sửa", "Chữ nhật", "Elip", "Đa giác", "Vẽ tay"};
    for (int code = 0; code < 5; ++code) {
        QPushButton *button = makeButton(i18n::tr(toolNames[code]), panel, [this, code] {
            canvas->setTool(code);
            // The buttons never take the focus themselves, so it is given to the canvas, where
            // keys such as Enter finish a polygon.
            canvas->setFocus(Qt::OtherFocusReason);
        });
        button->setCheckable(true);
        toolGroup->addButton(button, code);
        // Two buttons to a row: code 3 lands in row 1, column 1, and code 4 in row 2, column 0.
        tools->addWidget(button, code / 2, code % 2);
        if (code == 0)
            selectToolButton = button;
    }
    // Only marks the button. setChecked does not send clicked, so setTool is not called here.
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
    // The shortcut has widget context: it fires only while the list itself has the focus, so
    // Delete in a spin box still edits the number.
    connect(deleteZone, &QShortcut::activated, this, &MainWindow::deleteSelectedZone);
    // The item is null when the list loses its current row, as when it is cleared. The canvas is
    // told first, because refreshZoneEditor looks the zone up through the canvas.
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
    // The order matters: the handler below reads entry 0 as one picture per zone and entry 1 as
    // one picture across them.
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

    // One widget around all the zone's fields, so that refreshZoneEditor can show or hide them
    // together.
    zoneEditor = new QWidget(panel);
    zoneEditor->setObjectName(QStringLiteral("zoneEditor"));
    auto *editor = new QVBoxLayout(zoneEditor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->addWidget(makeHeading(i18n::tr("Kích thước vùng (px)"), zoneEditor));
    auto *geometry = new QGridLayout;
    zoneRect = buildRectEditor<Zone>(geometry, zoneEditor, QStringLiteral("zone"), 8, "Kích thước vùng (px)");
    editor->addLayout(geometry);
    // Gets the rectangle's own grid, so that rows placed as Grid continue beneath it with the same
    // columns.
    zoneFields = buildProperties(zoneProperties(), zoneEditor, editor, geometry, 2);
    editor->addWidget(makeButton(i18n::tr("Áp viền này cho mọi vùng"), zoneEditor, [this] {
        const Zone *zone = selectedZone();
        if (!zone)
            return;
        // A copy, because zone points into the very list the loop writes to. The single markDirty
        // after the loop makes the change one step for all zones.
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

    // The panel follows the width of the scroll area, and only vertical scrolling is offered.
    // setWidget hands the panel, created without a parent, over to the scroll area.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(panel);
    return scroll;
}

// Looks the zone up by id on each call. The result is null when nothing is selected, and it should
// not be kept across a change to project.zones.
Zone *MainWindow::selectedZone()
{
    return project.zoneById(canvas->selectedZone());
}

void MainWindow::refreshZoneEditor()
{
    const Zone *zone = selectedZone();
    zoneEditor->setVisible(zone != nullptr);
    if (zone)
        showProperties(zoneProperties(), zoneFields, zoneRect, *zone);
}

// The way for a field to change the selected zone. It does nothing while code is filling the
// fields or when no zone is selected; otherwise the change is applied first and then recorded
// under step, with gesture passed along.
void MainWindow::editSelectedZone(const std::function<void(Zone &)> &change, const QString &step, const void *gesture)
{
    Zone *zone = selectedZone();
    if (updating || !zone)
        return;
    change(*zone);
    markDirty(step, gesture);
}

// Replaces all zones without asking; the question belongs to the button in buildZones. The zones
// are made for the project's size and the first one is selected, or none if the preset gives an
// empty list.
void MainWindow::applyLayoutPreset(int index)
{
    project.zones = layoutPresetZones(index, project.width, project.height);
    canvas->setSelectedZone(project.zones.isEmpty() ? QString() : project.zones.first().id);
    refreshZoneList();
    // Step names are given as untranslated catalogue keys, unlike the texts put on widgets.
    markDirty(QStringLiteral("Mẫu bố cục"));
}

// Finds the zone by its id. With no match nothing changes and no step is recorded, so the Delete
// key may be pressed with no selection.
void MainWindow::deleteSelectedZone()
{
    for (qsizetype i = 0; i < project.zones.size(); ++i) {
        if (project.zones.at(i).id == canvas->selectedZone()) {
            project.zones.removeAt(i);
            // Cleared before the refresh, so that the canvas no longer names a zone that is gone.
            canvas->setSelectedZone(QString());
            refreshZoneList();
            markDirty(QStringLiteral("Xóa vùng đang chọn"));
            return;
        }
    }
}

// Runs without a question and records the removal as a single step.
void MainWindow::deleteAllZones()
{
    project.zones.clear();
    canvas->setSelectedZone(QString());
    refreshZoneList();
    markDirty(QStringLiteral("Xóa hết vùng"));
}
