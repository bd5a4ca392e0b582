// The stage: preview and program side by side, the take buttons and the quick-text line.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "output/monitor.h"
#include "render/engine.h"
#include "render/texteffects.h"
#include "render/transitions.h"
#include "ui/canvas.h"
#include "ui/panelwidgets.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

// Lays out the canvas and the monitor side by side, with the transition controls and the
// quick-text line beneath them. The take buttons pass the current scene to takeLive. Quick text
// can go two ways: updateOverlay turns it into a layer that only the engine holds, while
// addTextLayer stores it in the current scene as part of the project. The canvas and the monitor
// are only placed here, so they must exist before buildStage runs.
QWidget *MainWindow::buildStage()
{
    auto *stage = new QWidget;
    auto *column = new QVBoxLayout(stage);
    column->setContentsMargins(0, 0, 0, 0);

    auto *views = new QSplitter(Qt::Horizontal, stage);
    QVBoxLayout *previewBox = nullptr;
    QFrame *previewPanel = makePanel(i18n::tr("XEM TRƯỚC (sửa ở đây)"), &previewBox);
    previewBox->addWidget(canvas, 1);
    QVBoxLayout *programBox = nullptr;
    QFrame *programPanel = makePanel(i18n::tr("● ĐANG PHÁT"), &programBox);
    programBox->addWidget(monitor, 1);
    views->addWidget(previewPanel);
    views->addWidget(programPanel);
    views->setStretchFactor(0, 1);
    views->setStretchFactor(1, 1);
    views->setSizes({500, 400});
    views->setChildrenCollapsible(false);
    column->addWidget(views, 1);

    QVBoxLayout *controlsBox = nullptr;
    QFrame *controls = makePanel(QString(), &controlsBox);
    auto *row1 = new QHBoxLayout;
    transitionCombo = makeChoiceCombo(transitions::choices());
    transitionCombo->setParent(controls);
    transitionCombo->setObjectName(QStringLiteral("transitionCombo"));
    row1->addWidget(makeFieldLabel(i18n::tr("Chuyển cảnh"), transitionCombo));
    row1->addWidget(transitionCombo, 1);
    transitionSpin = new QSpinBox(controls);
    transitionSpin->setRange(limits::kTransitionMinMs, limits::kTransitionMaxMs);
    transitionSpin->setSuffix(QStringLiteral(" ms"));
    transitionSpin->setKeyboardTracking(false);
    transitionSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    transitionSpin->setFixedWidth(84);
    transitionSpin->setAccessibleName(i18n::tr("Thời lượng chuyển cảnh"));
    row1->addWidget(transitionSpin);
    // This button and the next name their transition outright, whatever transitionCombo shows.
    row1->addWidget(makeButton(
        i18n::tr("CẮT"), controls, [this] { takeLive(currentScene, QStringLiteral("cut")); },
        i18n::tr("Phát ngay, không hiệu ứng")));
    row1->addWidget(makeButton(
        i18n::tr("MỜ"), controls, [this] { takeLive(currentScene, QStringLiteral("fade")); },
        i18n::tr("Phát bằng mờ dần")));
    QPushButton *play = makeButton(
        i18n::tr("▶  PHÁT"), controls, [this] { takeLive(currentScene, QString()); }, QStringLiteral("Ctrl+Enter"));
    play->setObjectName(QStringLiteral("primary"));
    row1->addWidget(play);
    controlsBox->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    quickTextEdit = new QLineEdit(controls);
    quickTextEdit->setPlaceholderText(i18n::tr("Nhập chữ nhanh…"));
    quickTextEdit->setAccessibleName(quickTextEdit->placeholderText());
    row2->addWidget(quickTextEdit, 2);
    quickFxCombo = makeChoiceCombo(textfx::choices());
    quickFxCombo->setAccessibleName(i18n::tr("Hiệu ứng chữ"));
    const int left = quickFxCombo->findData(QStringLiteral("left"));
    // Starts on the "left" effect, or on the first entry if the list has none by that name.
    quickFxCombo->setCurrentIndex(left < 0 ? 0 : left);
    row2->addWidget(quickFxCombo, 1);
    // No click handler is given: the button is a toggle, and its toggled signal is connected
    // below.
    overlayButton = makeButton(i18n::tr("Phát đè lên LED"), controls, {}, i18n::tr("Chữ hiện đè trên cảnh đang phát"));
    overlayButton->setCheckable(true);
    row2->addWidget(overlayButton);
    row2->addWidget(makeButton(i18n::tr("Thêm vào cảnh"), controls, [this] {
        addTextLayer(quickTextEdit->text(), quickFxCombo->currentData().toString());
    }));
    controlsBox->addLayout(row2);
    column->addWidget(controls, 0);

    // The connections come last, so setting up the widgets above does not reach the project or the
    // overlay.
    connect(transitionCombo, &QComboBox::currentIndexChanged, this, [this] {
        // With updating set the change does not come from the user, so it is neither written back
        // to the project nor marked as an edit.
        if (updating)
            return;
        project.transition = transitionCombo->currentData().toString();
        markDirty(QStringLiteral("Chuyển cảnh"), transitionCombo);
    });
    connect(transitionSpin, &QSpinBox::valueChanged, this, [this](int value) {
        if (updating)
            return;
        project.transitionMs = value;
        markDirty(QStringLiteral("Chuyển cảnh"), transitionSpin);
    });
    // The button, the text and the effect all lead to the same rebuild, so with the button down
    // the overlay follows the typing letter by letter.
    connect(overlayButton, &QPushButton::toggled, this, &MainWindow::updateOverlay);
    connect(quickTextEdit, &QLineEdit::textChanged, this, &MainWindow::updateOverlay);
    connect(quickFxCombo, &QComboBox::currentIndexChanged, this, &MainWindow::updateOverlay);
    return stage;
}

// Builds the overlay layer afresh from the quick-text controls and the output size. With the
// button up, or with nothing but spaces typed, the overlay is removed. The project is not touched,
// so there is nothing to mark dirty.
void MainWindow::updateOverlay()
{
    const QString text = quickTextEdit->text().trimmed();
    if (!overlayButton->isChecked() || text.isEmpty()) {
        engine->overlay.reset();
        return;
    }
    const int w = project.width, h = project.height;
    Layer layer;
    layer.id = QStringLiteral("overlay");
    layer.type = LayerType::Text;
    layer.text = text;
    layer.textFx = quickFxCombo->currentData().toString();
    // Sizes follow the output height by whole-number division, with floors of 12 and 1 for small
    // outputs. At 1080 the font is 120 and the outline 6; at 116 the font is 12, just as 116 / 9
    // gives.
    layer.fontSize = h > 116 ? h / 9 : 12;
    layer.outlineWidth = h > 323 ? h / 162 : 1;
    // A band in the lower part of the frame: at height 1080 it runs from 799.2 to 1036.8.
    layer.rect = QRectF(0, 0.74 * h, w, 0.22 * h);
    engine->overlay = layer;
}

// Adds a text layer to the current scene and selects it; without a valid scene it does nothing.
// Blank text is replaced by a default word, so the layer has something to show and a name. Other
// text is stored as typed, spaces included.
void MainWindow::addTextLayer(const QString &text, const QString &textFx)
{
    if (currentScene < 0 || currentScene >= project.scenes.size())
        return;
    const int w = project.width, h = project.height;
    Layer layer;
    layer.id = newId();
    layer.type = LayerType::Text;
    layer.text = text.trimmed().isEmpty() ? QStringLiteral("KORVELLE") : text;
    layer.name = layer.text;
    layer.textFx = textFx;
    // Slightly larger than the overlay's text: at height 1080 the font is 135 and the outline 5.
    // Below 104 and 384 the fixed 12 and 1 apply.
    layer.fontSize = h >= 104 ? h / 8 : 12;
    layer.outlineWidth = h >= 384 ? h / 192 : 1;
    // The band across the middle of the frame, widened to whole pixels.
    layer.rect = QRectF(QRectF(0, 0.35 * h, w, 0.3 * h).toAlignedRect());
    // The layer has to be in the project before the canvas is told to select its id and before the
    // layer list and inspector are refreshed.
    project.scenes[currentScene].layers.append(layer);
    canvas->setProject(&project, currentScene);
    canvas->setSelectedLayer(layer.id);
    refreshLayers();
    syncInspector();
    syncMedia();
    markDirty(QStringLiteral("Thêm vào cảnh"));
}
