// The library tab: the project's media files as thumbnails, imported, removed, and placed into the edited scene.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "media/thumbnails.h"
#include "model/layerplacement.h"
#include "model/limits.h"
#include "ui/canvas.h"
#include "ui/librarylist.h"
#include "ui/panelwidgets.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Only files: a folder named like a picture is not one.
bool recognised(const QString &path, LayerType *kind = nullptr)
{
    // The folder test is false for a path that does not exist, so this test does not drop a file
    // that has gone missing.
    return mediaKindForPath(path, kind) && !QFileInfo(path).isDir();
}

// Uses the same size and background as the blank box in refreshLibrary, so video, music and
// picture cells look alike in the grid.
QPixmap labelThumbnail(const QString &text)
{
    QPixmap pixmap(thumbnails::kSize);
    pixmap.fill(QColor::fromRgba(thumbnails::kBackground));
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(22);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return pixmap;
}

} // namespace

// Each list item carries its full path in Qt::UserRole, and the loader callback, the double-click
// and the remove button all find the media through it. Row numbers can't serve for that, because
// refreshLibrary skips entries it does not recognise.
QWidget *MainWindow::buildLibrary()
{
    QVBoxLayout *box = nullptr;
    QFrame *panel = makePanel(QString(), &box);
    thumbnailLoader = new ThumbnailLoader(this);
    // The row is searched by path and no item pointer is kept, because refreshLibrary may have
    // deleted and rebuilt the items between the request and this signal. A path that has left the
    // list simply matches nothing.
    connect(thumbnailLoader, &ThumbnailLoader::ready, this, [this](const QString &path) {
        const QImage image = thumbnailLoader->thumbnail(path);
        if (image.isNull())
            return;
        const QIcon icon(QPixmap::fromImage(image));
        for (int row = 0; row < libraryList->count(); ++row) {
            QListWidgetItem *item = libraryList->item(row);
            if (item->data(Qt::UserRole).toString() == path)
                item->setIcon(icon);
        }
    });

    libraryList = new LibraryList(panel);
    libraryList->setObjectName(QStringLiteral("libraryList"));
    libraryList->setAccessibleName(i18n::tr("Thư viện"));
    setupPanelGrid(libraryList);
    libraryList->setDragEnabled(true);
    // The list hands drags out but takes no drops, so rows can't be reordered or dropped back onto
    // it.
    libraryList->setDragDropMode(QAbstractItemView::DragOnly);
    libraryList->setToolTip(i18n::tr("Nhấp đúp hoặc kéo vào khung"));
    // A double-click has no drop point, so (-1, -1) is sent in its place and reaches
    // mediaLayerRect unchanged.
    connect(libraryList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { addMediaLayer(item->data(Qt::UserRole).toString(), QPointF(-1, -1)); });
    box->addWidget(libraryList, 1);

    QPushButton *choose = makeButton(i18n::tr("+ Chọn ảnh"), panel, [this] {
        const QStringList paths = QFileDialog::getOpenFileNames(
            this, i18n::tr("Chọn ảnh"), mediaFolder(), i18n::tr("Ảnh (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
        if (paths.isEmpty())
            return;
        // Remembered so that mediaFolder() opens the next dialog here.
        lastMediaFolder = QFileInfo(paths.first()).absolutePath();
        // The library is filled before any layer is placed, because the "only the first files"
        // messages tell the operator that all of them are in it already. One new picture therefore
        // reaches markDirty twice: once for the import and once for the layer.
        addToLibrary(paths);
        if (paths.size() == 1)
            addMediaLayers(paths, QPointF(-1, -1));
        else
            addMediaGrid(paths);
    });
    choose->setObjectName(QStringLiteral("primary"));
    box->addWidget(choose);
    box->addWidget(makeButton(i18n::tr("+ Nhập video / nhạc / ảnh"), panel, [this] {
        const QStringList paths = QFileDialog::getOpenFileNames(
            this, i18n::tr("Nhập media"), mediaFolder(),
            QStringLiteral("Media (*.mp4 *.mov *.mkv *.avi *.webm *.wmv *.m4v *.png *.jpg *.jpeg *.bmp *.gif "
                           "*.webp *.mp3 *.wav *.m4a *.aac *.flac *.ogg)"));
        // A cancelled dialog gives an empty list: the remembered folder stays as it was, and
        // addToLibrary returns without marking the project changed.
        if (!paths.isEmpty())
            lastMediaFolder = QFileInfo(paths.first()).absolutePath();
        addToLibrary(paths);
    }));
    box->addWidget(makeButton(i18n::tr("Bỏ khỏi thư viện"), panel, [this] { removeFromLibrary(); }));
    return panel;
}

// Rebuilds the list from project.media, which is the real library; the widget only mirrors it.
// Anything that changes project.media has to call this afterwards. Clearing deletes the old items,
// so pointers to them are dead and the current row is lost.
void MainWindow::refreshLibrary()
{
    // Repainting is held back while the rows are rebuilt. An early return added before updates are
    // switched on again would leave the list frozen.
    libraryList->setUpdatesEnabled(false);
    libraryList->clear();
    const QPixmap video = labelThumbnail(QStringLiteral("▶ VIDEO"));
    const QPixmap audio = labelThumbnail(i18n::tr("♪ NHẠC"));
    QPixmap blank(thumbnails::kSize);
    blank.fill(QColor::fromRgba(thumbnails::kBackground));
    for (const QString &path : std::as_const(project.media)) {
        LayerType kind;
        if (!recognised(path, &kind))
            continue;
        // Pictures arrive from the loader; until then, and for unreadable files, the plain box.
        QPixmap icon = kind == LayerType::Video ? video : kind == LayerType::Audio ? audio : blank;
        if (kind == LayerType::Image) {
            // A null image here means the picture is not ready. The blank box stays until the
            // loader's ready signal, whose handler in buildLibrary swaps the icon in place.
            const QImage known = thumbnailLoader->thumbnail(path);
            if (!known.isNull())
                icon = QPixmap::fromImage(known);
        }
        // Passing the list as parent appends the item and gives the list ownership, so clear()
        // frees it.
        auto *item = new QListWidgetItem(QIcon(icon), QFileInfo(path).fileName(), libraryList);
        item->setSizeHint(libraryList->gridSize()); // the whole cell: the name wraps onto its second line
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    }
    libraryList->setUpdatesEnabled(true);
}

// Duplicates are found by comparing the path strings exactly, so two spellings of one file count
// as two entries. Since each accepted path is appended at once, a path given twice in the same
// call is also added only once. When nothing new comes in, the project is not marked changed.
void MainWindow::addToLibrary(const QStringList &paths)
{
    bool added = false;
    for (const QString &path : paths) {
        if (!recognised(path) || project.media.contains(path))
            continue;
        project.media.append(path);
        added = true;
    }
    if (!added)
        return;
    refreshLibrary();
    markDirty(QStringLiteral("Nhập media"));
}

void MainWindow::removeFromLibrary()
{
    QListWidgetItem *item = libraryList->currentItem();
    if (!item)
        return;
    // Only the library entry goes; layers already placed from this file stay in their scenes. The
    // path has to be read before refreshLibrary, which deletes the item.
    project.media.removeAll(item->data(Qt::UserRole).toString());
    refreshLibrary();
    markDirty(QStringLiteral("Bỏ khỏi thư viện"));
}

void MainWindow::addMediaLayers(const QStringList &paths, const QPointF &pos)
{
    // Every file is in the library already; only the first ones become layers, so a drop of a whole folder's
    // worth does not stall the show decoding them all.
    const int placed = int(std::min<qsizetype>(paths.size(), limits::kDropLayersMax));
    // All files get the same position, so several dropped together lie over one another. Each call
    // also selects its new layer, which leaves the last one selected.
    for (int i = 0; i < placed; ++i)
        addMediaLayer(paths.at(i), pos);
    if (placed < paths.size())
        statusBar()->showMessage(
            i18n::trn("Chỉ %1 tệp đầu được đặt vào cảnh; tất cả đã có trong thư viện.", placed).arg(placed), 5000);
}

QString MainWindow::mediaFolder() const
{
    // The folder is tested again each time because it may have been removed or unplugged since.
    // The next choice is the project file's own folder, then the user's Pictures folder.
    if (!lastMediaFolder.isEmpty() && QFileInfo(lastMediaFolder).isDir())
        return lastMediaFolder;
    if (!filePath.isEmpty())
        return QFileInfo(filePath).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

// Places pictures side by side, one to a cell. The cells are computed for the capped number, not
// for all the paths, so files beyond the limit leave no empty places in the grid.
void MainWindow::addMediaGrid(const QStringList &paths)
{
    const int placed = int(std::min<qsizetype>(paths.size(), limits::kDropLayersMax));
    const QList<QRect> cells = gridCells(placed, QSize(project.width, project.height));
    // The position is only a filler: with a valid cell, addMediaLayer does not use it. Indexing
    // relies on gridCells returning at least as many cells as were asked for.
    for (int i = 0; i < placed; ++i)
        addMediaLayer(paths.at(i), QPointF(-1, -1), cells.at(i));
    if (placed < paths.size())
        statusBar()->showMessage(i18n::tr("Chỉ %1 tệp đầu được đặt vào cảnh; tất cả đã có trong thư viện.").arg(placed),
                                 5000);
    else
        statusBar()->showMessage(i18n::tr("%1 ảnh được xếp cạnh nhau trong cảnh.").arg(placed), 5000);
}

// The one place in this tab where a file becomes a layer; the single, multiple and grid paths all
// end here. An unsupported file is reported in the status bar, while having no edited scene ends
// the call silently. The library is not touched, so callers that want the file listed must add it
// themselves.
void MainWindow::addMediaLayer(const QString &path, const QPointF &pos, const QRect &cell)
{
    LayerType kind;
    if (!recognised(path, &kind)) {
        statusBar()->showMessage(i18n::tr("Định dạng chưa hỗ trợ: %1").arg(QFileInfo(path).fileName()), 5000);
        return;
    }
    if (currentScene < 0 || currentScene >= project.scenes.size())
        return;
    Layer layer;
    layer.id = newId();
    layer.type = kind;
    layer.path = path;
    layer.name = QFileInfo(path).fileName();
    QSize picture;
    // Only the header is read; a missing or unreadable file gets the whole frame and the editors' placeholder.
    if (kind == LayerType::Image && QFileInfo(path).isFile()) {
        QImageReader reader(path);
        // An unreadable header gives an invalid size. The rotation flag tested next is set for
        // both quarter turns, 90 and 270 degrees, so a picture stored as 4000×3000 with either one
        // is placed as 3000×4000.
        picture = reader.size();
        // The picture is shown turned as the file's orientation says; a turned one is placed turned too.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            picture.transpose();
    }
    // A default QRect is invalid and means "use the whole frame". With a cell, the rectangle is
    // worked out in the cell's own coordinates and then moved into place: for a 960×540 cell at
    // (960, 0) the centre passed is (480, 270), and a result at x = 120 ends up at x = 1080.
    if (cell.isValid())
        layer.rect = QRectF(mediaLayerRect(kind, picture, QPointF(cell.width() / 2.0, cell.height() / 2.0), cell.size())
                                .translated(cell.topLeft()));
    else
        layer.rect = QRectF(mediaLayerRect(kind, picture, pos, QSize(project.width, project.height)));
    // The layer has to be in the scene before its id is selected, because the refreshes that
    // follow work from the project and the selection.
    project.scenes[currentScene].layers.append(layer);
    canvas->setSelectedLayer(layer.id);
    refreshLayers();
    syncInspector();
    syncMedia();
    markDirty(QStringLiteral("Thêm vào cảnh"));
}
