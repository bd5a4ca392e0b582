// The layer inspector: the edited scene's layers top first, and the selected layer's properties.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "render/effects.h"
#include "render/texteffects.h"
#include "ui/canvas.h"
#include "ui/panelwidgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

QSlider *makeSlider(int low, int high, const QString &name, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(low, high);
    return slider;
}

QWidget *section(const QString &name, QWidget *parent, QVBoxLayout **layout)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(name);
    auto *box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    *layout = box;
    return widget;
}

} // namespace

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
    auto *deleteKey = new QShortcut(QKeySequence::Delete, layersList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &MainWindow::deleteLayer);
    connect(layersList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (updating || !item)
            return;
        canvas->setSelectedLayer(item->data(Qt::UserRole).toString());
        syncInspector();
        noteView();
    });
    connect(layersList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (updating || currentScene < 0 || currentScene >= project.scenes.size())
            return;
        Layer *layer = project.scenes[currentScene].layerById(item->data(Qt::UserRole).toString());
        if (!layer)
            return;
        layer->visible = item->checkState() == Qt::Checked;
        syncMedia();
        markDirty(QStringLiteral("Hiện/ẩn lớp"));
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(QStringLiteral("▲"), panel, [this] { moveLayer(+1); }, i18n::tr("Đưa lên")));
    buttons->addWidget(makeButton(QStringLiteral("▼"), panel, [this] { moveLayer(-1); }, i18n::tr("Đưa xuống")));
    buttons->addWidget(makeButton(i18n::tr("+ Chữ"), panel, [this] { addTextLayer(QString(), QStringLiteral("none")); }));
    buttons->addWidget(makeButton(i18n::tr("Xóa"), panel, [this] { deleteLayer(); }, i18n::tr("Delete")));
    box->addLayout(buttons);

    propertiesBox = new QWidget;
    propertiesBox->setObjectName(QStringLiteral("propertiesBox"));
    auto *props = new QVBoxLayout(propertiesBox);
    props->setContentsMargins(0, 6, 0, 0);

    auto *geometry = new QGridLayout;
    const int far = limits::kGeometryMaxPx;
    layerXSpin = makeGeometrySpin(-far, far, QStringLiteral("layerXSpin"), propertiesBox);
    layerYSpin = makeGeometrySpin(-far, far, QStringLiteral("layerYSpin"), propertiesBox);
    layerWSpin = makeGeometrySpin(-far, far, QStringLiteral("layerWSpin"), propertiesBox);
    layerHSpin = makeGeometrySpin(-far, far, QStringLiteral("layerHSpin"), propertiesBox);
    geometry->addWidget(makeFieldLabel(QStringLiteral("X"), layerXSpin), 0, 0);
    geometry->addWidget(layerXSpin, 0, 1);
    geometry->addWidget(makeFieldLabel(QStringLiteral("Y"), layerYSpin), 0, 2);
    geometry->addWidget(layerYSpin, 0, 3);
    geometry->addWidget(makeFieldLabel(i18n::tr("Rộng"), layerWSpin), 1, 0);
    geometry->addWidget(layerWSpin, 1, 1);
    geometry->addWidget(makeFieldLabel(i18n::tr("Cao"), layerHSpin), 1, 2);
    geometry->addWidget(layerHSpin, 1, 3);
    props->addLayout(geometry);
    for (QSpinBox *spin : {layerXSpin, layerYSpin, layerWSpin, layerHSpin}) {
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
            const QRectF r(layerXSpin->value(), layerYSpin->value(), layerWSpin->value(), layerHSpin->value());
            editLayer([r](Layer &l) { l.rect = r; }, QStringLiteral("Vị trí và kích thước"), spin);
        });
    }
    props->addWidget(makeButton(i18n::tr("Phủ kín khung"), propertiesBox, [this] {
        const QRectF frame(0, 0, project.width, project.height);
        editLayer([frame](Layer &l) { l.rect = frame; }, QStringLiteral("Phủ kín khung"));
        syncInspector();
    }));
    opacitySlider = makeSlider(0, 100, QStringLiteral("opacitySlider"), propertiesBox);
    auto *opacityRow = new QHBoxLayout;
    opacityRow->addWidget(makeFieldLabel(i18n::tr("Độ đậm"), opacitySlider));
    props->addLayout(opacityRow);
    connect(opacitySlider, &QSlider::valueChanged, this, [this](int v) {
        editLayer([v](Layer &l) { l.opacity = v / 100.0; }, QStringLiteral("Độ đậm"), opacitySlider);
    });
    opacityRow->addWidget(opacitySlider, 1);

    // Text layers.
    QVBoxLayout *text = nullptr;
    textSection = section(QStringLiteral("textSection"), propertiesBox, &text);
    textEdit = new QPlainTextEdit(textSection);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setAccessibleName(i18n::tr("Nội dung chữ"));
    textEdit->setFixedHeight(50);
    connect(textEdit, &QPlainTextEdit::textChanged, this, [this] {
        const QString value = textEdit->toPlainText();
        editLayer(
            [value](Layer &l) {
                l.text = value;
                l.name = value.section(QLatin1Char('\n'), 0, 0);
            },
            QStringLiteral("Nội dung chữ"), textEdit);
        if (!updating)
            refreshLayers();
    });
    text->addWidget(textEdit);
    textFxCombo = makeChoiceCombo(textfx::choices());
    textFxCombo->setParent(textSection);
    auto *textFxRow = new QHBoxLayout;
    textFxRow->addWidget(makeFieldLabel(i18n::tr("Hiệu ứng chữ"), textFxCombo));
    textFxCombo->setObjectName(QStringLiteral("textFxCombo"));
    connect(textFxCombo, &QComboBox::currentIndexChanged, this, [this] {
        const QString id = textFxCombo->currentData().toString();
        editLayer([id](Layer &l) { l.textFx = id; }, QStringLiteral("Hiệu ứng chữ"));
    });
    textFxRow->addWidget(textFxCombo, 1);
    text->addLayout(textFxRow);
    fontCombo = new QFontComboBox(textSection);
    fontCombo->setObjectName(QStringLiteral("fontCombo"));
    fontCombo->setAccessibleName(i18n::tr("Phông chữ"));
    fontCombo->setMinimumWidth(120);
    connect(fontCombo, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        const QString family = font.family();
        editLayer([family](Layer &l) { l.font = family; }, QStringLiteral("Phông chữ"));
    });
    text->addWidget(fontCombo);
    auto *textGrid = new QGridLayout;
    fontSizeSpin = makeGeometrySpin(limits::kFontMinPx, limits::kFontMaxPx, QStringLiteral("fontSizeSpin"), textSection);
    outlineSpin =
        makeGeometrySpin(limits::kOutlineMinPx, limits::kOutlineMaxPx, QStringLiteral("outlineSpin"), textSection);
    connect(fontSizeSpin, &QSpinBox::valueChanged, this, [this](int v) {
        editLayer([v](Layer &l) { l.fontSize = v; }, QStringLiteral("Cỡ chữ"), fontSizeSpin);
    });
    connect(outlineSpin, &QSpinBox::valueChanged, this, [this](int v) {
        editLayer([v](Layer &l) { l.outlineWidth = v; }, QStringLiteral("Viền"), outlineSpin);
    });
    // The two colours side by side under size and outline: the common edits of a text fit the window's default
    // height without scrolling.
    textGrid->addWidget(makeFieldLabel(i18n::tr("Cỡ chữ"), fontSizeSpin), 0, 0);
    textGrid->addWidget(fontSizeSpin, 0, 1);
    textGrid->addWidget(makeFieldLabel(i18n::tr("Viền"), outlineSpin), 1, 0);
    textGrid->addWidget(outlineSpin, 1, 1);
    textColorButton = makeButton(i18n::tr("Màu chữ"), textSection, [this] { chooseLayerColor(&Layer::color, "Màu chữ"); });
    outlineColorButton =
        makeButton(i18n::tr("Màu viền"), textSection, [this] { chooseLayerColor(&Layer::outline, "Màu viền"); });
    auto *textColours = new QHBoxLayout;
    textColours->addWidget(textColorButton);
    textColours->addWidget(outlineColorButton);
    textGrid->addLayout(textColours, 2, 0, 1, 2);
    text->addLayout(textGrid);
    props->addWidget(textSection);

    // Effect layers.
    QVBoxLayout *effect = nullptr;
    effectSection = section(QStringLiteral("effectSection"), propertiesBox, &effect);
    effectCombo = makeChoiceCombo(effects::choices());
    effectCombo->setParent(effectSection);
    effectCombo->setObjectName(QStringLiteral("effectCombo"));
    effectCombo->setAccessibleName(i18n::tr("Hiệu ứng"));
    connect(effectCombo, &QComboBox::currentIndexChanged, this, [this] {
        const QString id = effectCombo->currentData().toString();
        const QString name = effectCombo->currentText();
        editLayer(
            [id, name](Layer &l) {
                l.effect = id;
                l.name = name;
            },
            QStringLiteral("Hiệu ứng"));
        if (!updating)
            refreshLayers();
    });
    effect->addWidget(effectCombo);
    auto *colours = new QHBoxLayout;
    color1Button = makeButton(i18n::tr("Màu 1"), effectSection, [this] { chooseLayerColor(&Layer::color, "Màu 1"); });
    color2Button = makeButton(i18n::tr("Màu 2"), effectSection, [this] { chooseLayerColor(&Layer::color2, "Màu 2"); });
    colours->addWidget(color1Button);
    colours->addWidget(color2Button);
    effect->addLayout(colours);
    densitySlider = makeSlider(limits::kDensityMin, limits::kDensityMax, QStringLiteral("densitySlider"), effectSection);
    effect->addWidget(makeFieldLabel(i18n::tr("Mật độ"), densitySlider));
    connect(densitySlider, &QSlider::valueChanged, this, [this](int v) {
        editLayer([v](Layer &l) { l.density = v; }, QStringLiteral("Mật độ"), densitySlider);
    });
    effect->addWidget(densitySlider);
    props->addWidget(effectSection);

    // Text and effect motion.
    QVBoxLayout *speed = nullptr;
    speedSection = section(QStringLiteral("speedSection"), propertiesBox, &speed);
    speedSlider = makeSlider(0, 400, QStringLiteral("speedSlider"), speedSection);
    speed->addWidget(makeFieldLabel(i18n::tr("Tốc độ chuyển động"), speedSlider));
    connect(speedSlider, &QSlider::valueChanged, this, [this](int v) {
        editLayer([v](Layer &l) { l.speed = v / 100.0; }, QStringLiteral("Tốc độ chuyển động"), speedSlider);
    });
    speed->addWidget(speedSlider);
    props->addWidget(speedSection);

    // Video and audio: the running player follows at once.
    QVBoxLayout *media = nullptr;
    mediaSection = section(QStringLiteral("mediaSection"), propertiesBox, &media);
    loopCheck = new QCheckBox(i18n::tr("Phát lặp lại"), mediaSection);
    loopCheck->setObjectName(QStringLiteral("loopCheck"));
    connect(loopCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (updating)
            return;
        editLayer([on](Layer &l) { l.loop = on; }, QStringLiteral("Phát lặp lại"));
        syncMedia();
    });
    media->addWidget(loopCheck);
    volumeSlider = makeSlider(0, 100, QStringLiteral("volumeSlider"), mediaSection);
    media->addWidget(makeFieldLabel(i18n::tr("Âm lượng"), volumeSlider));
    connect(volumeSlider, &QSlider::valueChanged, this, [this](int v) {
        if (updating)
            return;
        editLayer([v](Layer &l) { l.volume = v / 100.0; }, QStringLiteral("Âm lượng"), volumeSlider);
        syncMedia();
    });
    media->addWidget(volumeSlider);
    props->addWidget(mediaSection);
    props->addStretch();

    propertiesScroll = new QScrollArea(panel);
    propertiesScroll->setObjectName(QStringLiteral("propertiesScroll"));
    propertiesScroll->setWidgetResizable(true);
    propertiesScroll->setFrameShape(QFrame::NoFrame);
    propertiesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propertiesScroll->setWidget(propertiesBox);
    // A slider dragged is one step, ended when it is let go.
    for (QSlider *slider : propertiesBox->findChildren<QSlider *>())
        connect(slider, &QSlider::sliderReleased, this, &MainWindow::endGesture);
    box->addWidget(propertiesScroll, 1);
    // Keeps the list at the top while the editors are hidden.
    box->addStretch(0);
    return panel;
}

Layer *MainWindow::selectedLayer()
{
    if (currentScene < 0 || currentScene >= project.scenes.size())
        return nullptr;
    return project.scenes[currentScene].layerById(canvas->selectedLayer());
}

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

void MainWindow::chooseLayerColor(QColor Layer::*field, const char *step)
{
    const Layer *layer = selectedLayer();
    if (!layer)
        return;
    const QColor chosen = QColorDialog::getColor(layer->*field, this, i18n::tr("Chọn màu"));
    if (!chosen.isValid())
        return;
    editLayer([field, chosen](Layer &l) { l.*field = chosen; }, QString::fromUtf8(step));
    syncInspector();
}

QString layerListName(const Layer &layer)
{
    if (!layer.name.isEmpty())
        return layer.name;
    // A hand-written file may leave the name out: the row says what a new layer of the kind would be called.
    switch (layer.type) {
    case LayerType::Text:
        return layer.text.section(QLatin1Char('\n'), 0, 0);
    case LayerType::Effect:
        if (const effects::EffectInfo *entry = effects::find(layer.effect))
            return i18n::translate(QString::fromUtf8(entry->label));
        return layer.effect;
    default:
        return QFileInfo(layer.path).fileName();
    }
}

void MainWindow::refreshLayers()
{
    const bool was = updating;
    updating = true;
    layersList->clear();
    if (currentScene >= 0 && currentScene < project.scenes.size()) {
        const QList<Layer> &layers = project.scenes.at(currentScene).layers;
        for (qsizetype i = layers.size() - 1; i >= 0; --i) {
            const Layer &layer = layers.at(i);
            auto *item = new QListWidgetItem(layerListName(layer), layersList);
            item->setData(Qt::UserRole, layer.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(layer.visible ? Qt::Checked : Qt::Unchecked);
            if (layer.id == canvas->selectedLayer())
                layersList->setCurrentItem(item);
        }
    }
    updating = was;
}

void MainWindow::syncInspector()
{
    const Layer *l = selectedLayer();
    propertiesScroll->setVisible(l != nullptr);
    if (!l)
        return;
    const bool was = updating;
    updating = true;
    layerXSpin->setValue(spinValue(l->rect.x()));
    layerYSpin->setValue(spinValue(l->rect.y()));
    layerWSpin->setValue(spinValue(l->rect.width()));
    layerHSpin->setValue(spinValue(l->rect.height()));
    opacitySlider->setValue(spinValue(l->opacity * 100));
    textSection->setVisible(l->type == LayerType::Text);
    effectSection->setVisible(l->type == LayerType::Effect);
    speedSection->setVisible(l->type == LayerType::Text || l->type == LayerType::Effect);
    mediaSection->setVisible(l->type == LayerType::Video || l->type == LayerType::Audio);
    if (l->type == LayerType::Text) {
        // Only a different text is put in, so the caret of someone typing stays where it is.
        if (textEdit->toPlainText() != l->text)
            textEdit->setPlainText(l->text);
        const int fx = textFxCombo->findData(l->textFx, Qt::UserRole, Qt::MatchExactly);
        textFxCombo->setCurrentIndex(fx < 0 ? 0 : fx);
        fontCombo->setCurrentFont(QFont(l->font));
        fontSizeSpin->setValue(l->fontSize);
        outlineSpin->setValue(l->outlineWidth);
        textColorButton->setIcon(swatchIcon(l->color));
        outlineColorButton->setIcon(swatchIcon(l->outline));
    }
    if (l->type == LayerType::Effect) {
        const int fx = effectCombo->findData(l->effect, Qt::UserRole, Qt::MatchExactly);
        effectCombo->setCurrentIndex(fx < 0 ? 0 : fx);
        densitySlider->setValue(l->density);
        color1Button->setIcon(swatchIcon(l->color));
        color2Button->setIcon(swatchIcon(l->color2));
    }
    speedSlider->setValue(spinValue(l->speed * 100));
    loopCheck->setChecked(l->loop);
    volumeSlider->setValue(spinValue(l->volume * 100));
    updating = was;
}

void MainWindow::moveLayer(int step)
{
    if (currentScene < 0 || currentScene >= project.scenes.size())
        return;
    QList<Layer> &layers = project.scenes[currentScene].layers;
    const int i = project.scenes.at(currentScene).indexOfLayer(canvas->selectedLayer());
    const int j = i + step;
    if (i < 0 || j < 0 || j >= layers.size())
        return;
    layers.swapItemsAt(i, j);
    refreshLayers();
    markDirty(step > 0 ? QStringLiteral("Đưa lên") : QStringLiteral("Đưa xuống"));
}
