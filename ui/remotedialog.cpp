/*
 * Builds the form for the remote control settings and turns its fields back into a RemoteSettings
 * value. The constructor fills the widgets and connects their change signals to refresh(), which
 * calls settings() and derives the warning and the page address from the result. Nothing is saved
 * or started here: OK and Cancel just close the dialog, and its caller has to read settings(). The
 * fields are the working state, while initial keeps the values the dialog was opened with.
 */
#include "ui/remotedialog.h"

#include "i18n/i18n.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

RemoteDialog::RemoteDialog(const RemoteSettings &settings, QWidget *parent) : QDialog(parent), initial(settings)
{
    setWindowTitle(i18n::tr("Điều khiển từ xa"));
    auto *column = new QVBoxLayout(this);

    enableBox = new QCheckBox(i18n::tr("Bật điều khiển từ xa (OSC, HTTP, trang web)"), this);
    enableBox->setObjectName(QStringLiteral("remoteEnabled"));
    enableBox->setChecked(settings.enabled);
    column->addWidget(enableBox);

    auto *form = new QFormLayout;
    oscSpin = new QSpinBox(this);
    oscSpin->setObjectName(QStringLiteral("oscPort"));
    // Port 0 is outside the range, and the spin box clamps what it is given: a stored 0 would
    // show, and be read back, as 1.
    oscSpin->setRange(1, 65535);
    oscSpin->setValue(settings.oscPort);
    oscSpin->setAccessibleName(i18n::tr("Cổng OSC (UDP)"));
    form->addRow(i18n::tr("Cổng OSC (UDP)"), oscSpin);
    httpSpin = new QSpinBox(this);
    httpSpin->setObjectName(QStringLiteral("httpPort"));
    httpSpin->setRange(1, 65535);
    httpSpin->setValue(settings.httpPort);
    httpSpin->setAccessibleName(i18n::tr("Cổng HTTP"));
    form->addRow(i18n::tr("Cổng HTTP"), httpSpin);

    // Both radio buttons share the dialog as parent, so Qt keeps them exclusive without a button
    // group.
    localButton = new QRadioButton(i18n::tr("Chỉ máy này"), this);
    localButton->setObjectName(QStringLiteral("listenLocal"));
    networkButton = new QRadioButton(i18n::tr("Trong mạng (cần mã truy cập)"), this);
    networkButton->setObjectName(QStringLiteral("listenNetwork"));
    (settings.loopbackOnly() ? localButton : networkButton)->setChecked(true);
    auto *where = new QHBoxLayout;
    where->addWidget(localButton);
    where->addWidget(networkButton);
    form->addRow(i18n::tr("Nghe trên"), where);

    tokenEdit = new QLineEdit(settings.token, this);
    tokenEdit->setObjectName(QStringLiteral("token"));
    tokenEdit->setReadOnly(true);
    tokenEdit->setAccessibleName(i18n::tr("Mã truy cập"));
    auto *copy = new QPushButton(i18n::tr("Sao chép"), this);
    copy->setObjectName(QStringLiteral("copyToken"));
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(tokenEdit->text()); });
    auto *renew = new QPushButton(i18n::tr("Mã mới"), this);
    renew->setObjectName(QStringLiteral("newToken"));
    // The new token lives in the field alone until settings() is read. No signal of tokenEdit is
    // connected, so refresh() has to be called by hand.
    connect(renew, &QPushButton::clicked, this, [this] {
        tokenEdit->setText(remotesettings::makeToken());
        refresh();
    });
    auto *tokenRow = new QHBoxLayout;
    tokenRow->addWidget(tokenEdit, 1);
    tokenRow->addWidget(copy);
    tokenRow->addWidget(renew);
    form->addRow(i18n::tr("Mã truy cập"), tokenRow);

    allowEdit = new QPlainTextEdit(settings.oscAllow.join(QLatin1Char('\n')), this);
    allowEdit->setObjectName(QStringLiteral("oscAllow"));
    allowEdit->setAccessibleName(i18n::tr("Máy được gửi OSC (mỗi dòng một địa chỉ)"));
    allowEdit->setFixedHeight(70);
    form->addRow(i18n::tr("Máy được gửi OSC (mỗi dòng một địa chỉ)"), allowEdit);
    column->addLayout(form);

    // Without a password store the token cannot be kept safely: it lasts for this run, and phones need the new one
    // after a restart.
    auto *tokenNote =
        new QLabel(i18n::tr("Máy này không có kho mật khẩu: mã truy cập chỉ dùng cho lần chạy này."), this);
    tokenNote->setObjectName(QStringLiteral("tokenNotStored"));
    tokenNote->setStyleSheet(QStringLiteral("color:#ffb020;"));
    tokenNote->setWordWrap(true);
    tokenNote->setVisible(!settings.tokenStored);
    column->addWidget(tokenNote);

    allowWarning = new QLabel(i18n::tr("Danh sách trống: mọi máy trong mạng đều gửi được lệnh OSC."), this);
    allowWarning->setObjectName(QStringLiteral("allowWarning"));
    allowWarning->setStyleSheet(QStringLiteral("color:#ffb020;"));
    allowWarning->setWordWrap(true);
    column->addWidget(allowWarning);

    addressLabel = new QLabel(this);
    addressLabel->setObjectName(QStringLiteral("pageAddress"));
    addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressLabel->setWordWrap(true);
    column->addWidget(addressLabel);

    errorLabel = new QLabel(this);
    errorLabel->setObjectName(QStringLiteral("remoteError"));
    errorLabel->setStyleSheet(QStringLiteral("color:#ff5148;"));
    errorLabel->setWordWrap(true);
    errorLabel->hide();
    column->addWidget(errorLabel);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // Connected after the fields are filled and the labels exist, because refresh() reads the
    // fields and writes to the labels. The direct call at the end sets the first state.
    for (QSpinBox *spin : {oscSpin, httpSpin})
        connect(spin, &QSpinBox::valueChanged, this, &RemoteDialog::refresh);
    // The list type is spelled out because a check box and radio buttons give a bare braced list
    // no single type to deduce.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{enableBox, localButton, networkButton})
        connect(b, &QAbstractButton::toggled, this, &RemoteDialog::refresh);
    connect(allowEdit, &QPlainTextEdit::textChanged, this, &RemoteDialog::refresh);
    refresh();
}

RemoteSettings RemoteDialog::settings() const
{
    // Members without a field here, such as tokenStored, keep the value they came with.
    RemoteSettings s = initial;
    s.enabled = enableBox->isChecked();
    s.oscPort = oscSpin->value();
    s.httpPort = httpSpin->value();
    // s.listen still holds the initial value at this point, so loopbackOnly() asks about the
    // settings as opened. An existing network choice is kept; only a move from this computer to
    // the network takes networkAddress().
    if (networkButton->isChecked())
        s.listen = s.loopbackOnly() ? remotesettings::networkAddress() : initial.listen;
    else
        s.listen = QStringLiteral("127.0.0.1");
    s.token = tokenEdit->text();
    s.oscAllow.clear();
    // Lines are trimmed and blank ones dropped, so "a", "" and " b " give two entries, a and b.
    // Order and duplicates stay, and the text is not checked for being an address.
    for (const QString &line : allowEdit->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            s.oscAllow.append(line.trimmed());
    }
    return s;
}

void RemoteDialog::showError(const QString &text)
{
    errorLabel->setText(text);
    errorLabel->setVisible(!text.isEmpty());
}

// Everything is recomputed from the fields, so repeated calls give the same result; switching the
// radio buttons causes two, one for each toggle.
void RemoteDialog::refresh()
{
    const RemoteSettings s = settings();
    allowWarning->setVisible(!s.loopbackOnly() && s.oscAllow.isEmpty());
    addressLabel->setText(i18n::tr("Trang điều khiển: %1").arg(s.pageAddress()));
}
