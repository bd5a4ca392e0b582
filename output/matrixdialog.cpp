/*
 * Lets an operator edit a project's LED controllers, see what is wrong with them, and start or
 * stop sending. The form shows one controller, the one at index current: showSettings loads it
 * from the project, and applyMatrixSettings writes the form back after an edit. Both refresh the
 * status, which checks the whole project again. Loading must block the fields' signals, or
 * half-loaded values would be written back. Whether sending is on is asked of the sender each
 * time, and showSendingState fits buttons, locks and the throughput timer to the answer.
 */
#include "output/matrixdialog.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "model/project.h"
#include "output/artnetdiscovery.h"
#include "output/controllercheck.h"
#include "output/matrixmapping.h"
#include "output/matrixpreview.h"
#include "output/matrixsender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Item data of the source entry that takes a rectangle of the frame.
constexpr int kRectangleRole = Qt::UserRole + 1;

// applyMatrixSettings uses this to tell a real edit from writing the same values back. A setting
// the form can change but this leaves out would be stored without settingsChanged being emitted.
bool sameSettings(const MatrixConfig &a, const MatrixConfig &b)
{
    return a.protocol == b.protocol && a.host == b.host && a.width == b.width && a.height == b.height &&
           a.universe == b.universe && a.corner == b.corner && a.vertical == b.vertical &&
           a.serpentine == b.serpentine && a.order == b.order && a.brightness == b.brightness && a.gamma == b.gamma &&
           a.zone == b.zone && a.name == b.name && a.enabled == b.enabled && a.port == b.port && a.sync == b.sync &&
           a.rect == b.rect;
}

QSpinBox *numberBox(int lo, int hi, int value, const char *name, const QString &label, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(label);
    // The range is set before the value, because a new spin box holds 0 to 99 and would clamp a
    // larger value to that.
    box->setRange(lo, hi);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // valueChanged then waits until typing ends. With tracking on, typing 128 would apply 1, then
    // 12, then 128 to the project.
    box->setKeyboardTracking(false);
    box->setValue(value);
    return box;
}

QComboBox *choiceBox(const QStringList &items, const char *name, const QString &label, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setAccessibleName(label);
    combo->addItems(items);
    return combo;
}

QCheckBox *checkBox(const QString &text, const char *name, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(text);
    return box;
}

QPushButton *listButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(text);
    button->setAutoDefault(false); // Return in a field must not add or remove a controller
    return button;
}

// A numeric address of each running interface that can send, for the interface choice.
QList<QHostAddress> interfaceAddresses()
{
    QList<QHostAddress> out;
    for (const QNetworkInterface &itf : QNetworkInterface::allInterfaces()) {
        // An interface must be both up and running to be offered; one that fails either test is
        // left out with all its addresses.
        if (!(itf.flags() & QNetworkInterface::IsUp) || !(itf.flags() & QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry &entry : itf.addressEntries()) {
            // Only IPv4 addresses are offered. A project that holds an IPv6 interface address
            // still shows it, through the extra entry showSettings adds.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                out.append(entry.ip());
        }
    }
    return out;
}

} // namespace

// The order here matters: the widgets and the timer are created first, showSettings then fills
// them from the project, and only after that are the edit signals connected. The project and
// sender are kept as plain pointers and used by later calls, so both must outlive the dialog's use
// of them.
MatrixDialog::MatrixDialog(Project *project, MatrixSender *sender, const Engine *engine, QWidget *parent)
    : QDialog(parent), project(project), sender(sender)
{
    setWindowTitle(i18n::tr("Điều khiển LED Matrix"));
    setModal(false);
    // Locked fields must look locked while sending, and the check boxes must show on the dark theme.
    setStyleSheet(
        QStringLiteral("QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled "
                       "{ color:#66666d; background:#151518; border-color:#26262b; }\n"
                       "QCheckBox::indicator { width:14px; height:14px; border:1px solid #5a5a62; border-radius:3px; "
                       "background:#0e0e10; }\n"
                       "QCheckBox::indicator:checked { background:#c81e16; border-color:#ff5148; }"));

    // The list and the selected controller's settings on the left, what it shows and sends on the right: a list
    // editor above a form this long would not fit a laptop screen.
    auto *columns = new QHBoxLayout(this);
    auto *settingsColumn = new QVBoxLayout;
    auto *column = new QVBoxLayout;
    columns->addLayout(settingsColumn);
    columns->addLayout(column, 1);

    // The controller list and its edits.
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("controllers"));
    list->setAccessibleName(i18n::tr("Bộ điều khiển"));
    list->setMaximumHeight(80);
    settingsColumn->addWidget(list);
    auto *listButtons = new QHBoxLayout;
    addButton = listButton(i18n::tr("Thêm"), "add", this);
    duplicateButton = listButton(i18n::tr("Nhân bản"), "duplicate", this);
    removeButton = listButton(i18n::tr("Xóa"), "remove", this);
    upButton = listButton(i18n::tr("Lên"), "up", this);
    downButton = listButton(i18n::tr("Xuống"), "down", this);
    for (QPushButton *b : {addButton, duplicateButton, removeButton, upButton, downButton})
        listButtons->addWidget(b);
    settingsColumn->addLayout(listButtons);

    auto *form = new QFormLayout;
    form->setVerticalSpacing(4);
    settingsColumn->addLayout(form);
    settingsColumn->addStretch(1);

    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("name"));
    nameEdit->setAccessibleName(i18n::tr("Tên"));
    enabledBox = checkBox(i18n::tr("Gửi tới bộ điều khiển này"), "enabled", this);
    // The position of an item is the value stored: applyMatrixSettings casts the index to
    // MatrixProtocol. Items must keep the order of that enum, and a new protocol needs its item at
    // the matching place.
    protocolCombo = choiceBox(
        {i18n::tr("Art-Net (cổng 6454)"), i18n::tr("sACN / E1.31 (cổng 5568)"), i18n::tr("DDP - WLED (cổng 4048)")},
        "protocol", i18n::tr("Giao thức"), this);
    hostEdit = new QLineEdit(this);
    hostEdit->setObjectName(QStringLiteral("host"));
    hostEdit->setAccessibleName(i18n::tr("IP bộ điều khiển"));
    portSpin = numberBox(0, limits::kPortMax, 0, "port", i18n::tr("Cổng (0 = cổng của giao thức)"), this);
    widthSpin = numberBox(1, 256, 32, "width", i18n::tr("Số bóng ngang"), this);
    heightSpin = numberBox(1, 256, 16, "height", i18n::tr("Số bóng dọc"), this);
    universeSpin = numberBox(0, 32767, 0, "universe", i18n::tr("Universe đầu"), this);
    // As with the protocol, the index is cast to StartCorner, so the items must follow the enum's
    // order.
    cornerCombo =
        choiceBox({i18n::tr("Trên - trái"), i18n::tr("Trên - phải"), i18n::tr("Dưới - trái"), i18n::tr("Dưới - phải")},
                  "corner", i18n::tr("Bóng đầu tiên ở"), this);
    directionCombo = choiceBox({i18n::tr("Dây chạy theo hàng ngang"), i18n::tr("Dây chạy theo cột dọc")}, "direction",
                               i18n::tr("Chiều đi dây"), this);
    serpentineBox = checkBox(i18n::tr("Đi dây zíc-zắc (hàng sau chạy ngược)"), "serpentine", this);
    // Unlike the choices above, the colour order is stored as the item's text, so these strings
    // are data and must not be translated.
    orderCombo = choiceBox({QStringLiteral("RGB"), QStringLiteral("GRB"), QStringLiteral("BRG"), QStringLiteral("RBG"),
                            QStringLiteral("GBR"), QStringLiteral("BGR")},
                           "order", i18n::tr("Thứ tự màu"), this);
    brightnessSpin = numberBox(0, 100, 30, "brightness", i18n::tr("Độ sáng"), this);
    brightnessSpin->setSuffix(QStringLiteral(" %"));
    sourceCombo = new QComboBox(this);
    sourceCombo->setObjectName(QStringLiteral("source"));
    sourceCombo->setAccessibleName(i18n::tr("Lấy hình từ"));
    areaRow = new QWidget(this);
    auto *areaLayout = new QHBoxLayout(areaRow);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    const QString areaLabel = i18n::tr("Hình chữ nhật (x, y, rộng, cao)");
    // Negative positions can be entered, and so can a rectangle larger than the frame. The boxes
    // do not limit it to the frame; checkControllers reports it in the problem line instead.
    areaX =
        numberBox(-limits::kOutputMaxPx, limits::kOutputMaxPx, 0, "areaX", areaLabel + QStringLiteral(": x"), areaRow);
    areaY =
        numberBox(-limits::kOutputMaxPx, limits::kOutputMaxPx, 0, "areaY", areaLabel + QStringLiteral(": y"), areaRow);
    areaW = numberBox(1, limits::kOutputMaxPx, 1, "areaW", areaLabel + QStringLiteral(": w"), areaRow);
    areaH = numberBox(1, limits::kOutputMaxPx, 1, "areaH", areaLabel + QStringLiteral(": h"), areaRow);
    for (QSpinBox *box : {areaX, areaY, areaW, areaH})
        areaLayout->addWidget(box);
    syncBox = checkBox(i18n::tr("Đồng bộ khung (ArtSync / sACN sync)"), "sync", this);
    syncUniverseSpin =
        numberBox(0, limits::kSacnUniverseMax, 0, "syncUniverse", i18n::tr("Universe đồng bộ sACN (0 = không)"), this);
    interfaceCombo = new QComboBox(this);
    interfaceCombo->setObjectName(QStringLiteral("interface"));
    interfaceCombo->setAccessibleName(i18n::tr("Giao diện mạng"));

    form->addRow(i18n::tr("Tên"), nameEdit);
    form->addRow(new QLabel(this), enabledBox);
    form->addRow(i18n::tr("Giao thức"), protocolCombo);
    form->addRow(i18n::tr("IP bộ điều khiển"), hostEdit);
    form->addRow(i18n::tr("Cổng (0 = cổng của giao thức)"), portSpin);
    form->addRow(i18n::tr("Số bóng ngang"), widthSpin);
    form->addRow(i18n::tr("Số bóng dọc"), heightSpin);
    form->addRow(i18n::tr("Universe đầu"), universeSpin);
    form->addRow(i18n::tr("Bóng đầu tiên ở"), cornerCombo);
    form->addRow(i18n::tr("Chiều đi dây"), directionCombo);
    form->addRow(new QLabel(this), serpentineBox);
    form->addRow(i18n::tr("Thứ tự màu"), orderCombo);
    form->addRow(i18n::tr("Độ sáng"), brightnessSpin);
    form->addRow(i18n::tr("Lấy hình từ"), sourceCombo);
    form->addRow(areaLabel, areaRow);
    form->addRow(new QLabel(this), syncBox);
    form->addRow(i18n::tr("Universe đồng bộ sACN (0 = không)"), syncUniverseSpin);
    form->addRow(i18n::tr("Giao diện mạng"), interfaceCombo);

    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("problems"));
    problemLabel->setWordWrap(true);
    problemLabel->setStyleSheet(QStringLiteral("color:#ff6b5e;"));
    column->addWidget(problemLabel);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("status"));
    statusLabel->setWordWrap(true);
    statusLabel->setStyleSheet(QStringLiteral("color:#aaa;"));
    column->addWidget(statusLabel);

    previewWidget = new MatrixPreview(engine, project, this);
    column->addWidget(previewWidget, 1);

    // Art-Net nodes answering a poll, to fill in the selected controller from.
    auto *searchRow = new QHBoxLayout;
    searchTarget = new QLineEdit(this);
    searchTarget->setObjectName(QStringLiteral("searchTarget"));
    searchTarget->setAccessibleName(i18n::tr("Địa chỉ dò tìm"));
    searchTarget->setPlaceholderText(QStringLiteral("255.255.255.255"));
    searchButton = listButton(i18n::tr("Tìm thiết bị Art-Net"), "search", this);
    searchButton->setCheckable(true);
    searchRow->addWidget(searchTarget, 1);
    searchRow->addWidget(searchButton);
    column->addLayout(searchRow);
    nodeList = new QListWidget(this);
    nodeList->setObjectName(QStringLiteral("nodes"));
    nodeList->setAccessibleName(i18n::tr("Tìm thiết bị Art-Net"));
    nodeList->setMaximumHeight(80);
    column->addWidget(nodeList);
    useNodeButton = listButton(i18n::tr("Điền vào bộ điều khiển"), "useNode", this);
    column->addWidget(useNodeButton);
    discovery = new ArtNetDiscovery(this);
    // The node list is rebuilt whenever discovery reports a change, so its rows stay in step with
    // discovery's nodes, which useNode relies on.
    connect(discovery, &ArtNetDiscovery::nodesChanged, this, &MatrixDialog::showNodes);
    connect(searchButton, &QPushButton::toggled, this, &MatrixDialog::searchToggled);
    connect(useNodeButton, &QPushButton::clicked, this, &MatrixDialog::useNode);
    connect(nodeList, &QListWidget::itemDoubleClicked, this, &MatrixDialog::useNode);

    auto *bottom = new QHBoxLayout;
    wiringBox = checkBox(i18n::tr("Dò dây (bóng đầu đỏ, bóng trắng chạy)"), "wiringCheck", this);
    // Taken from the sender, which may already be running a wiring check when the dialog is
    // created. It is set before toggled is connected, so the sender is not called back.
    wiringBox->setChecked(sender->isWiringCheck());
    bottom->addWidget(wiringBox, 1);
    startButton = new QPushButton(this);
    startButton->setObjectName(QStringLiteral("start"));
    startButton->setCheckable(true);
    // Clicking this button leaves the focus where it is, so a host being typed does not report
    // editingFinished first. setSending makes up for that by applying the form itself.
    startButton->setFocusPolicy(Qt::NoFocus);
    // Set before the toggled signal is connected; otherwise opening the dialog during sending
    // would call startToggled.
    startButton->setChecked(sender->isActive());
    bottom->addWidget(startButton);
    // Closing only hides the dialog: sending goes on.
    auto *closeButton = new QPushButton(i18n::tr("Đóng"), this);
    closeButton->setObjectName(QStringLiteral("close"));
    closeButton->setAccessibleName(closeButton->text());
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);
    bottom->addWidget(closeButton);
    column->addLayout(bottom);

    // Created before showSettings, which reaches showSendingState and there uses the timer.
    throughputTimer = new QTimer(this);
    throughputTimer->setInterval(1000);
    connect(throughputTimer, &QTimer::timeout, this, &MatrixDialog::updateThroughput);

    // Fills the form while no edit signal is connected yet, so nothing is written to the project
    // here.
    showSettings();

    for (QComboBox *combo : {protocolCombo, cornerCombo, directionCombo, orderCombo, sourceCombo, interfaceCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, &MatrixDialog::applyMatrixSettings);
    for (QSpinBox *box :
         {portSpin, widthSpin, heightSpin, universeSpin, brightnessSpin, areaX, areaY, areaW, areaH, syncUniverseSpin})
        connect(box, &QSpinBox::valueChanged, this, &MatrixDialog::applyMatrixSettings);
    for (QCheckBox *box : {serpentineBox, enabledBox, syncBox})
        connect(box, &QCheckBox::toggled, this, &MatrixDialog::applyMatrixSettings);
    // Text fields apply on Return or when they lose focus, not on each key, so a half-typed
    // address is not stored or reported as a problem.
    connect(hostEdit, &QLineEdit::editingFinished, this, &MatrixDialog::applyMatrixSettings);
    connect(nameEdit, &QLineEdit::editingFinished, this, &MatrixDialog::applyMatrixSettings);
    connect(list, &QListWidget::currentRowChanged, this, &MatrixDialog::select);
    connect(addButton, &QPushButton::clicked, this, [this] { editList(ListEdit::Add); });
    connect(duplicateButton, &QPushButton::clicked, this, [this] { editList(ListEdit::Duplicate); });
    connect(removeButton, &QPushButton::clicked, this, [this] { editList(ListEdit::Remove); });
    connect(upButton, &QPushButton::clicked, this, [this] { editList(ListEdit::Up); });
    connect(downButton, &QPushButton::clicked, this, [this] { editList(ListEdit::Down); });
    // The check runs on the selected controller; -1 is passed when it is turned off.
    connect(wiringBox, &QCheckBox::toggled, this,
            [this](bool on) { this->sender->setWiringCheck(on, on ? current : -1); });
    connect(startButton, &QPushButton::toggled, this, &MatrixDialog::startToggled);

    resize(900, 660);
    showSendingState();
}

// Writes the whole form into the selected controller, whichever field changed. That is only
// correct while the form shows that controller, so code that changes current must call
// showSettings before this can run again. A stored value outside its box's range was clamped when
// shown, and the clamped value is what gets written here.
void MatrixDialog::applyMatrixSettings()
{
    if (current < 0 || current >= project->controllers.size())
        return;
    MatrixConfig &m = project->controllers[current];
    // A copy, not a reference: m is overwritten below and the old values are needed for the
    // comparison at the end.
    const MatrixConfig before = m;
    const int syncBefore = project->syncUniverse;
    const QString interfaceBefore = project->interfaceAddress;
    m.name = nameEdit->text().trimmed();
    m.enabled = enabledBox->isChecked();
    m.protocol = MatrixProtocol(protocolCombo->currentIndex());
    m.host = hostEdit->text().trimmed();
    m.port = portSpin->value();
    m.width = widthSpin->value();
    m.height = heightSpin->value();
    m.universe = universeSpin->value();
    m.corner = StartCorner(cornerCombo->currentIndex());
    m.vertical = directionCombo->currentIndex() == 1;
    m.serpentine = serpentineBox->isChecked();
    m.order = orderCombo->currentText();
    m.brightness = brightnessSpin->value();
    // Only the last entry of the source list carries this role; for the others the lookup gives an
    // invalid variant, which reads as false.
    const bool rectangle = sourceCombo->currentData(kRectangleRole).toBool();
    // Zone and rectangle exclude each other: choosing one clears the other, so a controller never
    // holds both.
    m.zone = rectangle ? QString() : sourceCombo->currentData().toString();
    if (rectangle)
        m.rect = QRect(areaX->value(), areaY->value(), areaW->value(), areaH->value());
    else
        m.rect.reset();
    areaRow->setEnabled(rectangle);
    m.sync = syncBox->isChecked();
    // These two belong to the project, not to the controller. Changing them while one controller
    // is selected changes them for the whole list.
    project->syncUniverse = syncUniverseSpin->value();
    project->interfaceAddress = interfaceCombo->currentData().toString();
    previewWidget->setController(current);
    // Only this row is updated, in place. Rebuilding the list on every edit would also reset its
    // scroll position.
    if (QListWidgetItem *item = list->item(current)) {
        item->setText(matrix::controllerName(*project, current));
        item->setForeground(m.enabled ? palette().text() : palette().placeholderText());
    }
    // Run after all values are stored, since it checks the project and not the form.
    showStatus();
    // Opening the dialog writes the same values back; only a real change makes the project modified.
    if (!sameSettings(before, m) || syncBefore != project->syncUniverse || interfaceBefore != project->interfaceAddress)
        emit settingsChanged();
}

void MatrixDialog::fillList()
{
    // Clearing and refilling move the current row, and select must not run on a list that is half
    // built.
    const QSignalBlocker block(list);
    list->clear();
    for (int i = 0; i < project->controllers.size(); ++i) {
        auto *item = new QListWidgetItem(matrix::controllerName(*project, i), list);
        if (!project->controllers.at(i).enabled)
            item->setForeground(palette().placeholderText());
    }
    list->setCurrentRow(current);
}

// Loads the controller at current into the form and rebuilds the choices that can change while the
// dialog lives: controllers, zones and network interfaces. It is called after a change of
// selection, list or stored settings. It does not apply pending edits, so text not yet applied is
// replaced by what the project holds.
void MatrixDialog::showSettings()
{
    // Brings current back into range after the list has shrunk: 3 with two controllers left
    // becomes 1. The list must hold at least one controller, which is why editList refuses to
    // remove the last.
    current = qBound(0, current, int(project->controllers.size()) - 1);
    fillList();
    const MatrixConfig &m = project->controllers.at(current);
    const QList<QWidget *> fields = {
        nameEdit,     enabledBox,  protocolCombo,  hostEdit,      portSpin,   widthSpin,        heightSpin,
        universeSpin, cornerCombo, directionCombo, serpentineBox, orderCombo, brightnessSpin,   sourceCombo,
        areaX,        areaY,       areaW,          areaH,         syncBox,    syncUniverseSpin, interfaceCombo};
    // Each setter below would otherwise trigger applyMatrixSettings after the first changed field.
    // That would write the remaining fields, still holding the previous controller's values, over
    // the one being loaded.
    for (QWidget *field : fields)
        field->blockSignals(true);
    nameEdit->setText(m.name);
    enabledBox->setChecked(m.enabled);
    // A stored value beyond the known items selects the nearest end instead of leaving the box
    // with no selection.
    protocolCombo->setCurrentIndex(qBound(0, int(m.protocol), protocolCombo->count() - 1));
    hostEdit->setText(m.host);
    portSpin->setValue(m.port);
    widthSpin->setValue(m.width);
    heightSpin->setValue(m.height);
    universeSpin->setValue(m.universe);
    cornerCombo->setCurrentIndex(qBound(0, int(m.corner), cornerCombo->count() - 1));
    directionCombo->setCurrentIndex(m.vertical ? 1 : 0);
    serpentineBox->setChecked(m.serpentine);
    // findText gives -1 for an unknown order, and qMax turns that into 0, the RGB entry.
    orderCombo->setCurrentIndex(qMax(0, orderCombo->findText(m.order)));
    brightnessSpin->setValue(m.brightness);
    // Rebuilt on each load because zones can be renamed, added or deleted between loads. The data
    // is the zone's id, so a renamed zone stays selected.
    sourceCombo->clear();
    sourceCombo->addItem(i18n::tr("Toàn khung"), QString());
    for (const Zone &zone : project->zones)
        sourceCombo->addItem(zone.name, zone.id);
    sourceCombo->addItem(i18n::tr("Hình chữ nhật của khung"));
    // Marked by its own role rather than by a special zone id, so it cannot be confused with a
    // real zone. It must stay last: the selection below finds it by count() - 1.
    sourceCombo->setItemData(sourceCombo->count() - 1, true, kRectangleRole);
    // A zone deleted since it was chosen leaves the whole frame selected.
    const int source = m.rect ? sourceCombo->count() - 1
                              : sourceCombo->findData(m.zone, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    sourceCombo->setCurrentIndex(source < 0 ? 0 : source);
    // Without a rectangle the boxes show the whole frame, hidden from use by the disabled row.
    // Choosing the rectangle entry then starts from the full picture: a 320 × 160 frame gives 0,
    // 0, 320, 160.
    const QRect area = m.rect.value_or(QRect(0, 0, project->width, project->height));
    areaX->setValue(area.x());
    areaY->setValue(area.y());
    areaW->setValue(area.width());
    areaH->setValue(area.height());
    areaRow->setEnabled(bool(m.rect));
    syncBox->setChecked(m.sync);
    syncUniverseSpin->setValue(project->syncUniverse);
    interfaceCombo->clear();
    interfaceCombo->addItem(i18n::tr("Hệ thống tự chọn"), QString());
    for (const QHostAddress &address : interfaceAddresses())
        interfaceCombo->addItem(address.toString(), address.toString());
    int itf = interfaceCombo->findData(project->interfaceAddress);
    if (itf < 0) { // an interface gone since it was chosen stays shown, and the problem line says so
        interfaceCombo->addItem(project->interfaceAddress, project->interfaceAddress);
        itf = interfaceCombo->count() - 1;
    }
    interfaceCombo->setCurrentIndex(itf);
    // Unblocked only when every field is loaded; from here an edit by the operator is applied
    // again.
    for (QWidget *field : fields)
        field->blockSignals(false);
    previewWidget->setController(current);
    // The list's length or the position in it may have changed, so the locks and the move and
    // remove buttons are worked out again.
    showSendingState();
}

void MatrixDialog::select(int index)
{
    // The list reports -1 when no row is current, and reporting the row already shown would only
    // reload the form.
    if (index < 0 || index >= project->controllers.size() || index == current)
        return;
    current = index;
    showSettings();
    throughputLine.clear();
    // readCounters answers for the selected controller, so the old baselines belong to another
    // output. Keeping them would subtract one controller's totals from another's.
    if (sender->isActive())
        countersAtStart = countersBefore = readCounters();
    // The wiring check follows the selection, so the operator sees it on the controller being
    // edited.
    if (wiringBox->isChecked())
        sender->setWiringCheck(true, current);
    showStatus();
}

// Each case changes the list and moves current with it, then all share the reload and the signal
// at the end. A case that can do nothing returns early, so the project is not marked as modified
// for it.
void MatrixDialog::editList(ListEdit edit)
{
    if (sender->isActive())
        return; // the list is what sending was started with
    QList<MatrixConfig> &controllers = project->controllers;
    switch (edit) {
    case ListEdit::Add:
        controllers.append(MatrixConfig());
        current = int(controllers.size()) - 1;
        break;
    case ListEdit::Duplicate: {
        // The copy keeps host, port and universe, so when it is enabled and its host is valid, it
        // clashes with the original in the problem line until one of them is changed.
        MatrixConfig copy = controllers.at(current);
        copy.name.clear(); // named by its place until the operator names it
        controllers.insert(current + 1, copy);
        ++current;
        break;
    }
    case ListEdit::Remove:
        if (controllers.size() <= 1)
            return; // a show keeps one controller to edit
        controllers.removeAt(current);
        // The next controller moves up into the same index. Only removing the last needs the
        // limit: index 2 of three becomes 1.
        current = qMin(current, int(controllers.size()) - 1);
        break;
    case ListEdit::Up:
        if (current == 0)
            return;
        // current moves along with the controller, so the same one stays selected and repeated
        // clicks carry it further.
        controllers.swapItemsAt(current, current - 1);
        --current;
        break;
    case ListEdit::Down:
        if (current + 1 >= controllers.size())
            return;
        controllers.swapItemsAt(current, current + 1);
        ++current;
        break;
    }
    showSettings();
    emit settingsChanged();
}

// The button is already in its new state when this runs. If starting fails, setSending puts it
// back before the warning appears.
void MatrixDialog::startToggled(bool on)
{
    QString error;
    if (!setSending(on, &error))
        QMessageBox::warning(this, i18n::tr("LED Matrix"), error);
}

// Brings the sender to the wanted state and the dialog in line with it. Returns false only when a
// start was tried and failed. Stopping, or asking for the state already in force, returns true and
// changes nothing in error.
bool MatrixDialog::setSending(bool on, QString *error)
{
    bool started = true;
    if (on && !sender->isActive()) {
        // Stores host or name text whose field still has the focus, so the sender starts with what
        // the form shows.
        applyMatrixSettings();
        started = sender->start(*project, error);
        // The wiring box may have been ticked, or another controller selected, before sending
        // began, so the choice is passed on again after a start.
        if (started && wiringBox->isChecked())
            sender->setWiringCheck(true, current);
    } else if (!on && sender->isActive()) {
        sender->stop();
    }
    {
        // Setting the button from the sender's real state must not emit toggled, or a failed start
        // would come back through startToggled as a stop.
        const QSignalBlocker quiet(startButton);
        startButton->setChecked(sender->isActive());
    }
    showSendingState();
    return started;
}

// Safe to repeat: it derives everything from the sender's state and is also called on each form
// load. Name, wiring layout, colour order, brightness and source stay editable during sending, so
// applyMatrixSettings can still run then.
void MatrixDialog::showSendingState()
{
    const bool sending = sender->isActive();
    // What start checked and the packets are shaped by stays locked while sending.
    for (QWidget *w :
         std::initializer_list<QWidget *>{protocolCombo, hostEdit, portSpin, widthSpin, heightSpin, universeSpin,
                                          enabledBox, syncBox, syncUniverseSpin, interfaceCombo, addButton,
                                          duplicateButton, removeButton, upButton, downButton, useNodeButton})
        w->setEnabled(!sending);
    // Runs after the general unlock and narrows it. The conditions are the same as the early
    // returns in editList.
    if (!sending) {
        removeButton->setEnabled(project->controllers.size() > 1);
        upButton->setEnabled(current > 0);
        downButton->setEnabled(current + 1 < project->controllers.size());
    }
    const QString text = sending ? i18n::tr("DỪNG GỬI") : i18n::tr("BẮT ĐẦU GỬI");
    startButton->setText(text);
    startButton->setAccessibleName(text);
    // Only the first call after a start takes the baseline and starts the clock. Later calls, such
    // as those from showSettings, find the timer running and leave the measurement alone.
    if (sending && !throughputTimer->isActive()) {
        countersAtStart = countersBefore = readCounters();
        throughputClock.start();
        throughputTimer->start();
    } else if (!sending) {
        throughputTimer->stop();
        throughputLine.clear();
    }
    showStatus();
    // Emitted on each call, not only on a change, so a receiver must accept the same value several
    // times.
    emit sendingChanged(sending);
}

void MatrixDialog::updateThroughput()
{
    // A tick can find that sending has ended without setSending; the old figures are then removed
    // from the status.
    if (!sender->isActive()) {
        throughputLine.clear();
        showStatus();
        return;
    }
    const MatrixCounters now = readCounters();
    // restart returns the milliseconds since the last tick and begins the next span in one step.
    // The measured time is used because ticks can be late: 1040 ms counts as 1.04 s.
    const double seconds = throughputClock.restart() / 1000.0;
    throughputLine = matrixThroughputText(matrixThroughput(countersAtStart, countersBefore, now, seconds));
    // The next tick measures from here, while countersAtStart stays as it was.
    countersBefore = now;
    showStatus();
}

// The status line covers the selected controller, but the problem line covers the whole project,
// so a clash caused by another controller shows up whichever one is selected.
void MatrixDialog::showStatus()
{
    const MatrixConfig &m = project->controllers.at(qBound(0, current, int(project->controllers.size()) - 1));
    QString text = matrix::statusText(m.width, m.height, m.brightness);
    if (sender->isActive() && !throughputLine.isEmpty())
        text += QLatin1Char('\n') + throughputLine;
    statusLabel->setText(text);
    const QString problems = matrix::problemsText(*project, matrix::checkControllers(*project));
    problemLabel->setText(problems);
    // Hidden when empty, so the label takes no room above the status.
    problemLabel->setVisible(!problems.isEmpty());
}

// The selected controller's figures while it sends; the whole show's otherwise.
MatrixCounters MatrixDialog::readCounters() const
{
    // Output numbers and list indexes differ, because disabled controllers are not sent: with only
    // controllers 0 and 2 sending, output 1 may stand for controller 2. The match is therefore
    // made through outputController.
    for (int k = 0; k < sender->outputCount(); ++k) {
        if (sender->outputController(k) == current)
            return sender->outputCounters(k);
    }
    // Reached when no output belongs to the selected controller, for example a disabled one.
    return {sender->buffersSent(), sender->datagramsSent(), sender->datagramsDropped()};
}

// Also covers the close button, which only hides. Unchecking the button goes through
// searchToggled, which stops the discovery; sending is not touched.
void MatrixDialog::hideEvent(QHideEvent *event)
{
    searchButton->setChecked(false); // polls go out only while the dialog is open
    QDialog::hideEvent(event);
}

void MatrixDialog::searchToggled(bool on)
{
    if (!on) {
        discovery->stop();
        return;
    }
    // The chosen interface's broadcast address unless the operator names one (a node's own address works too).
    QString text = searchTarget->text().trimmed();
    // Stays null when no interface is chosen, and the loop below then leaves the general broadcast
    // address in place.
    QHostAddress bindTo;
    if (!project->interfaceAddress.isEmpty())
        matrix::parseHost(project->interfaceAddress, &bindTo);
    if (text.isEmpty()) {
        text = QStringLiteral("255.255.255.255");
        for (const QNetworkInterface &itf : QNetworkInterface::allInterfaces()) {
            for (const QNetworkAddressEntry &entry : itf.addressEntries()) {
                // An entry without a broadcast address is passed over, so the target falls back to
                // the general one.
                if (!bindTo.isNull() && entry.ip() == bindTo && !entry.broadcast().isNull())
                    text = entry.broadcast().toString();
            }
        }
    }
    QHostAddress target;
    QString error;
    if (!matrix::parseHost(text, &target))
        error = i18n::tr("Địa chỉ IP không hợp lệ: %1").arg(text);
    else if (!discovery->start(target, bindTo, &error) && error.isEmpty())
        error = QStringLiteral("Art-Net");
    if (!error.isEmpty()) {
        // Unchecking calls this method again with false, which stops the discovery. It comes
        // before the message box, so the button already looks off while the warning is open.
        searchButton->setChecked(false);
        QMessageBox::warning(this, i18n::tr("LED Matrix"), error);
    }
}

void MatrixDialog::showNodes()
{
    // The selection is kept by row number, since the items themselves are deleted. With no
    // selection row is -1 and stays so; a row past the new end moves to the last one.
    const int row = nodeList->currentRow();
    nodeList->clear();
    for (const ArtNode &node : discovery->nodes()) {
        QStringList universes;
        for (int u : node.universes)
            universes.append(QString::number(u));
        QString text = QStringLiteral("%1  %2").arg(node.address.toString(), node.shortName);
        if (!node.longName.isEmpty() && node.longName != node.shortName)
            text += QStringLiteral(" — ") + node.longName;
        if (!universes.isEmpty())
            text += QStringLiteral("  [") + universes.join(QStringLiteral(", ")) + QLatin1Char(']');
        // A node that has gone is marked but keeps its row, so the rows still match the order of
        // discovery's nodes.
        auto *item = new QListWidgetItem(node.gone ? QStringLiteral("✕ ") + text : text, nodeList);
        if (node.gone)
            item->setForeground(palette().placeholderText());
    }
    nodeList->setCurrentRow(qMin(row, nodeList->count() - 1));
}

void MatrixDialog::useNode()
{
    const int row = nodeList->currentRow();
    // Checked here as well as by disabling the button, because a double click on the list also
    // leads here during sending.
    if (sender->isActive() || row < 0 || row >= discovery->nodes().size())
        return;
    const ArtNode &node = discovery->nodes().at(row);
    MatrixConfig &c = project->controllers[current];
    c.protocol = MatrixProtocol::ArtNet;
    c.host = node.address.toString();
    // Only the first universe is taken, as the controller's start; without any, the present one is
    // kept.
    if (!node.universes.isEmpty())
        c.universe = node.universes.first();
    // A name the operator has given is never replaced.
    if (c.name.isEmpty())
        c.name = node.shortName;
    // Changes went straight into the project, so the form is reloaded from it. The signals are
    // blocked during that, which is why settingsChanged is emitted by hand.
    showSettings();
    emit settingsChanged();
}
