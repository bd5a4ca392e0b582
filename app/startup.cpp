#include "app/startup.h"

#include "app/languagelook.h"
#include "app/splash.h"
#include "app/stylesheet.h"
#include "i18n/i18n.h"
#include "lumivane/version.h"
#include "model/limits.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QSettings>

void configureApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Lumivane by KORVELLE"));
    QApplication::setApplicationVersion(QString::fromLatin1(lumivane::kVersion));
    QApplication::setOrganizationName(QStringLiteral("KORVELLE"));
    // The installed desktop entry's name, so the desktop shows the window under its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("lumivane"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(globalStyleSheet());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    QImageReader::setAllocationLimit(limits::kPictureDecodeMaxMB);
    applyInterfaceLanguage(QSettings().value(QStringLiteral("language"), QStringLiteral("vi")).toString());
}

void applyInterfaceLanguage(const QString &code)
{
    i18n::applyLanguage(code);
    applyLanguageLook([](const QFont &font) { QApplication::setFont(font); });
}

MainWindow *startMainWindow(const QStringList &arguments, Splash **splashOut)
{
    // Show mode: an unattended wall wants its picture at once, so there is no splash and nothing is asked.
    const qsizetype play = arguments.indexOf(QStringLiteral("--play"));
    if (play > 0) {
        auto *window = new MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->startShow(arguments.value(play + 1), arguments.contains(QStringLiteral("--resume")));
        if (splashOut)
            *splashOut = nullptr;
        return window;
    }
    auto *splash = new Splash(QPixmap(QStringLiteral(":/logo.png")));
    splash->show();
    // Painted before the long construction of the main window.
    QCoreApplication::processEvents();
    auto *window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(splash, &Splash::finished, window, [window, splash] {
        window->show();
        window->raise();
        window->activateWindow();
        splash->close();
        splash->deleteLater();
    });
    if (arguments.size() > 1)
        window->openProject(arguments.at(1));
    if (splashOut)
        *splashOut = splash;
    return window;
}
