// The library and effects tabs and the layer inspector, driven as an operator would.
#include "app/startup.h"
#include "i18n/i18n.h"
#include "media/mediapool.h"
#include "media/thumbnails.h"
#include "model/limits.h"
#include "model/projectfile.h"
#include "render/effects.h"
#include "render/engine.h"
#include "tests/support/files.h"
#include "tests/support/modal.h"
#include "tests/support/pixels.h"
#include "ui/canvas.h"
#include "ui/librarylist.h"
#include "ui/mainwindow.h"

#include <QAudioOutput>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A valid 16-bit mono WAV of silence: enough for a player to exist and take a volume.
QByteArray silentWav(int samples)
{
    // The stream writes straight into data, so the header is already in place when the samples are
    // appended at the end. RIFF sizes leave out the 8 bytes of tag and size themselves: the
    // 44-byte header counts as 36, so 800 samples give 1600 data bytes and a RIFF size of 1636.
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = quint32(samples) * 2;
    // Raw writes, because operator<< on a char pointer would put a length in front of the tag and
    // break the header.
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    // In order: format chunk size, PCM, one channel, 8000 samples a second, 16000 bytes a second,
    // 2 bytes a sample, 16 bits. Byte rate and block size follow from the others and must change
    // with them. At this rate 8000 samples last one second.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    data.append(QByteArray(int(bytes), '\0'));
    return data;
}

// Builds a layer with an id of its own that covers a full 1920 × 1080 frame. The name doubles as
// the text, so a text layer has something to show; tests that need another rectangle, path or
// effect set it afterwards, before the project is loaded.
Layer makeLayer(LayerType type, const QString &name)
{
    Layer l;
    l.id = newId();
    l.type = type;
    l.name = name;
    l.text = name;
    l.rect = QRectF(0, 0, 1920, 1080);
    return l;
}

} // namespace

// QtTest runs each private slot as a test, once per row where a matching _data slot exists. Every
// run gets a new window from init(), while the temporary folder lives as long as the class, so a
// file written by one test is still there for the next. Most tests load a project, act through the
// widgets, then compare the window's own model with what is expected.
class TestEditorPanels : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Created in init() and destroyed in cleanup(), so no selection, library entry or modified
    // flag passes from one test or data row to another.
    std::unique_ptr<MainWindow> window;

    const Project &project() const { return window->currentProject(); }
    // Layers of the scene being edited, bottom first: last() is the topmost. The list widget shows
    // the reverse, so with three layers row 0 is index 2 here. The result refers to the window's
    // live data, so read it again after an action rather than keep it.
    const QList<Layer> &layers() const { return project().scenes.at(window->currentSceneIndex()).layers; }
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QString(name)); }
    // Finds a button by its translated caption and passes over those hidden inside the window,
    // such as the ones on a side tab that is not in front. Callers click the result directly, so
    // the right tab has to be current first.
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *b : window->findChildren<QPushButton *>()) {
            if (b->text() == text && b->isVisibleTo(window.get()))
                return b;
        }
        return nullptr;
    }
    void load(const Project &p)
    {
        // The empty path stands for a project that has no file yet. Loading has to leave the
        // modified flag down, since later checks of isDirty() count on starting from false. A
        // failed QVERIFY in a helper leaves only the helper; the test that called it goes on.
        window->loadProject(p, QString());
        QVERIFY(!window->isDirty());
    }
    // Writes a one-colour picture into the shared folder and returns its path. A second call with
    // the same name replaces the file, so tests that reuse a name must write it again with the
    // size they need.
    QString image(const QString &name, const QSize &size, QColor color = Qt::red)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(color);
        return support::saveImage(dir.filePath(name), picture);
    }
    // Row texts from the top of the list down, which is the topmost layer first.
    QStringList listedNames() const
    {
        QStringList names;
        for (int row = 0; row < window->layerList()->count(); ++row)
            names << window->layerList()->item(row)->text();
        return names;
    }
    void selectRow(const QString &name)
    {
        // Exactly one match is required: with two layers of the same name the test could act on
        // the wrong one, and with none first() would have nothing to return.
        const QList<QListWidgetItem *> found = window->layerList()->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        window->layerList()->setCurrentItem(found.first());
    }

private slots:
    void initTestCase()
    {
        // Done once before any window exists. Data functions run after this slot too, so the
        // translated texts they put in their rows come from the configured application.
        configureApplication(*qApp);
        QVERIFY(dir.isValid());
    }
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        // Visibility, focus and mouse checks depend on a window that is really on screen, so no
        // test starts before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Runs after a failed test as well, so the next one never meets a leftover window.
    void cleanup() { window.reset(); }

    // Where files land: pictures fitted and centred on the drop point or the frame, videos on the whole frame,
    // audio as a strip, all widened to whole pixels; the new layer is on top and selected.
    void mediaPlacement_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRectF>("expected");
        // A picture larger than the frame is scaled by the smaller ratio: 4000 × 3000 gets 0.36,
        // giving 1440 × 1080, and centred on (100, 100) it starts at 100 - 720 = -620 and 100 -
        // 540 = -440. A smaller one keeps its size. The position (-1, -1) means none was given, so
        // the frame's centre is used.
        const QSize hd(1920, 1080);
        QTest::newRow("large picture dropped") << "big.png" << QSize(4000, 3000) << QPointF(100, 100) << hd
                                               << QRectF(-620, -440, 1440, 1080);
        QTest::newRow("small picture, no position") << "small.png" << QSize(200, 100) << QPointF(-1, -1) << hd
                                                    << QRectF(860, 490, 200, 100);
        // Half of 201 is 100.5, so the exact rectangle runs from -0.5 to 200.5 across and 49.5 to
        // 150.5 down. Moving each edge outward gives -1 to 201 and 49 to 151, hence 202 × 102.
        QTest::newRow("odd picture snapped outward") << "odd.png" << QSize(201, 101) << QPointF(100, 100) << hd
                                                     << QRectF(-1, 49, 202, 102);
        // The audio strip keeps 40 pixels from the left and bottom edges: 1080 - 100 - 40 = 940.
        // It is 640 wide unless the frame is too narrow, as in the next row, where 600 - 2 × 40
        // leaves 520.
        QTest::newRow("audio") << "song.mp3" << QSize() << QPointF(500, 500) << hd << QRectF(40, 940, 640, 100);
        QTest::newRow("audio, small frame") << "song.wav" << QSize() << QPointF(-1, -1) << QSize(600, 400)
                                            << QRectF(40, 260, 520, 100);
        QTest::newRow("video ignores position") << "clip.mp4" << QSize() << QPointF(300, 300) << hd
                                                << QRectF(0, 0, 1920, 1080);
        QTest::newRow("picture that vanished") << "gone.png" << QSize() << QPointF(100, 100) << hd
                                               << QRectF(0, 0, 1920, 1080);
        // The size (-2, -2) is a marker for the test body, not a picture size. Like the default
        // QSize() it is invalid, so no picture is written, but the body can tell the two apart.
        QTest::newRow("truncated picture") << "cut.png" << QSize(-2, -2) << QPointF(100, 100) << hd
                                           << QRectF(0, 0, 1920, 1080);
    }
    void mediaPlacement()
    {
        QFETCH(QString, file);
        QFETCH(QSize, picture);
        QFETCH(QPointF, pos);
        QFETCH(QSize, frame);
        QFETCH(QRectF, expected);
        Project p = Project::createNew();
        p.width = frame.width();
        p.height = frame.height();
        // A layer already in the scene shows that the new one goes on top of it and not beneath.
        p.scenes[0].layers = {makeLayer(LayerType::Text, "under")};
        load(p);
        QString path = dir.filePath(file);
        if (picture.isValid()) {
            path = image(file, picture);
        } else if (picture == QSize(-2, -2)) {
            // Forty bytes hold the PNG signature and the header chunk, which together take 33, but
            // no complete image. The row expects the whole frame and not the 300 × 300 written in
            // that header, so what cannot be decoded is placed like a missing file.
            const QByteArray whole = support::readFile(image("whole.png", QSize(300, 300)));
            QVERIFY(support::writeFile(path, whole.left(40)));
        }
        window->addMediaLayer(path, pos);
        QCOMPARE(layers().size(), 2);
        const Layer &added = layers().last();
        QCOMPARE(added.rect, expected);
        QCOMPARE(added.path, path);
        QCOMPARE(added.name, file);
        // Canvas, list and inspector each show the selection in their own way, so all three are
        // checked against the one new layer.
        QCOMPARE(window->editCanvas()->selectedLayer(), added.id);
        QCOMPARE(window->layerList()->currentItem()->text(), file);
        QCOMPARE(child<QSpinBox>("layerXSpin")->value(), int(expected.x()));
        QCOMPARE(child<QSpinBox>("layerWSpin")->value(), int(expected.width()));
        QVERIFY(window->isDirty());
    }

    // Several pictures chosen at once go side by side in a grid, none hiding another; the dialog opens in the
    // project's folder, then in the folder chosen from last.
    void choosingSeveralPictures()
    {
        QTemporaryDir pictures;
        QStringList paths;
        for (const char *name : {"a.png", "b.png", "c.png"}) {
            QImage picture(4000, 1000, QImage::Format_RGB32); // wider than a cell: fitted into it
            picture.fill(Qt::red);
            paths << support::saveImage(pictures.filePath(name), picture);
        }
        Project p = Project::createNew();
        load(p);
        // Saving gives the project a folder, which is where the first dialog is expected to open.
        QVERIFY(window->saveTo(dir.filePath("show.lmvx")));
        QStringList opened;
        // The handler must be in place before the click, because the click does not return until
        // the modal dialog closes. It notes the folder the dialog opened in, then picks the files
        // by name.
        auto choose = [&](const QStringList &files) {
            support::onNextModal([&opened, files](QWidget *w) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                QVERIFY(dialog);
                opened << QDir(dialog->directory()).absolutePath();
                // The folder is set first because only bare file names are typed below. Quoted
                // names separated by spaces are how the dialog's name field takes several files at
                // once.
                dialog->setDirectory(QFileInfo(files.first()).absolutePath());
                QStringList quoted;
                for (const QString &f : files)
                    quoted << '"' + QFileInfo(f).fileName() + '"';
                dialog->findChild<QLineEdit *>("fileNameEdit")->setText(quoted.join(' '));
                // accept() is protected in QFileDialog but public in QDialog. The call is virtual,
                // so the file dialog's own version still runs and reads the typed names.
                static_cast<QDialog *>(dialog)->accept();
            });
            button(i18n::tr("+ Chọn ảnh"))->click();
        };
        choose(paths);
        // value() gives an empty string if the handler never ran, so the comparison fails instead
        // of reading past the end.
        QCOMPARE(opened.value(0), QDir(dir.path()).absolutePath());
        QCOMPARE(layers().size(), 3);
        // Two columns of 960 × 540 cells; each 4:1 picture fitted and centred in its own cell.
        const QList<QRectF> expected = {QRectF(0, 150, 960, 240), QRectF(960, 150, 960, 240),
                                        QRectF(0, 690, 960, 240)};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(layers().at(i).rect, expected.at(i));
        // With a single picture the cell is the whole frame: 4000 × 1000 scales by 0.48 to 1920 ×
        // 480, and (1080 - 480) / 2 puts it at 300.
        choose({paths.first()});
        QCOMPARE(opened.value(1), QDir(pictures.path()).absolutePath());
        QCOMPARE(layers().last().rect, QRectF(0, 300, 1920, 480)); // alone: fitted to the frame as before
    }

    // The library keeps one entry per exact path, skips what it cannot play without a word, and shows each
    // file by name with its full path as tooltip and data.
    void libraryEntries()
    {
        load(Project::createNew());
        // None of the clips or the long-named picture exists on disk, yet they are expected in the
        // library. Paths that differ only in case stay two entries.
        const QString upper = dir.filePath("CLIP.MP4"), lower = dir.filePath("clip.mp4");
        const QString folder = dir.filePath("looks-like.png");
        QVERIFY(QDir().mkpath(folder));
        const QString longName = dir.filePath(QString(200, QChar(u'ả')) + ".png");
        // Six paths go in and three stay: the repeated clip, the text file and the folder with a
        // picture's suffix are dropped, and the rest keep the order they were given in.
        window->addToLibrary({upper, lower, upper, dir.filePath("notes.txt"), folder, longName});
        QCOMPARE(project().media, QStringList({upper, lower, longName}));
        QVERIFY(window->isDirty());
        LibraryList *list = window->library();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QString("CLIP.MP4"));
        QCOMPARE(list->item(2)->text(), QFileInfo(longName).fileName());
        QCOMPARE(list->item(1)->toolTip(), lower);
        QCOMPARE(list->item(1)->data(Qt::UserRole).toString(), lower);

        // Nothing new: no change, not even the modified flag.
        load(project());
        // The reload above lowered the modified flag but kept the media, so the clip here is a
        // repeat and the text file is unsupported. Adding them must not raise the flag again.
        window->addToLibrary({upper, dir.filePath("notes.txt")});
        QVERIFY(!window->isDirty());

        // Removing an entry leaves the layer that uses it working.
        const QString red = image("red.png", QSize(64, 32));
        window->addToLibrary({red});
        window->addMediaLayer(red, QPointF(-1, -1));
        const QString layerId = layers().last().id;
        // The picture was added last, so it is the fourth and last row; removing it brings the
        // count back to three.
        list->setCurrentRow(list->count() - 1);
        button(i18n::tr("Bỏ khỏi thư viện"))->click();
        QVERIFY(!project().media.contains(red));
        QCOMPARE(list->count(), 3);
        QCOMPARE(layers().last().id, layerId);
        // Reading a pixel through the media pool shows that the layer still finds its picture by
        // its own path, without the library entry.
        QCOMPARE(window->mediaPool()->image(layers().last()).pixelColor(5, 5), QColor(Qt::red));
    }

    void unsupportedFilesAreReported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("document") << "notes.pdf";
        QTest::newRow("folder named like a picture") << "folder.jpg";
        QTest::newRow("no suffix") << "README";
    }
    void unsupportedFilesAreReported()
    {
        QFETCH(QString, file);
        load(Project::createNew());
        const QString path = dir.filePath(file);
        if (file.startsWith("folder"))
            QVERIFY(QDir().mkpath(path));
        // The message carries only the file name, not the folder, and a refusal leaves both the
        // scene and the modified flag as they were.
        window->addMediaLayer(path, QPointF(10, 10));
        QVERIFY(layers().isEmpty());
        QVERIFY(!window->isDirty());
        QCOMPARE(window->statusBar()->currentMessage(), i18n::tr("Định dạng chưa hỗ trợ: %1").arg(file));
    }

    // A drop lands every file in the library; a huge drop places only the first files, and says so.
    void droppedFiles()
    {
        load(Project::createNew());
        const QString red = image("drop.png", QSize(100, 50));
        // The events only borrow this object, so the test keeps it until both have been delivered
        // and deletes it itself.
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(red)});
        Canvas *canvas = window->editCanvas();
        // Rounding to a whole widget pixel moves the point slightly away from (400, 300). The
        // expected rectangle is therefore worked out from the rounded point mapped back to the
        // frame, with half of 100 × 50 taken off and the edges widened to whole pixels.
        const QPoint at = canvas->toWidget(QPointF(400, 300)).toPoint();
        // A drop is preceded by an enter event, as in a real drag, so the canvas gets to judge the
        // files before they land.
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &drop);
        QCOMPARE(project().media, QStringList({red}));
        QCOMPARE(layers().size(), 1);
        const QPointF point = canvas->toFrame(QPointF(at));
        QCOMPARE(layers().first().rect, QRectF(QRectF(point.x() - 50, point.y() - 25, 100, 50).toAlignedRect()));
        delete mime;

        QStringList many;
        for (int i = 0; i < 1000; ++i)
            many << dir.filePath(QStringLiteral("many/%1.png").arg(i));
        // The signal is emitted directly, with no drag behind it. The files do not exist, but each
        // still gets a library entry: 1000 plus the one dropped before makes 1001, while the
        // layers stop at the limit on top of the first.
        emit canvas->filesDropped(many, QPointF(50, 50));
        QCOMPARE(project().media.size(), 1001);
        QCOMPARE(layers().size(), 1 + limits::kDropLayersMax);
        QCOMPARE(window->statusBar()->currentMessage(),
                 i18n::tr("Chỉ %1 tệp đầu được đặt vào cảnh; tất cả đã có trong thư viện.").arg(limits::kDropLayersMax));
    }

    // The library's drag carries local-file URLs in item order, which the canvas takes as a drop.
    void libraryDragCarriesFiles()
    {
        Project p = Project::createNew();
        // The space and the accented letter check that names survive the conversion to URLs.
        const QString a = image("a.png", QSize(10, 10)), b = image("b é.png", QSize(10, 10));
        p.media = {a, b};
        load(p);
        LibraryList *list = window->library();
        const QModelIndexList both = {list->model()->index(0, 0), list->model()->index(1, 0)};
        // mimeData() hands over a new object that the caller owns.
        std::unique_ptr<QMimeData> mime(list->model()->mimeData(both));
        QCOMPARE(mime->urls(), QList<QUrl>({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));

        // Double-click: the layer lands centred on the frame.
        const QRect cell = list->visualItemRect(list->item(1));
        // The single click comes first, as it does with a real mouse. Exactly one layer afterwards
        // shows that only the double-click places the file. A 10 × 10 picture centred in the frame
        // starts at (1920 - 10) / 2 = 955 and (1080 - 10) / 2 = 535.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(layers().size(), 1);
        QCOMPARE(layers().first().path, b);
        QCOMPARE(layers().first().rect, QRectF(955, 535, 10, 10));
    }

    // Thumbnails: decoded at thumbnail size and centred, plain for files that cannot be read, kept until the
    // file changes.
    void thumbnails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wide picture") << "wide";
        QTest::newRow("zero bytes") << "empty";
        QTest::newRow("not a picture") << "mislabelled";
        QTest::newRow("missing") << "missing";
    }
    void thumbnails()
    {
        QFETCH(QString, kind);
        const QString path = dir.filePath(kind + ".jpg");
        // The folder is shared, so any earlier file of this name is removed first; the "missing"
        // row relies on nothing being there.
        QFile::remove(path);
        if (kind == "wide")
            image(kind + ".jpg", QSize(1600, 800), QColor(0, 0, 255));
        else if (kind == "empty")
            QVERIFY(support::writeFile(path, QByteArray()));
        else if (kind == "mislabelled")
            QVERIFY(support::writeFile(path, "just some words, no picture"));
        ThumbnailLoader loader;
        // The first request returns a null image and queues the decoding, finish() waits for it,
        // and the next request gets the result. Asking again without finish() could still give
        // null.
        QVERIFY(loader.thumbnail(path).isNull());
        loader.finish();
        const QImage thumb = loader.thumbnail(path);
        QCOMPARE(thumb.size(), thumbnails::kSize);
        const QColor background = QColor::fromRgba(thumbnails::kBackground);
        // 1600 × 800 fits as 112 × 56, three rows of background above and four below.
        const QColor middle = kind == "wide" ? QColor(0, 0, 255) : background;
        // Row 3 is the first row of the picture and rows 1 and 61 lie in the bands above and below
        // it. JPEG shifts colours a little, so the picture is allowed a difference of 8, while the
        // background must match exactly. Unreadable files give the background at every point.
        COMPARE_PIXEL(thumb, 56, 31, middle, 8);
        COMPARE_PIXEL(thumb, 0, 3, middle, 8);
        COMPARE_PIXEL(thumb, 56, 1, background, 0);
        COMPARE_PIXEL(thumb, 56, 61, background, 0);
        // Files that could not be read must leave the queue too.
        QCOMPARE(loader.pending(), 0);

        // A changed file is decoded again.
        image(kind + ".jpg", QSize(40, 63), QColor(0, 255, 0));
        // The picture may be rewritten within the same clock tick as the first one, so its
        // modification time is pushed a minute ahead to make the change certain to show. Qt can
        // set a file time only on an open file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        file.close();
        QVERIFY(loader.thumbnail(path).isNull());
        loader.finish();
        // At 40 × 63 the picture already has the full height, so it stays 40 wide and covers
        // columns 36 to 75: column 56 is green and column 10 is background. In the "missing" row
        // this is the first time the file exists.
        COMPARE_PIXEL(loader.thumbnail(path), 56, 31, QColor(0, 255, 0), 8);
        COMPARE_PIXEL(loader.thumbnail(path), 10, 31, background, 0);
    }

    void libraryShowsThumbnails()
    {
        Project p = Project::createNew();
        // The picture has exactly the thumbnail's size and is stored without loss, so no colour
        // difference is allowed. The video does not exist and keeps the plain background.
        p.media = {image("green.png", QSize(112, 63), QColor(0, 255, 0)), dir.filePath("clip.mp4")};
        load(p);
        window->thumbnails()->finish();
        const QImage shown = window->library()->item(0)->icon().pixmap(thumbnails::kSize).toImage();
        COMPARE_PIXEL(shown, 56, 31, QColor(0, 255, 0), 0);
        const QImage video = window->library()->item(1)->icon().pixmap(thumbnails::kSize).toImage();
        COMPARE_PIXEL(video, 2, 2, QColor::fromRgba(thumbnails::kBackground), 0);
    }

    // Effects go under the run of text layers at the top, named and coloured from the catalogue.
    void effectInsertion_data()
    {
        QTest::addColumn<QList<int>>("stack");
        QTest::addColumn<int>("index");
        const int image = int(LayerType::Image), text = int(LayerType::Text);
        QTest::newRow("image, text, text") << QList<int>{image, text, text} << 1;
        QTest::newRow("empty scene") << QList<int>{} << 0;
        QTest::newRow("only texts") << QList<int>{text, text} << 0;
        // Only an unbroken run of texts at the very top counts. Here the top layer is an image, so
        // the effect goes above it at index 2 and the text at the bottom plays no part.
        QTest::newRow("text under an image") << QList<int>{text, image} << 2;
    }
    void effectInsertion()
    {
        QFETCH(QList<int>, stack);
        QFETCH(int, index);
        Project p = Project::createNew();
        for (int type : stack)
            p.scenes[0].layers.append(makeLayer(LayerType(type), "x"));
        load(p);
        // The effects tab has to be in front, or button() would pass over its add button as
        // hidden.
        window->sideTabs()->setCurrentIndex(1);
        QListWidget *grid = window->effectsGrid();
        QCOMPARE(grid->count(), effects::table().size());
        // Grid rows follow the order of the effects table, so row 3 must give entry 3 of it.
        grid->setCurrentRow(3);
        button(i18n::tr("+ Thêm vào cảnh"))->click();
        QCOMPARE(layers().size(), stack.size() + 1);
        const Layer &added = layers().at(index);
        const effects::EffectInfo &entry = effects::table().at(3);
        QCOMPARE(added.type, LayerType::Effect);
        QCOMPARE(added.effect, QString(entry.id));
        QCOMPARE(added.name, i18n::translate(QString::fromUtf8(entry.label)));
        QCOMPARE(added.color, QColor::fromString(QLatin1String(entry.color)));
        QCOMPARE(added.color2, QColor::fromString(QLatin1String(entry.color2)));
        QCOMPARE(added.rect, QRectF(0, 0, 1920, 1080));
        QCOMPARE(window->editCanvas()->selectedLayer(), added.id);
        // An identifier that is not in the table adds nothing.
        window->addEffectLayer("no-such-effect");
        QCOMPARE(layers().size(), stack.size() + 1);
    }

    // Order top first, moves, visibility reaching the edited view and the program.
    void layerListOrderAndVisibility()
    {
        Project p = Project::createNew();
        Layer a = makeLayer(LayerType::Image, "A"), b = makeLayer(LayerType::Image, "B"), c = makeLayer(LayerType::Image, "C");
        // Only C has a picture. Its 8 × 8 pixels are stretched over the full-frame rectangle from
        // makeLayer(), so any sampled point shows whether C is visible.
        c.path = image("blue.png", QSize(8, 8), QColor(0, 0, 255));
        p.scenes[0].layers = {a, b, c};
        load(p);
        QCOMPARE(listedNames(), QStringList({"C", "B", "A"}));
        selectRow("B");
        QCOMPARE(window->editCanvas()->selectedLayer(), b.id);
        button(QStringLiteral("▲"))->click();
        QCOMPARE(listedNames(), QStringList({"B", "C", "A"}));
        QCOMPARE(window->layerList()->currentItem()->text(), QString("B"));
        QVERIFY(window->isDirty());
        // Reloading the current order lowers the modified flag. B is already on top, so the next
        // move up has nowhere to go and must not count as a change.
        window->loadProject(project(), QString());
        selectRow("B");
        button(QStringLiteral("▲"))->click();
        QCOMPARE(listedNames(), QStringList({"B", "C", "A"}));
        QVERIFY(!window->isDirty());
        button(QStringLiteral("▼"))->click();
        button(QStringLiteral("▼"))->click();
        QCOMPARE(listedNames(), QStringList({"C", "A", "B"}));

        // The blue picture covers the frame; unticking it shows black in the program at once.
        Engine *engine = window->liveEngine();
        // The scene is put on air with a cut, so the very next frame shows it in full and the
        // colours can be compared exactly.
        window->takeLive(0, "cut");
        COMPARE_PIXEL(engine->renderFrame(0.25), 100, 100, QColor(0, 0, 255), 0);
        // Row 0 is C, the topmost layer, which is index 2 in the model. The same frame call before
        // and after leaves the tick as the only difference.
        window->layerList()->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(!layers().at(2).visible);
        COMPARE_PIXEL(engine->renderFrame(0.25), 100, 100, QColor(Qt::black), 0);
        window->layerList()->item(0)->setCheckState(Qt::Checked);
        COMPARE_PIXEL(engine->renderFrame(0.25), 100, 100, QColor(0, 0, 255), 0);

        // Deleting the selected layer hides the editors.
        selectRow("A");
        button(i18n::tr("Xóa"))->click();
        QCOMPARE(listedNames(), QStringList({"C", "B"}));
        QVERIFY(!child<QScrollArea>("propertiesScroll")->isVisible());
    }

    // A layer without a name (a hand-written file) is listed as a new layer of its kind would be named.
    void namelessLayersListed_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("listed");
        QTest::newRow("picture") << int(LayerType::Image) << "/shows/logo.png" << "logo.png";
        QTest::newRow("video") << int(LayerType::Video) << "/shows/clip.mp4" << "clip.mp4";
        // Only the first line of a text serves as its name; an effect that is not in the catalogue
        // falls back to its stored identifier.
        QTest::newRow("text") << int(LayerType::Text) << "Xin chào\nthứ hai" << "Xin chào";
        QTest::newRow("effect") << int(LayerType::Effect) << "plasma" << i18n::tr("Plasma");
        QTest::newRow("unknown effect") << int(LayerType::Effect) << "nosuch" << "nosuch";
    }
    void namelessLayersListed()
    {
        QFETCH(int, type);
        QFETCH(QString, field);
        QFETCH(QString, listed);
        // With an empty name the text is empty as well, so the one field filled in below is all
        // the list has to build a name from.
        Layer layer = makeLayer(LayerType(type), QString());
        if (layer.type == LayerType::Text)
            layer.text = field;
        else if (layer.type == LayerType::Effect)
            layer.effect = field;
        else
            layer.path = field;
        Project p = Project::createNew();
        p.scenes[0].layers = {layer};
        load(p);
        QCOMPARE(listedNames(), QStringList{listed});
    }

    // Which editors show for which layer, and that filling them writes nothing back.
    void sectionsByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("shown"); // t text, e effect, s speed, m media
        QTest::newRow("image") << int(LayerType::Image) << "";
        QTest::newRow("video") << int(LayerType::Video) << "m";
        QTest::newRow("audio") << int(LayerType::Audio) << "m";
        QTest::newRow("text") << int(LayerType::Text) << "ts";
        QTest::newRow("effect") << int(LayerType::Effect) << "es";
    }
    void sectionsByType()
    {
        QFETCH(int, type);
        QFETCH(QString, shown);
        Project p = Project::createNew();
        Layer l = makeLayer(LayerType(type), "L");
        // Every value is chosen to be spoiled by a write-back: the identifiers are in no list, and
        // the spin boxes can only show 10.5 as 11 and -20.4 as -20. If filling the editors stored
        // what they show, the rectangle and identifiers would change and the project would be
        // marked modified.
        l.effect = "no-such-effect";
        l.textFx = "no-such-fx";
        l.rect = QRectF(10.5, -20.4, 300, 200);
        l.opacity = 0.37;
        p.scenes[0].layers = {l};
        load(p);
        // Loading selects nothing, so the inspector stays hidden until a row is picked.
        QVERIFY(!child<QScrollArea>("propertiesScroll")->isVisible());
        selectRow("L");
        QVERIFY(child<QScrollArea>("propertiesScroll")->isVisible());
        QCOMPARE(child<QWidget>("textSection")->isVisible(), shown.contains('t'));
        QCOMPARE(child<QWidget>("effectSection")->isVisible(), shown.contains('e'));
        QCOMPARE(child<QWidget>("speedSection")->isVisible(), shown.contains('s'));
        QCOMPARE(child<QWidget>("mediaSection")->isVisible(), shown.contains('m'));
        QCOMPARE(child<QSpinBox>("layerXSpin")->value(), 11);
        QCOMPARE(child<QSpinBox>("layerYSpin")->value(), -20);
        QCOMPARE(child<QSlider>("opacitySlider")->value(), 37);
        // Unknown identifiers show the first choice but stay stored; nothing was written back.
        QCOMPARE(layers().first().effect, QString("no-such-effect"));
        QCOMPARE(layers().first().textFx, QString("no-such-fx"));
        QCOMPARE(layers().first().rect, l.rect);
        QVERIFY(!window->isDirty());
    }

    void inspectorEdits()
    {
        Project p = Project::createNew();
        Layer text = makeLayer(LayerType::Text, "old"), effect = makeLayer(LayerType::Effect, "fx");
        effect.effect = effects::table().first().id;
        text.rect = QRectF(5, 5, 50, 50);
        // The effect is index 0 and the text index 1, so the text is the first row of the list and
        // the effect the last.
        p.scenes[0].layers = {effect, text};
        load(p);
        selectRow("old");
        auto *editor = child<QPlainTextEdit>("textEdit");
        editor->setFocus();
        // With everything selected, the first key typed replaces the old text instead of adding to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, "Line one");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, "line two");
        QCOMPARE(layers().at(1).text, QString("Line one\nline two"));
        // Editing the text renames the layer after its first line, and the list row follows at
        // once.
        QCOMPARE(layers().at(1).name, QString("Line one"));
        QCOMPARE(listedNames().first(), QString("Line one"));

        button(i18n::tr("Phủ kín khung"))->click();
        QCOMPARE(layers().at(1).rect, QRectF(0, 0, 1920, 1080));
        QCOMPARE(child<QSpinBox>("layerWSpin")->value(), 1920);
        QCOMPARE(child<QSpinBox>("layerHSpin")->value(), 1080);
        child<QSpinBox>("fontSizeSpin")->setValue(333);
        QCOMPARE(layers().at(1).fontSize, 333);
        // The slider counts in hundredths: 250 is stored as a speed of 2.5.
        child<QSlider>("speedSlider")->setValue(250);
        QCOMPARE(layers().at(1).speed, 2.5);

        selectRow("fx");
        auto *combo = child<QComboBox>("effectCombo");
        // The layer starts on entry 0, so this is a real change; choosing the current index again
        // would send no signal. The combo box lists the effects in table order, with nothing in
        // front of the first.
        combo->setCurrentIndex(5);
        QCOMPARE(layers().at(0).effect, QString(effects::table().at(5).id));
        QCOMPARE(layers().at(0).name, combo->itemText(5));
        QCOMPARE(listedNames().last(), combo->itemText(5));
        child<QSlider>("densitySlider")->setValue(12);
        QCOMPARE(layers().at(0).density, 12);
        // The text edits stayed with the text layer.
        QCOMPARE(layers().at(1).fontSize, 333);
    }

    // A double-click on a text layer on the canvas puts the caret in the text editor, all text selected.
    void doubleClickEditsText()
    {
        Project p = Project::createNew();
        Layer text = makeLayer(LayerType::Text, "HELLO");
        p.scenes[0].layers = {text};
        load(p);
        Canvas *canvas = window->editCanvas();
        // The layer fills the frame, so its centre is sure to hit it whatever scale the canvas
        // draws at.
        const QPoint at = canvas->toWidget(QPointF(960, 540)).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
        auto *editor = child<QPlainTextEdit>("textEdit");
        // The focus may arrive through the event loop, so the check is repeated for a while
        // instead of made once.
        QTRY_VERIFY(editor->hasFocus());
        QCOMPARE(editor->textCursor().selectedText(), QString("HELLO"));
    }

    // A show built only through the panels survives a save and a reopen unchanged.
    void buildSaveReopen()
    {
        load(Project::createNew());
        const QString picture = image("backdrop.png", QSize(1920, 1080), QColor(20, 40, 60));
        const QString song = dir.filePath("music.wav");
        QVERIFY(support::writeFile(song, silentWav(800)));
        window->addToLibrary({picture, song});
        LibraryList *list = window->library();
        // The picture goes in first and the song above it; the effect and the text follow, which
        // makes the text index 3.
        for (int row : {0, 1}) {
            const QRect cell = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        }
        window->sideTabs()->setCurrentIndex(1);
        window->effectsGrid()->setCurrentRow(2);
        button(i18n::tr("+ Thêm vào cảnh"))->click();
        button(i18n::tr("+ Chữ"))->click();
        // The new text layer is left selected, so the inspector fields below already edit it. The
        // effect is looked up by its stored identifier, since the visible captions are translated
        // and their order may change.
        auto *fx = child<QComboBox>("textFxCombo");
        fx->setCurrentIndex(fx->findData("left"));
        child<QSpinBox>("outlineSpin")->setValue(6);
        QCOMPARE(layers().size(), 4);
        QCOMPARE(layers().at(3).textFx, QString("left"));
        QCOMPARE(layers().at(3).outlineWidth, 6);

        const QString file = dir.filePath("built.lmvx");
        QVERIFY(window->saveTo(file));
        // Written against the folder the file was saved in, so both sides of the later comparison
        // express paths from the same base. Comparing the whole JSON covers every field that is
        // saved, not just those set here.
        const QJsonObject saved = writeProject(project(), dir.path());
        // The window is emptied first, so whatever is found after reopening can only have come
        // from the file.
        window->newProject();
        QVERIFY(layers().isEmpty());
        QVERIFY(window->openProject(file));
        QCOMPARE(writeProject(project(), dir.path()), saved);
        QCOMPARE(window->library()->count(), 2);
        QCOMPARE(listedNames().size(), 4);
    }

    // The volume and loop of a playing layer reach its player at once.
    void volumeReachesPlayer()
    {
        const QString wav = dir.filePath("quiet.wav");
        QVERIFY(support::writeFile(wav, silentWav(8000)));
        Project p = Project::createNew();
        Layer audio = makeLayer(LayerType::Audio, "quiet");
        audio.path = wav;
        p.scenes[0].layers = {audio};
        load(p);
        // The scene goes live before the slider is touched, because the test is about a player
        // that already exists.
        window->takeLive(0, "cut");
        selectRow("quiet");
        // The slider is in percent: 50 becomes 0.5 in the layer, and the player's audio output
        // must follow without another take.
        child<QSlider>("volumeSlider")->setValue(50);
        QCOMPARE(layers().first().volume, 0.5);
        // Players are looked up by layer id. The local copy still has the right one because
        // loading a project keeps the ids.
        const PlayerEntry *entry = window->mediaPool()->entry(audio.id);
        QVERIFY(entry);
        QCOMPARE(entry->audio->volume(), 0.5f);
    }
};

// Supplies main() with a QApplication and runs the class. The include after it is needed because a
// class with Q_OBJECT that is declared in a .cpp file gets its generated code from the .moc.
QTEST_MAIN(TestEditorPanels)
#include "tst_editorpanels.moc"
