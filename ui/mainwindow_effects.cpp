// The effects tab: the generated effects as a grid of pictures, added to the edited scene under its texts.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "render/effects.h"
#include "ui/canvas.h"
#include "ui/effectthumbnail.h"
#include "ui/panelwidgets.h"

#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Builds one grid cell per entry of the effects table and turns a chosen cell into a layer of the
// edited scene. The cell carries the effect's id, and a double click or the button passes that id
// to addEffectLayer, which looks the entry up again for its name and colours. The new layer is
// selected before the list, the inspector and the history are brought up to date, because all
// three read the selection from the canvas.
QWidget *MainWindow::buildEffects()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(QString(), &box);
    effectsList = new QListWidget(panel);
    effectsList->setObjectName(QStringLiteral("effectsList"));
    effectsList->setAccessibleName(i18n::tr("Hiệu ứng"));
    setupPanelGrid(effectsList);
    effectsList->setDragEnabled(false);
    for (const effects::EffectInfo &entry : effects::table()) {
        const QString name = i18n::translate(QString::fromUtf8(entry.label));
        auto *item = new QListWidgetItem(
            QIcon(effectThumbnail(entry)),
            twoLineName(name, effectsList->fontMetrics(), effectsList->gridSize().width() - 6), effectsList);
        item->setSizeHint(effectsList->gridSize()); // the whole cell: the name wraps onto its second line
        // The id is what travels on, never the label, which changes with the language.
        item->setData(Qt::UserRole, QString::fromLatin1(entry.id));
        item->setToolTip(name);
    }
    connect(effectsList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { addEffectLayer(item->data(Qt::UserRole).toString()); });
    box->addWidget(effectsList, 1);
    QPushButton *add = makeButton(i18n::tr("+ Thêm vào cảnh"), panel, [this] {
        // With no current cell the button does nothing.
        if (QListWidgetItem *item = effectsList->currentItem())
            addEffectLayer(item->data(Qt::UserRole).toString());
    });
    add->setObjectName(QStringLiteral("primary"));
    box->addWidget(add);
    return panel;
}

void MainWindow::addEffectLayer(const QString &id)
{
    const effects::EffectInfo *entry = effects::find(id);
    // An unknown id or the lack of an edited scene leaves the project and its history untouched.
    if (!entry || currentScene < 0 || currentScene >= project.scenes.size())
        return;
    Layer layer;
    layer.id = newId();
    layer.type = LayerType::Effect;
    layer.effect = id;
    layer.name = i18n::translate(QString::fromUtf8(entry->label));
    layer.color = QColor::fromString(QLatin1String(entry->color));
    layer.color2 = QColor::fromString(QLatin1String(entry->color2));
    layer.rect = QRectF(0, 0, project.width, project.height);
    QList<Layer> &layers = project.scenes[currentScene].layers;
    // Under the run of texts on top, so a new effect never covers the words.
    qsizetype at = layers.size();
    // With image, text, video, text, text, the index goes from 5 down to 3: the effect lands above
    // the video and below the last two texts, while the lower text ends up under it. A scene of
    // texts alone gives 0.
    while (at > 0 && layers.at(at - 1).type == LayerType::Text)
        --at;
    layers.insert(at, layer);
    canvas->setSelectedLayer(layer.id);
    refreshLayers();
    syncInspector();
    markDirty(QStringLiteral("Thêm vào cảnh"));
}
