#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/projectfile.h"

#include <QMessageBox>

bool MainWindow::openProject(const QString &path)
{
    Project read;
    QString error;
    if (!loadProjectFile(path, &read, &error)) {
        QMessageBox::warning(this, i18n::tr("Không mở được"), error);
        return false;
    }
    loadProject(read, path);
    const QStringList missing = missingMediaFiles(project);
    if (!missing.isEmpty())
        QMessageBox::warning(this, i18n::tr("Thiếu file media"), missing.mid(0, 15).join(QLatin1Char('\n')));
    return true;
}
