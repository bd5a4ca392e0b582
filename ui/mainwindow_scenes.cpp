// The scenes strip along the bottom: one icon per scene, the live one marked, and the scene buttons.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "i18n/makertexts.h"
#include "media/mediapool.h"
#include "render/engine.h"
#include "render/palette.h"
#include "ui/canvas.h"
#include "ui/panelwidgets.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// Shows the project's scenes as a strip of thumbnails and carries out the operations on them. A
// row in the list is the index into project.scenes, and currentScene holds the selected one.
// Selecting a row opens that scene in the canvas and cues it, while a double click hands it to
// takeLive. Adding, renaming and deleting change the project first, then rebuild the strip with
// refreshScenes, and end with markDirty. The updating flag keeps the rebuild from being taken for
// a selection by the user.
QWidget *MainWindow::buildScenes()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(QString(), &box);
    scenesList = new QListWidget(panel);
    scenesList->setAccessibleName(i18n::tr("Danh sách cảnh"));
    setupThumbnailGrid(scenesList);
    scenesList->setFlow(QListView::LeftToRight);
    scenesList->setWrapping(false);
    scenesList->setFixedHeight(108);
    // Clearing and refilling the list also moves the current row; without the test, refreshScenes
    // would switch scenes halfway through its rebuild.
    connect(scenesList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (updating)
            return;
        selectScene(row);
        noteView();
    });
    // The press that starts a double click has already made the row current, so currentScene is
    // the scene under the pointer.
    connect(scenesList, &QListWidget::itemDoubleClicked, this, [this] { takeLive(currentScene, QString()); });
    box->addWidget(scenesList);

    auto *row = new QHBoxLayout;
    auto *head = new QLabel(i18n::tr("CẢNH  (F1 – F12 hoặc nhấp đúp để phát)"), panel);
    head->setObjectName(QStringLiteral("head"));
    row->addWidget(head);
    row->addSpacing(10);
    row->addWidget(makeButton(i18n::tr("+ Cảnh"), panel, [this] { addScene(false); }));
    row->addWidget(makeButton(i18n::tr("Nhân bản"), panel, [this] { addScene(true); }));
    row->addWidget(makeButton(i18n::tr("Đổi tên"), panel, [this] { renameScene(); }));
    row->addWidget(makeButton(i18n::tr("Xóa cảnh"), panel, [this] { deleteScene(); }));
    row->addStretch();
    QPushButton *support = makeButton(i18n::tr("❤  Ủng hộ Team KORVELLE"), panel, [this] { donate(); });
    support->setObjectName(QStringLiteral("donate"));
    row->addWidget(support);
    box->addLayout(row);
    return panel;
}

// Rebuilds the strip from project.scenes, reusing pictures where it can. currentScene must be
// right before the call, because its row is selected at the end.
void MainWindow::refreshScenes()
{
    const bool was = updating;
    updating = true;
    scenesList->clear();
    // The old pictures move into drawn and thumbs starts empty. Only scenes still in the project
    // are put back, so the entry of a deleted scene goes away with drawn.
    const QHash<QString, SceneThumb> drawn = std::exchange(thumbs, {});
    for (int i = 0; i < project.scenes.size(); ++i) {
        const Scene &scene = project.scenes.at(i);
        // Undo redraws only the scenes it changed.
        const auto before = drawn.constFind(scene.id);
        // Equal data pointers mean the two lists still share one buffer, so no layer has to be
        // compared. The thumb's own copy keeps that buffer alive: a write to the scene's list
        // detaches it to a new address, and the old address cannot be reused meanwhile. A new
        // output size also forces a redraw.
        if (thumbnailsReusable && before != drawn.constEnd() && before->frame == QSize(project.width, project.height) &&
            before->layers.size() == scene.layers.size() && before->layers.constData() == scene.layers.constData())
            thumbs.insert(scene.id, *before);
        else
            thumbs.insert(scene.id, {scene.layers, QSize(project.width, project.height), sceneThumbnail(scene)});
        // Index 0 is labelled F1 and index 11 F12; from index 12 on there is no key and the name
        // stands alone.
        QString label = i < 12 ? QStringLiteral("F%1 %2").arg(i + 1).arg(scene.name) : scene.name;
        const bool live = engine->isProgram(scene.id);
        if (live)
            label = QStringLiteral("● ") + label;
        auto *item = new QListWidgetItem(QIcon(thumbs.value(scene.id).picture), label, scenesList);
        item->setToolTip(scene.name);
        if (live)
            item->setForeground(QColor(palette::kLive));
    }
    // clear() lost the current row. It is set again while updating is still up, so selectScene
    // does not run from here; callers that changed the scene update the canvas and panels
    // themselves.
    scenesList->setCurrentRow(currentScene);
    updating = was;
}

// Makes row the edited scene and brings the canvas, layers, inspector and media in line with it. A
// row out of range, such as the -1 of an empty list, changes nothing, nor does a call while
// updating is set.
void MainWindow::selectScene(int row)
{
    if (updating || row < 0 || row >= project.scenes.size())
        return;
    currentScene = row;
    // The selected layer belongs to the scene being left, so it is dropped before the canvas gets
    // the new one.
    canvas->setSelectedLayer(QString());
    canvas->setProject(&project, currentScene);
    refreshLayers();
    syncInspector();
    syncMedia();
    readySelected();
}

void MainWindow::readySelected()
{
    if (currentScene < 0 || currentScene >= project.scenes.size())
        return;
    // Paid now, a step after each frame while the clock has time to spare, rather than in the first frames on the
    // wall when it is taken.
    const QString id = project.scenes.at(currentScene).id;
    // The scene on program is already being shown, so only another one is cued.
    if (!engine->isProgram(id))
        engine->cue(id, outputScale(), project.transition);
}

// Appends a copy of the current scene or a new one and selects it. Going to the end leaves the
// F-keys of the existing scenes as they were.
void MainWindow::addScene(bool duplicate)
{
    Scene scene;
    if (duplicate && currentScene < project.scenes.size()) {
        scene = duplicateScene(project.scenes.at(currentScene));
        scene.name = i18n::tr("%1 (bản sao)").arg(project.scenes.at(currentScene).name);
    } else {
        scene.id = newId();
        QStringList names;
        for (const Scene &other : std::as_const(project.scenes))
            names.append(other.name);
        scene.name = uniqueName(i18n::tr("Cảnh %1"), names);
    }
    project.scenes.append(scene);
    // currentScene moves before the refreshes, since refreshScenes selects that row. As updating
    // holds back the list's signal, the steps of selectScene are repeated here.
    currentScene = project.scenes.size() - 1;
    refreshScenes();
    canvas->setSelectedLayer(QString());
    canvas->setProject(&project, currentScene);
    refreshLayers();
    syncInspector();
    syncMedia();
    markDirty(duplicate ? QStringLiteral("Nhân bản") : QStringLiteral("+ Cảnh"));
}

// Asks for a name, offering the present one. Cancelling or entering only spaces leaves the scene
// as it is. The name is not compared with the others, as pictures and live state go by id.
void MainWindow::renameScene()
{
    if (currentScene < 0 || currentScene >= project.scenes.size())
        return;
    bool ok = false;
    const QString answer = QInputDialog::getText(this, i18n::tr("Đổi tên cảnh"), i18n::tr("Tên:"), QLineEdit::Normal,
                                                 project.scenes.at(currentScene).name, &ok)
                               .trimmed();
    if (!ok || answer.isEmpty())
        return;
    project.scenes[currentScene].name = answer;
    refreshScenes();
    markDirty(QStringLiteral("Đổi tên cảnh"));
}

// Removes the current scene after a confirmation whose default button is No. The last remaining
// scene cannot be deleted, so the project keeps at least one.
void MainWindow::deleteScene()
{
    if (project.scenes.size() <= 1 || currentScene < 0 || currentScene >= project.scenes.size())
        return;
    // This reference is good only until removeAt below, so the question is put together before
    // that.
    const Scene &scene = project.scenes.at(currentScene);
    // What is on air stays there until the next take (the engine holds it); the operator is told so, and that
    // the scenes after it move to other F-keys.
    const bool onAir = engine->isProgram(scene.id) || scene.id == engine->previousId();
    QString question = onAir ? i18n::tr("\"%1\" đang phát trên màn LED. Xóa cảnh này khỏi dự án?\n"
                                        "Hình vẫn giữ trên màn cho đến lần phát cảnh tiếp theo.")
                                   .arg(scene.name)
                             : i18n::tr("Xóa \"%1\"?").arg(scene.name);
    // Keys shift only if the scene had one and others follow it. With 13 scenes, deleting index 11
    // moves index 12 onto F12 and the note is added; deleting index 12 moves nothing.
    if (currentScene < 12 && currentScene + 1 < project.scenes.size())
        question += QLatin1Char('\n') + i18n::tr("Các cảnh sau nó lùi lên một phím F.");
    const auto answer = QMessageBox::question(this, i18n::tr("Xóa cảnh"), question, QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    project.scenes.removeAt(currentScene);
    // Deleting index 3 of 4 leaves 3 scenes, and min(3, 2) selects index 2. Deleting index 1 keeps
    // 1, which is now the scene that followed.
    currentScene = qMin(currentScene, int(project.scenes.size()) - 1);
    refreshScenes();
    // refreshScenes has set the row silently, so the canvas and panels, which still show the
    // deleted scene, are switched here.
    selectScene(currentScene);
    markDirty(QStringLiteral("Xóa cảnh"));
}

// Shows the appeal, a picture and the account details in a modal dialog. It lives on the stack,
// and its child widgets go with it on return.
void MainWindow::donate()
{
    QDialog dialog(this);
    dialog.setWindowTitle(i18n::tr("Ủng hộ Team KORVELLE"));
    auto *box = new QVBoxLayout(&dialog);
    auto *heading = new QLabel(i18n::tr("❤  ỦNG HỘ TEAM KORVELLE"), &dialog);
    heading->setObjectName(QStringLiteral("head"));
    box->addWidget(heading);
    auto *picture = new QLabel(&dialog);
    picture->setPixmap(
        QPixmap(QStringLiteral(":/donate_qr.png")).scaled(260, 260, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    box->addWidget(picture);
    auto *appeal = new QLabel(i18n::tr(i18n::kSupportAppeal), &dialog);
    appeal->setAlignment(Qt::AlignCenter);
    box->addWidget(appeal);
    const QString account = QString::fromUtf8(i18n::kSupportAccount);
    auto *details =
        new QLabel(i18n::tr("%1  •  STK <b>%2</b>").arg(QString::fromUtf8(i18n::kSupportBank), account), &dialog);
    details->setAlignment(Qt::AlignCenter);
    box->addWidget(details);
    auto *row = new QHBoxLayout;
    QPushButton *copy = makeButton(i18n::tr("Sao chép số tài khoản"), &dialog);
    connect(copy, &QPushButton::clicked, &dialog, [copy, account] {
        // The number is displayed as written but copied without its spaces, so 12 34 56 would
        // reach the clipboard as 123456.
        QGuiApplication::clipboard()->setText(QString(account).remove(QLatin1Char(' ')));
        copy->setText(i18n::tr("✓ Đã sao chép"));
    });
    row->addWidget(copy);
    row->addWidget(makeButton(i18n::tr("Đóng"), &dialog, [&dialog] { dialog.accept(); }));
    box->addLayout(row);
    dialog.exec();
}
