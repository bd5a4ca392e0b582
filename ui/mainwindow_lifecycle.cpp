// New, open, save and close, each guarded by the unsaved-changes question.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "model/boundnotes.h"
#include "model/projectfile.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

// The question comes first because loadProject replaces the current project. The empty path makes
// the next save() ask for a file name.
void MainWindow::newProject()
{
    if (maybeSave())
        loadProject(Project::createNew(), QString());
}

// Does not ask about unsaved changes; openProjectDialog does that before it calls, and any other
// caller must do the same. Returns false only when the file can't be read; missing media still
// counts as opened.
bool MainWindow::openProject(const QString &path)
{
    // The file is read into a local project, so a failed read leaves the open one untouched.
    Project read;
    QString error;
    if (!loadProjectFile(path, &read, &error)) {
        QMessageBox::warning(this, i18n::tr("Không mở được"), error);
        return false;
    }
    loadProject(read, path);
    // What the file holds beyond what is drawn stays in it; the operator is told once.
    QStringList notes;
    for (const BoundNote &note : boundNotes(project)) {
        if (note.kind == BoundNote::Kind::SceneLayers)
            notes.append(i18n::tr("Cảnh “%1” có %2 lớp; chỉ %3 lớp đầu được vẽ.")
                             .arg(note.name)
                             .arg(note.count)
                             .arg(note.bound));
        else if (note.kind == BoundNote::Kind::SceneEffects)
            notes.append(i18n::tr("Cảnh “%1” có %2 lớp hiệu ứng; chỉ %3 lớp đầu được vẽ.")
                             .arg(note.name)
                             .arg(note.count)
                             .arg(note.bound));
        else if (note.kind == BoundNote::Kind::Zones)
            notes.append(i18n::tr("Dự án có %1 vùng; chỉ %2 vùng đầu được vẽ.").arg(note.count).arg(note.bound));
        else
            notes.append(
                i18n::tr("Vùng “%1” có %2 điểm; chỉ vẽ %3 điểm.").arg(note.name).arg(note.count).arg(note.bound));
    }
    // All notes share one message, because a second showMessage would replace the first.
    if (!notes.isEmpty())
        statusBar()->showMessage(notes.join(QStringLiteral("   •   ")), 15000);
    const QStringList missing = missingMediaFiles(project);
    // The box lists at most 15 paths: with 40 files missing, the first 15 are shown.
    if (!missing.isEmpty())
        QMessageBox::warning(this, i18n::tr("Thiếu file media"), missing.mid(0, 15).join(QLatin1Char('\n')));
    return true;
}

void MainWindow::openProjectDialog()
{
    // Asked before the file is chosen, so a cancel here spares the operator the second dialog.
    // Cancelling the file dialog afterwards leaves the current project open.
    if (!maybeSave())
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, i18n::tr("Mở dự án"), QString(), i18n::tr("Dự án Lumivane (*.lmvx)"));
    if (!path.isEmpty())
        openProject(path);
}

// The path, the saved mark in the history and the dirty flag change only after the write succeeds.
// After a failure the project still counts as unsaved and keeps its earlier path.
bool MainWindow::saveTo(const QString &path)
{
    QString error;
    if (!saveProjectFile(project, path, &error)) {
        QMessageBox::warning(this, i18n::tr("Không lưu được"), error);
        return false;
    }
    filePath = path;
    history.markSaved();
    dirty = false;
    updateTitle();
    return true;
}

bool MainWindow::save()
{
    if (!filePath.isEmpty())
        return saveTo(filePath);
    // The dialog adds the extension itself, before it checks for a file to replace: "show" typed over an existing
    // show.lmvx is asked about, not silently overwritten.
    QFileDialog dialog(this, i18n::tr("Lưu dự án"), QString(), i18n::tr("Dự án Lumivane (*.lmvx)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("lmvx"));
    dialog.selectFile(QStringLiteral("show.lmvx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString path = dialog.selectedFiles().first();
    if (!path.endsWith(QLatin1String(".lmvx"), Qt::CaseInsensitive)) {
        // Another extension was typed: the project is saved under it with ".lmvx" added, never over a file the
        // dialog did not ask about.
        path += QLatin1String(".lmvx");
        // For example, "show.txt" becomes "show.txt.lmvx", a name the dialog never checked. If
        // that file exists, save() starts again, and since filePath is still empty it shows the
        // dialog once more.
        if (QFileInfo::exists(path))
            return save();
    }
    return saveTo(path);
}

// True means the caller may go on and replace or close the project. Choosing Save returns the
// result of save(), so a failed write or a cancelled file dialog stops the caller just as Cancel
// does.
bool MainWindow::maybeSave()
{
    if (!dirty)
        return true;
    const auto answer = QMessageBox::question(this, i18n::tr("Chưa lưu"), i18n::tr("Lưu thay đổi của dự án?"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save)
        return save();
    return answer == QMessageBox::Discard;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const bool ok = maybeSave();
    if (ok) {
        // The outputs are shut down only once closing is certain; a cancelled close leaves the LED
        // output and the matrix running. changeLanguage hides and deletes the old window instead
        // of closing it, so the switch does not come through here.
        ledButton->setChecked(false);
        stopMatrix();
        event->accept();
    } else {
        event->ignore();
    }
}
