/*
 * Drives the application's start on real windows: the configuration of the shared QApplication,
 * the splash, the main window that follows it, show mode and the About dialog. Most tests clear a
 * stored setting, call configureApplication and then hand startMainWindow an argument list shaped
 * like argv, with the program name first. Time on the splash comes from a clock the test replaces,
 * so five seconds pass by setting a variable. Settings, style sheet, language and layout direction
 * belong to the whole process and outlive a test, so a test sets the ones it depends on.
 */
#include "app/splash.h"
#include "app/startup.h"
#include "app/stylesheet.h"
#include "i18n/i18n.h"
#include "tests/support/files.h"
#include "ui/aboutdialog.h"
#include "output/outputwindow.h"
#include "remote/httpserver.h"
#include "remote/remotecontrol.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void configureAppliesIdentityStyleAndStoredLanguage()
    {
        // Organisation and application are the pair main gives to the default QSettings, so this
        // writes to the store that the other tests reach with a plain QSettings().
        QSettings("KORVELLE", "Lumivane by KORVELLE").setValue("language", "en");
        configureApplication(*qApp);
        QCOMPARE(QCoreApplication::applicationName(), QString("Lumivane by KORVELLE"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("2.2.0"));
        QCOMPARE(QCoreApplication::organizationName(), QString("KORVELLE"));
        QCOMPARE(qApp->styleSheet(), globalStyleSheet());
        qApp->setStyleSheet(QString()); // the sheet wraps the style; look beneath it
        QCOMPARE(QApplication::style()->name(), QString("fusion"));
        // The sheet is application-wide, so it is put back for whatever runs next in this process.
        qApp->setStyleSheet(globalStyleSheet());
        QCOMPARE(QApplication::windowIcon().availableSizes().value(0), QSize(256, 256));
        QCOMPARE(i18n::currentLanguage(), QString("en"));
    }

    void emptySettingsMeanVietnamese()
    {
        // The test before this one leaves "en" in the same store; without the removal the default
        // would not be reached.
        QSettings().remove("language");
        configureApplication(*qApp);
        QCOMPARE(i18n::currentLanguage(), QString("vi"));
        // The Vietnamese text is itself the key handed to tr, so with Vietnamese as the language
        // it comes back unchanged.
        QCOMPARE(i18n::tr("Mới"), QString("Mới"));
    }

    // The object names are the contract between the sheet and the panels: check what they paint.
    void styleSheetColoursByObjectName_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<bool>("inPanel");
        QTest::addColumn<QColor>("background");
        QTest::newRow("plain button") << "" << false << QColor("#232327");
        QTest::newRow("primary in a panel") << "primary" << true << QColor("#c81e16");
        QTest::newRow("donate in a panel") << "donate" << true << QColor("#ffffff");
    }
    void styleSheetColoursByObjectName()
    {
        QFETCH(QString, objectName);
        QFETCH(bool, inPanel);
        QFETCH(QColor, background);
        qApp->setStyleSheet(globalStyleSheet());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *holder = &window;
        if (inPanel) {
            auto *panel = new QFrame(&window);
            panel->setObjectName("panel");
            layout->addWidget(panel);
            holder = panel;
            new QVBoxLayout(panel);
        }
        // Two spaces give the button a text without strokes, so the pixel taken at its centre
        // below is background and not part of a letter.
        auto *button = new QPushButton("  ", holder);
        button->setObjectName(objectName);
        button->setMinimumSize(120, 60);
        holder->layout() ? holder->layout()->addWidget(button) : layout->addWidget(button);
        window.resize(200, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = button->grab().toImage();
        // Compared by name, which is the #rrggbb text, so that two QColor values holding the same
        // colour in different forms still match.
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2).name(), background.name());
    }

    void placeholderWindowOpensProject()
    {
        QSettings().remove("language");
        configureApplication(*qApp);
        QTemporaryDir dir;
        const QString path = dir.filePath("concert.lmvx");
        // Two empty objects are enough to count as two zones in the status text, and with no
        // scenes in the file nothing is on air.
        QVERIFY(support::writeFile(path, R"({"format":"kv-lumivane","width":640,"height":320,"zones":[{},{}]})"));
        MainWindow window;
        QCOMPARE(window.windowTitle(), QString("Dự án mới — Lumivane by KORVELLE"));
        QVERIFY(window.openProject(path));
        QCOMPARE(window.windowTitle(), QString("concert — Lumivane by KORVELLE"));
        QCOMPARE(window.statusText()->text(),
                 QString("Khung xuất 640 × 320 px   •   2 vùng LED   •   Đang phát: (chưa phát cảnh nào)"));
        window.markDirty();
        QCOMPARE(window.windowTitle(), QString("concert * — Lumivane by KORVELLE"));
    }

    // The card's layout follows the logo, and the progress bar the clock.
    void splashLayout_data()
    {
        QTest::addColumn<QSize>("logo");
        QTest::addColumn<int>("textTop");
        QTest::newRow("no logo") << QSize() << 62;
        // Scaled to 300 wide, a 788 x 343 logo is 300 x 343 / 788 = 130.6 high. The text then
        // starts at 192, which is 130 lower than the 62 it has without a logo.
        QTest::newRow("788 x 343 logo") << QSize(788, 343) << 192;
    }
    void splashLayout()
    {
        QFETCH(QSize, logo);
        QFETCH(int, textTop);
        QPixmap artwork;
        // A default QSize is -1 x -1 and so not valid; that row passes a null pixmap, the card
        // without a logo.
        if (logo.isValid()) {
            artwork = QPixmap(logo);
            artwork.fill(Qt::green);
        }
        Splash splash(artwork);
        qint64 now = 2500;
        // The lambda holds now by reference, so assigning to now later moves the splash's time
        // with no further call. At 2500 the bar is 260 wide, half of its full 520; at 7000, past
        // the end, it stays at 520.
        splash.setClock([&now] { return now; });
        QCOMPARE(splash.textTop(), textTop);
        QCOMPARE(splash.progressWidth(), 260);
        const QImage card = splash.grab().toImage();
        QCOMPARE(card.size(), QSize(640, 400));
        const QColor accent(0xc8, 0x1e, 0x16), track(0x28, 0x28, 0x2c), background(0x0e, 0x0e, 0x10);
        // The bar starts at x = 60 and is filled for 260 pixels, up to 320. The sample at 190
        // therefore lies in the filled part and the one at 460 in the bare track, which ends at
        // 580.
        QCOMPARE(QColor(card.pixel(60 + 130, 400 - 35)), accent);
        QCOMPARE(QColor(card.pixel(60 + 400, 400 - 35)), track);
        if (logo.isValid()) {
            QCOMPARE(QColor(card.pixel(172, 42)), QColor(Qt::green)); // drawn 300 wide from (170, 40)
            QCOMPARE(QColor(card.pixel(168, 42)), background);
            QCOMPARE(QColor(card.pixel(472, 42)), background);
        }
        now = 7000;
        QCOMPARE(splash.progressWidth(), 520);
    }

    // finished comes once, when the time is up, however often the card is repainted afterwards.
    void splashFinishesOnce()
    {
        Splash splash(QPixmap{});
        qint64 now = 4900;
        splash.setClock([&now] { return now; });
        QSignalSpy finished(&splash, &Splash::finished);
        // Real time passes here while the splash's clock stands at 4900, so a splash that counted
        // real time would not be held back by it.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 0);
        now = 5000;
        QTRY_COMPARE(finished.count(), 1);
        splash.update();
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
    }

    // The main window is built and the project opened behind the splash; it appears when the splash ends.
    void startShowsWindowAfterSplash()
    {
        QSettings().remove("language");
        configureApplication(*qApp);
        QTemporaryDir dir;
        const QString path = dir.filePath("gala.lmvx"), other = dir.filePath("other.lmvx");
        for (const QString &file : {path, other}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"format":"kv-lumivane","width":640,"height":320})");
        }
        Splash *splash = nullptr;
        // startMainWindow hands the splash back through the second argument. The window is kept in
        // a QPointer because it deletes itself on closing, and the pointer turning null is how the
        // end of this test sees that.
        QPointer<MainWindow> window = startMainWindow({"lumivane", path, other}, &splash);
        QVERIFY(splash && window);
        // The splash too is expected to be destroyed once it has finished; the raw pointer would
        // dangle then, so its end is watched through this one.
        QPointer<Splash> card = splash;
        qint64 now = 1000;
        splash->setClock([&now] { return now; });
        QVERIFY(splash->isVisible());
        QCOMPARE(window->currentFilePath(), path); // only the first path
        QTest::qWait(100);
        QVERIFY(!window->isVisible());
        now = 5000;
        QTRY_VERIFY(window->isVisible());
        QTRY_VERIFY(card.isNull());
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        window->close();
        QTRY_VERIFY(window.isNull());
    }

    // Show mode takes the remote control along: "--remote" with its ports after "--play show --resume" starts it on
    // this computer, and the show still plays.
    void showModeStartsTheRemote()
    {
        QSettings().remove("language");
        // Stored remote settings would otherwise be mixed with the ports given on the command
        // line.
        QSettings().remove("remote");
        configureApplication(*qApp);
        QTemporaryDir dir;
        const QString path = dir.filePath("wall.lmvx");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"format":"kv-lumivane","width":640,"height":320})");
        // Closing flushes the text to disk; the file has to be complete before startMainWindow
        // reads it further down.
        f.close();
        quint16 free[2] = {0, 0};
        // Listening on port 0 makes the system choose a free port. The probe is destroyed at the
        // end of its round, which gives the port up again for the remote control to take.
        for (quint16 &port : free) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QPointer<MainWindow> window = startMainWindow({"lumivane", "--play", path, "--resume", "--remote", "--http-port",
                                                       QString::number(free[0]), "--osc-port", QString::number(free[1])});
        QVERIFY(window);
        QCOMPARE(window->currentFilePath(), path);
        QVERIFY(window->remoteControl() && window->remoteControl()->isRunning());
        QCOMPARE(window->remoteControl()->http()->port(), free[0]);
        window->output()->hide();
        window->close();
        QTRY_VERIFY(window.isNull());
    }

    // A pipe named as the project is refused at once with the not-a-project message; reading it would wait for a
    // writer for ever, and the window with it.
    void startWithPipeOpensNothing()
    {
        QSettings().remove("language");
        configureApplication(*qApp);
        QTemporaryDir dir;
        const QString pipe = dir.filePath("pipe.lmvx");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QString shown;
        QTimer closer;
        // The message appears inside startMainWindow, which does not return until it is closed.
        // The timer keeps firing in the box's own event loop, notes the text and closes it; with
        // no timer running the test would hang there.
        QObject::connect(&closer, &QTimer::timeout, [&shown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->close();
            }
        });
        closer.start(50);
        Splash *splash = nullptr;
        QPointer<MainWindow> window = startMainWindow({"lumivane", pipe}, &splash);
        QVERIFY(splash && window);
        QCOMPARE(shown, QString("Không phải file dự án Lumivane."));
        // The refusal costs the project and not the window: it is still built, with an empty file
        // path.
        QCOMPARE(window->currentFilePath(), QString());
        window->close();
        QTRY_VERIFY(window.isNull());
    }

    // About: name, version, the maker's lines and the Qt version in use; its licence button opens the notice over
    // it, left to right even in a right-to-left interface, and closing that returns to About.
    void aboutAndLicence()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        // The About text contains the version, so it is set here and the test does not depend on
        // configureApplication having run before.
        QCoreApplication::setApplicationVersion("2.2.0");
        std::unique_ptr<QDialog> about(makeAboutDialog(nullptr));
        QCOMPARE(about->windowTitle(), QString("Giới thiệu"));
        QCOMPARE(about->layoutDirection(), Qt::RightToLeft);
        const QString text = about->findChild<QLabel *>("about")->text();
        QVERIFY(text.contains("Lumivane by KORVELLE — v2.2.0"));
        QVERIFY(text.contains(QString("Phát triển bằng Qt %1 (giấy phép LGPL v3).").arg(qVersion())));
        auto *box = about->findChild<QDialogButtonBox *>();
        QVERIFY(box->button(QDialogButtonBox::Close));
        QPushButton *licence = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == "Bản quyền")
                licence = qobject_cast<QPushButton *>(b);
        }
        QVERIFY(licence);
        about->show();
        bool seen = false;
        // The click further down does not return while the notice is open, so the checks are
        // queued first and run from the notice's event loop. A failing QVERIFY in the lambda
        // leaves the lambda alone, not the test; seen, set near its end, tells whether it got
        // through.
        QTimer::singleShot(0, [&] {
            auto *notice = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(notice && notice != about.get());
            QCOMPARE(notice->windowTitle(), QString("Bản quyền"));
            auto *edit = notice->findChild<QPlainTextEdit *>();
            QVERIFY(edit->isReadOnly());
            QCOMPARE(edit->layoutDirection(), Qt::LeftToRight);
            QVERIFY(edit->toPlainText().contains("LGPL"));
            QCOMPARE(notice->size(), QSize(620, 560));
            seen = true;
            notice->reject();
        });
        licence->click();
        QVERIFY(seen);
        QVERIFY(about->isVisible());
        // The direction is set for the whole application, so it goes back to left to right.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

// Written out in place of QTEST_MAIN because the order matters: test mode comes before anything
// can ask for a standard path, and the two names come before the first plain QSettings(), which
// takes its store from them.
int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("KORVELLE");
    QCoreApplication::setApplicationName("Lumivane by KORVELLE");
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
