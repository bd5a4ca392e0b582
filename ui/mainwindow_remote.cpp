// The remote control of the window: its settings dialog and the servers, which drive the window's own live
// controls.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "remote/remotecontrol.h"
#include "ui/remotedialog.h"

#include <QPushButton>

bool MainWindow::startRemote(const RemoteSettings &settings, QString *error)
{
    if (!remote)
        remote = new RemoteControl(this, this);
    if (!settings.enabled) {
        remote->stop();
        return true;
    }
    return remote->start(settings, error);
}

void MainWindow::openRemoteDialog()
{
    RemoteSettings current = remotesettings::load();
    // A run started with --remote shows what is running.
    if (remote && remote->isRunning())
        current = remote->settings();
    remotesettings::fetchToken(&current);
    RemoteDialog dialog(current, this);
    while (dialog.exec() == QDialog::Accepted) {
        const RemoteSettings chosen = dialog.settings();
        QString error;
        if (startRemote(chosen, &error)) {
            remotesettings::save(chosen);
            return;
        }
        dialog.showError(i18n::tr("Không bật được điều khiển từ xa: %1").arg(error));
    }
}
