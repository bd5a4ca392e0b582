#pragma once

#include "remote/remotesettings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

// The remote control settings: on or off, ports, this computer only or the network, the token and the OSC
// senders allowed. Shows the web remote's address for the settings as they stand.
class RemoteDialog : public QDialog
{
    Q_OBJECT
public:
    RemoteDialog(const RemoteSettings &settings, QWidget *parent = nullptr);

    // The settings as the fields hold them.
    RemoteSettings settings() const;
    // Shows a failure to start under the fields (empty hides it).
    void showError(const QString &text);

private:
    void refresh();

    RemoteSettings initial;
    QCheckBox *enableBox = nullptr;
    QSpinBox *oscSpin = nullptr;
    QSpinBox *httpSpin = nullptr;
    QRadioButton *localButton = nullptr;
    QRadioButton *networkButton = nullptr;
    QLineEdit *tokenEdit = nullptr;
    QPlainTextEdit *allowEdit = nullptr;
    QLabel *allowWarning = nullptr;
    QLabel *addressLabel = nullptr;
    QLabel *errorLabel = nullptr;
};
