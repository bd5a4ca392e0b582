#include "output/matrixdialog.h"

#include "i18n/i18n.h"
#include "model/project.h"
#include "output/matrixmapping.h"
#include "output/matrixpreview.h"
#include "output/matrixsender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool sameSettings(const MatrixConfig &a, const MatrixConfig &b)
{
    return a.protocol == b.protocol && a.host == b.host && a.width == b.width && a.height == b.height &&
           a.universe == b.universe && a.corner == b.corner && a.vertical == b.vertical &&
           a.serpentine == b.serpentine && a.order == b.order && a.brightness == b.brightness && a.gamma == b.gamma &&
           a.zone == b.zone;
}

QSpinBox *numberBox(int lo, int hi, int value, const char *name, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(lo, hi);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setKeyboardTracking(false);
    box->setValue(value);
    return box;
}

QComboBox *choiceBox(const QStringList &items, int index, const char *name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    combo->setCurrentIndex(index >= 0 && index < items.size() ? index : 0);
    return combo;
}

} // namespace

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
    const MatrixConfig &m = project->matrix;

    auto *column = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    column->addLayout(form);

    protocolCombo = choiceBox(
        {i18n::tr("Art-Net (cổng 6454)"), i18n::tr("sACN / E1.31 (cổng 5568)"), i18n::tr("DDP - WLED (cổng 4048)")},
        int(m.protocol), "protocol", this);
    hostEdit = new QLineEdit(m.host, this);
    hostEdit->setObjectName(QStringLiteral("host"));
    widthSpin = numberBox(1, 256, m.width, "width", this);
    heightSpin = numberBox(1, 256, m.height, "height", this);
    universeSpin = numberBox(0, 32767, m.universe, "universe", this);
    cornerCombo =
        choiceBox({i18n::tr("Trên - trái"), i18n::tr("Trên - phải"), i18n::tr("Dưới - trái"), i18n::tr("Dưới - phải")},
                  int(m.corner), "corner", this);
    directionCombo = choiceBox({i18n::tr("Dây chạy theo hàng ngang"), i18n::tr("Dây chạy theo cột dọc")},
                               m.vertical ? 1 : 0, "direction", this);
    serpentineBox = new QCheckBox(i18n::tr("Đi dây zíc-zắc (hàng sau chạy ngược)"), this);
    serpentineBox->setObjectName(QStringLiteral("serpentine"));
    serpentineBox->setChecked(m.serpentine);
    const QStringList orders = {QStringLiteral("RGB"), QStringLiteral("GRB"), QStringLiteral("BRG"),
                                QStringLiteral("RBG"), QStringLiteral("GBR"), QStringLiteral("BGR")};
    orderCombo = choiceBox(orders, int(orders.indexOf(m.order)), "order", this);
    brightnessSpin = numberBox(0, 100, m.brightness, "brightness", this);
    brightnessSpin->setSuffix(QStringLiteral(" %"));
    sourceCombo = new QComboBox(this);
    sourceCombo->setObjectName(QStringLiteral("source"));
    sourceCombo->addItem(i18n::tr("Toàn khung"), QString());
    for (const Zone &zone : project->zones)
        sourceCombo->addItem(zone.name, zone.id);
    // A zone deleted since it was chosen leaves the whole frame selected.
    const int source = sourceCombo->findData(m.zone, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    sourceCombo->setCurrentIndex(source < 0 ? 0 : source);

    form->addRow(i18n::tr("Giao thức"), protocolCombo);
    form->addRow(i18n::tr("IP bộ điều khiển"), hostEdit);
    form->addRow(i18n::tr("Số bóng ngang"), widthSpin);
    form->addRow(i18n::tr("Số bóng dọc"), heightSpin);
    form->addRow(i18n::tr("Universe đầu"), universeSpin);
    form->addRow(i18n::tr("Bóng đầu tiên ở"), cornerCombo);
    form->addRow(i18n::tr("Chiều đi dây"), directionCombo);
    form->addRow(new QLabel(this), serpentineBox);
    form->addRow(i18n::tr("Thứ tự màu"), orderCombo);
    form->addRow(i18n::tr("Độ sáng"), brightnessSpin);
    form->addRow(i18n::tr("Lấy hình từ"), sourceCombo);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("status"));
    statusLabel->setWordWrap(true);
    statusLabel->setStyleSheet(QStringLiteral("color:#aaa;"));
    column->addWidget(statusLabel);

    previewWidget = new MatrixPreview(engine, project, this);
    column->addWidget(previewWidget, 1);

    auto *bottom = new QHBoxLayout;
    wiringBox = new QCheckBox(i18n::tr("Dò dây (bóng đầu đỏ, bóng trắng chạy)"), this);
    wiringBox->setObjectName(QStringLiteral("wiringCheck"));
    wiringBox->setChecked(sender->isWiringCheck());
    bottom->addWidget(wiringBox, 1);
    startButton = new QPushButton(this);
    startButton->setObjectName(QStringLiteral("start"));
    startButton->setCheckable(true);
    startButton->setFocusPolicy(Qt::NoFocus);
    startButton->setChecked(sender->isActive());
    bottom->addWidget(startButton);
    column->addLayout(bottom);

    throughputTimer = new QTimer(this);
    throughputTimer->setInterval(1000);
    connect(throughputTimer, &QTimer::timeout, this, &MatrixDialog::updateThroughput);

    for (QComboBox *combo : {protocolCombo, cornerCombo, directionCombo, orderCombo, sourceCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, &MatrixDialog::applyMatrixSettings);
    for (QSpinBox *box : {widthSpin, heightSpin, universeSpin, brightnessSpin})
        connect(box, &QSpinBox::valueChanged, this, &MatrixDialog::applyMatrixSettings);
    connect(serpentineBox, &QCheckBox::toggled, this, &MatrixDialog::applyMatrixSettings);
    connect(hostEdit, &QLineEdit::editingFinished, this, &MatrixDialog::applyMatrixSettings);
    connect(wiringBox, &QCheckBox::toggled, this, [this](bool on) { this->sender->setWiringCheck(on); });
    connect(startButton, &QPushButton::toggled, this, &MatrixDialog::startToggled);

    resize(420, 660);
    showSendingState();
}

void MatrixDialog::applyMatrixSettings()
{
    MatrixConfig &m = project->matrix;
    const MatrixConfig before = m;
    m.protocol = MatrixProtocol(protocolCombo->currentIndex());
    m.host = hostEdit->text().trimmed();
    m.width = widthSpin->value();
    m.height = heightSpin->value();
    m.universe = universeSpin->value();
    m.corner = StartCorner(cornerCombo->currentIndex());
    m.vertical = directionCombo->currentIndex() == 1;
    m.serpentine = serpentineBox->isChecked();
    m.order = orderCombo->currentText();
    m.brightness = brightnessSpin->value();
    m.zone = sourceCombo->currentData().toString();
    showStatus();
    // Opening the dialog writes the same values back; only a real change makes the project modified.
    if (!sameSettings(before, m))
        emit settingsChanged();
}

void MatrixDialog::showSettings()
{
    const MatrixConfig &m = project->matrix;
    const QList<QWidget *> fields = {protocolCombo, hostEdit,       widthSpin,      heightSpin,
                                     universeSpin,  cornerCombo,    directionCombo, serpentineBox,
                                     orderCombo,    brightnessSpin, sourceCombo};
    for (QWidget *field : fields)
        field->blockSignals(true);
    protocolCombo->setCurrentIndex(qBound(0, int(m.protocol), protocolCombo->count() - 1));
    hostEdit->setText(m.host);
    widthSpin->setValue(m.width);
    heightSpin->setValue(m.height);
    universeSpin->setValue(m.universe);
    cornerCombo->setCurrentIndex(qBound(0, int(m.corner), cornerCombo->count() - 1));
    directionCombo->setCurrentIndex(m.vertical ? 1 : 0);
    serpentineBox->setChecked(m.serpentine);
    orderCombo->setCurrentIndex(qMax(0, orderCombo->findText(m.order)));
    brightnessSpin->setValue(m.brightness);
    sourceCombo->clear();
    sourceCombo->addItem(i18n::tr("Toàn khung"), QString());
    for (const Zone &zone : project->zones)
        sourceCombo->addItem(zone.name, zone.id);
    const int source = sourceCombo->findData(m.zone, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    sourceCombo->setCurrentIndex(source < 0 ? 0 : source);
    for (QWidget *field : fields)
        field->blockSignals(false);
    showStatus();
}

void MatrixDialog::startToggled(bool on)
{
    QString error;
    if (!setSending(on, &error))
        QMessageBox::warning(this, QStringLiteral("LED Matrix"), error);
}

bool MatrixDialog::setSending(bool on, QString *error)
{
    bool started = true;
    if (on && !sender->isActive()) {
        applyMatrixSettings();
        started = sender->start(project->matrix, error);
    } else if (!on && sender->isActive()) {
        sender->stop();
    }
    {
        const QSignalBlocker quiet(startButton);
        startButton->setChecked(sender->isActive());
    }
    showSendingState();
    return started;
}

void MatrixDialog::showSendingState()
{
    const bool sending = sender->isActive();
    for (QWidget *w : std::initializer_list<QWidget *>{protocolCombo, hostEdit, widthSpin, heightSpin, universeSpin})
        w->setEnabled(!sending);
    startButton->setText(sending ? i18n::tr("DỪNG GỬI") : i18n::tr("BẮT ĐẦU GỬI"));
    if (sending && !throughputTimer->isActive()) {
        countersAtStart = countersBefore = readCounters();
        throughputClock.start();
        throughputTimer->start();
    } else if (!sending) {
        throughputTimer->stop();
        throughputLine.clear();
    }
    showStatus();
    emit sendingChanged(sending);
}

void MatrixDialog::updateThroughput()
{
    if (!sender->isActive()) {
        throughputLine.clear();
        showStatus();
        return;
    }
    const MatrixCounters now = readCounters();
    const double seconds = throughputClock.restart() / 1000.0;
    throughputLine = matrixThroughputText(matrixThroughput(countersAtStart, countersBefore, now, seconds));
    countersBefore = now;
    showStatus();
}

void MatrixDialog::showStatus()
{
    const MatrixConfig &m = project->matrix;
    QString text = matrix::statusText(m.width, m.height, m.brightness);
    if (sender->isActive() && !throughputLine.isEmpty())
        text += QLatin1Char('\n') + throughputLine;
    statusLabel->setText(text);
}

MatrixCounters MatrixDialog::readCounters() const
{
    return {sender->buffersSent(), sender->datagramsSent(), sender->datagramsDropped()};
}
