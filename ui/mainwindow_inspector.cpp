// The layer inspector: the edited scene's layers top first, and the selected layer's properties.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "render/effects.h"
#include "render/texteffects.h"
#include "ui/canvas.h"
#include "ui/panelwidgets.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// One table describes the editable properties of a layer: how each is read, written and shown, and
// which kinds of layer it applies to. buildInspector makes the editors from that table and
// syncInspector fills them from the selected layer. The selection itself is an id kept by the
// canvas, and the list and the editors follow it. The updating flag is raised while widgets are
// filled by code, so their signals are not taken for edits. Changes to the layers end in
// markDirty, which records the undo step.
bool isText(const Layer &l)
{
    return l.type == LayerType::Text;
}

bool isEffect(const Layer &l)
{
    return l.type == LayerType::Effect;
}

// The kinds that have a speed setting.
bool moves(const Layer &l)
{
    return isText(l) || isEffect(l);
}

// Sound counts as well as picture: both kinds get the loop and volume editors.
bool plays(const Layer &l)
{
    return l.type == LayerType::Video || l.type == LayerType::Audio;
}

} // namespace

// Built on the first call and shared from then on, so the editors are made and filled from the
// same rows. Fractions are edited as whole percentages: an opacity of 0.5 shows as 50, and a speed
// set to 150 is stored as 1.5.
const QList<LayerProperty> &layerProperties()
{
    // label, object name, field, place, range, read, write, flags, group, where it applies, choices.
    static const QList<LayerProperty> rows = {
        {"Độ đậm", "opacitySlider", Field::Slider, Place::Beside, 0, 100,
         [](const Layer &l) { return QVariant(spinValue(l.opacity * 100)); },
         [](Layer &l, const QVariant &v) { l.opacity = v.toInt() / 100.0; }, Continuous},
        // The first line of a text is its layer's name.
        {"Nội dung chữ", "textEdit", Field::Text, Place::Alone, 0, 0, [](const Layer &l) { return QVariant(l.text); },
         [](Layer &l, const QVariant &v) {
             l.text = v.toString();
             l.name = l.text.section(QLatin1Char('\n'), 0, 0);
         },
         Continuous | RefreshLayers, "textSection", isText},
        {"Hiệu ứng chữ", "textFxCombo", Field::Choice, Place::Beside, 0, 0,
         [](const Layer &l) { return QVariant(l.textFx); },
         [](Layer &l, const QVariant &v) { l.textFx = v.toString(); }, 0, "textSection", isText, textfx::choices},
        {"Phông chữ", "fontCombo", Field::Font, Place::Alone, 0, 0, [](const Layer &l) { return QVariant(l.font); },
         [](Layer &l, const QVariant &v) { l.font = v.toString(); }, 0, "textSection", isText},
        {"Cỡ chữ", "fontSizeSpin", Field::Spin, Place::Grid, limits::kFontMinPx, limits::kFontMaxPx,
         [](const Layer &l) { return QVariant(l.fontSize); },
         [](Layer &l, const QVariant &v) { l.fontSize = v.toInt(); }, Continuous, "textSection", isText},
        {"Viền", "outlineSpin", Field::Spin, Place::Grid, limits::kOutlineMinPx, limits::kOutlineMaxPx,
         [](const Layer &l) { return QVariant(l.outlineWidth); },
         [](Layer &l, const QVariant &v) { l.outlineWidth = v.toInt(); }, Continuous, "textSection", isText},
        // The two colours side by side under size and outline: the common edits of a text fit the window's
        // default height without scrolling.
        {"Màu chữ", "textColorButton", Field::Colour, Place::Side, 0, 0,
         [](const Layer &l) { return QVariant(l.color); },
         [](Layer &l, const QVariant &v) { l.color = v.value<QColor>(); }, 0, "textSection", isText},
        {"Màu viền", "outlineColorButton", Field::Colour, Place::Side, 0, 0,
         [](const Layer &l) { return QVariant(l.outline); },
         [](Layer &l, const QVariant &v) { l.outline = v.value<QColor>(); }, 0, "textSection", isText},
        // An effect layer is named after its effect.
        {"Hiệu ứng", "effectCombo", Field::Choice, Place::Alone, 0, 0,
         [](const Layer &l) { return QVariant(l.effect); },
         [](Layer &l, const QVariant &v) {
             l.effect = v.toString();
             // An id that is not in the table is still stored, but the layer keeps its former
             // name.
             if (const effects::EffectInfo *entry = effects::find(l.effect))
                 l.name = i18n::translate(QString::fromUtf8(entry->label));
         },
         RefreshLayers, "effectSection", isEffect, effects::choices},
        {"Màu 1", "color1Button", Field::Colour, Place::Side, 0, 0, [](const Layer &l) { return QVariant(l.color); },
         [](Layer &l, const QVariant &v) { l.color = v.value<QColor>(); }, 0, "effectSection", isEffect},
        {"Màu 2", "color2Button", Field::Colour, Place::Side, 0, 0, [](const Layer &l) { return QVariant(l.color2); },
         [](Layer &l, const QVariant &v) { l.color2 = v.value<QColor>(); }, 0, "effectSection", isEffect},
        {"Mật độ", "densitySlider", Field::Slider, Place::Above, limits::kDensityMin, limits::kDensityMax,
         [](const Layer &l) { return QVariant(l.density); }, [](Layer &l, const QVariant &v) { l.density = v.toInt(); },
         Continuous, "effectSection", isEffect},
        {"Tốc độ chuyển động", "speedSlider", Field::Slider, Place::Above, 0, 400,
         [](const Layer &l) { return QVariant(spinValue(l.speed * 100)); },
         [](Layer &l, const QVariant &v) { l.speed = v.toInt() / 100.0; }, Continuous, "speedSection", moves},
        // Video and audio: the running player follows at once.
        {"Phát lặp lại", "loopCheck", Field::Check, Place::Alone, 0, 0, [](const Layer &l) { return QVariant(l.loop); },
         [](Layer &l, const QVariant &v) { l.loop = v.toBool(); }, FollowMedia, "mediaSection", plays},
        {"Âm lượng", "volumeSlider", Field::Slider, Place::Above, 0, 100,
         [](const Layer &l) { return QVariant(spinValue(l.volume * 100)); },
         [](Layer &l, const QVariant &v) { l.volume = v.toInt() / 100.0; }, Continuous | FollowMedia, "mediaSection",
         plays},
    };
    return rows;
}

QWidget *MainWindow::buildInspector()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(i18n::tr("LỚP (trên cùng đứng đầu)"), &box);
    panel->setMinimumWidth(260);

    layersList = new QListWidget(panel);
    layersList->setObjectName(QStringLiteral("layersList"));
    // Four whole rows.
    layersList->setFixedHeight(4 * (layersList->fontMetrics().height() + 10) + 8);
    layersList->setAccessibleName(i18n::tr("Danh sách lớp"));
    box->addWidget(layersList);
    // Bound to the list alone: Delete pressed in the text editor must remove a character, not the
    // layer.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, layersList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &MainWindow::deleteLayer);
    connect(layersList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // Clearing and refilling the list also changes the current item. Without this guard a
        // refresh would overwrite the canvas selection it is trying to show.
        if (updating || !item)
            return;
        // The canvas comes first, since syncInspector and noteView both read the selection from
        // it. noteView then closes the running gesture, so the next edit becomes an undo step of
        // its own.
        canvas->setSelectedLayer(item->data(Qt::UserRole).toString());
        syncInspector();
        noteView();
    });
    connect(layersList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // This signal comes for any change to an item, including the check marks that
        // refreshLayers sets, so only a change outside a refresh may reach the project.
        if (updating || currentScene < 0 || currentScene >= project.scenes.size())
            return;
        // Found by id rather than by row, because the rows run opposite to the layers.
        Layer *layer = project.scenes[currentScene].layerById(item->data(Qt::UserRole).toString());
        if (!layer)
            return;
        layer->visible = item->checkState() == Qt::Checked;
        syncMedia();
        markDirty(QStringLiteral("Hiện/ẩn lớp"));
    });

    auto *buttons = new QHBoxLayout;
    // Up in the list means later in the scene's layers, hence +1.
    buttons->addWidget(makeButton(
        QStringLiteral("▲"), panel, [this] { moveLayer(+1); }, i18n::tr("Đưa lên")));
    buttons->addWidget(makeButton(
        QStringLiteral("▼"), panel, [this] { moveLayer(-1); }, i18n::tr("Đưa xuống")));
    buttons->addWidget(
        makeButton(i18n::tr("+ Chữ"), panel, [this] { addTextLayer(QString(), QStringLiteral("none")); }));
    buttons->addWidget(makeButton(
        i18n::tr("Xóa"), panel, [this] { deleteLayer(); }, i18n::tr("Delete")));
    box->addLayout(buttons);

    // Made without a parent; the scroll area takes ownership of it in setWidget.
    propertiesBox = new QWidget;
    propertiesBox->setObjectName(QStringLiteral("propertiesBox"));
    auto *props = new QVBoxLayout(propertiesBox);
    props->setContentsMargins(0, 6, 0, 0);

    auto *geometry = new QGridLayout;
    layerRect = buildRectEditor<Layer>(geometry, propertiesBox, QStringLiteral("layer"), -limits::kGeometryMaxPx,
                                       "Vị trí và kích thước");
    props->addLayout(geometry);
    props->addWidget(makeButton(i18n::tr("Phủ kín khung"), propertiesBox, [this] {
        const QRectF frame(0, 0, project.width, project.height);
        editLayer([frame](Layer &l) { l.rect = frame; }, QStringLiteral("Phủ kín khung"));
        // editLayer changes only the data and the history, so the position and size fields have to
        // be filled again here.
        syncInspector();
    }));
    layerFields = buildProperties(layerProperties(), propertiesBox, props);
    props->addStretch();

    propertiesScroll = new QScrollArea(panel);
    propertiesScroll->setObjectName(QStringLiteral("propertiesScroll"));
    propertiesScroll->setWidgetResizable(true);
    propertiesScroll->setFrameShape(QFrame::NoFrame);
    propertiesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propertiesScroll->setWidget(propertiesBox);
    box->addWidget(propertiesScroll, 1);
    // Keeps the list at the top while the editors are hidden.
    box->addStretch(0);
    return panel;
}

// The pointer leads into the project's own list. Adding, removing or replacing scenes or layers
// can leave it dangling, so fetch it anew for each edit rather than keeping it.
Layer *MainWindow::selectedLayer()
{
    if (currentScene < 0 || currentScene >= project.scenes.size())
        return nullptr;
    return project.scenes[currentScene].layerById(canvas->selectedLayer());
}

// Applies one change to the selected layer and records it; gesture goes through to the history
// untouched. Nothing happens while widgets are being filled or when no layer is selected.
// Refreshing the list or the editors is left to the caller.
void MainWindow::editLayer(const std::function<void(Layer &)> &change, const QString &step, const void *gesture)
{
    if (updating)
        return;
    Layer *layer = selectedLayer();
    if (!layer)
        return;
    change(*layer);
    markDirty(step, gesture);
}

QString layerListName(const Layer &layer)
{
    if (!layer.name.isEmpty())
        return layer.name;
    // A hand-written file may leave the name out: the row says what a new layer of the kind would be called.
    switch (layer.type) {
    case LayerType::Text:
        // Only the first line, as when the text is edited: a second line would not fit a list row.
        return layer.text.section(QLatin1Char('\n'), 0, 0);
    case LayerType::Effect:
        if (const effects::EffectInfo *entry = effects::find(layer.effect))
            return i18n::translate(QString::fromUtf8(entry->label));
        // An effect missing from the table shows its raw id, so the row still says what the file
        // asked for.
        return layer.effect;
    default:
        // The other kinds go by their file: clips/intro.mp4 is listed as intro.mp4.
        return QFileInfo(layer.path).fileName();
    }
}

void MainWindow::refreshLayers()
{
    // The former value is put back at the end instead of false, so a refresh inside a wider update
    // does not end that update's guard early.
    const bool was = updating;
    updating = true;
    layersList->clear();
    if (currentScene >= 0 && currentScene < project.scenes.size()) {
        const QList<Layer> &layers = project.scenes.at(currentScene).layers;
        // The last layer is drawn on top and so comes first: background, logo, title are listed as
        // title, logo, background.
        for (qsizetype i = layers.size() - 1; i >= 0; --i) {
            const Layer &layer = layers.at(i);
            auto *item = new QListWidgetItem(layerListName(layer), layersList);
            item->setData(Qt::UserRole, layer.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(layer.visible ? Qt::Checked : Qt::Unchecked);
            // The rebuilt list takes its current row from the canvas, so the selection survives
            // the clearing above.
            if (layer.id == canvas->selectedLayer())
                layersList->setCurrentItem(item);
        }
    }
    updating = was;
}

// Without a selected layer the editors are hidden, not emptied; their old values are replaced when
// a layer is next shown.
void MainWindow::syncInspector()
{
    const Layer *l = selectedLayer();
    propertiesScroll->setVisible(l != nullptr);
    if (l)
        showProperties(layerProperties(), layerFields, layerRect, *l);
}

// Swaps the selected layer with its neighbour: +1 moves it toward the top of the picture, -1
// toward the bottom. The selection is an id, so it stays with the moved layer.
void MainWindow::moveLayer(int step)
{
    if (currentScene < 0 || currentScene >= project.scenes.size())
        return;
    QList<Layer> &layers = project.scenes[currentScene].layers;
    const int i = project.scenes.at(currentScene).indexOfLayer(canvas->selectedLayer());
    const int j = i + step;
    // Both indexes need the check: with no layer found i is -1, and a step of +1 would give j = 0,
    // which looks valid. At the top of three layers, i = 2 gives j = 3 and the move is dropped
    // without an undo step.
    if (i < 0 || j < 0 || j >= layers.size())
        return;
    layers.swapItemsAt(i, j);
    refreshLayers();
    markDirty(step > 0 ? QStringLiteral("Đưa lên") : QStringLiteral("Đưa xuống"));
}
