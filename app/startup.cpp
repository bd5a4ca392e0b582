#include "app/startup.h"

#include "app/splash.h"
#include "app/stylesheet.h"
#include "i18n/i18n.h"
#include "i18n/languagelook.h"
#include "lumivane/version.h"
#include "model/limits.h"
#include "remote/remotesettings.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QSettings>
#include <QStatusBar>

#include <cstdio>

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

namespace {

// The remote control of this run: the stored settings, or "--remote" and its options; rest holds the other
// arguments (the program path first).
struct RemoteRun
{
    RemoteSettings remote;
    bool asked = false;
    QStringList rest;
};

RemoteRun remoteArguments(const QStringList &arguments)
{
    RemoteRun run;
    run.remote = remotesettings::load();
    QString error;
    if (!remotesettings::parseArguments(arguments, &run.remote, &run.asked, &run.rest, &error)) {
        std::fprintf(stderr, "lumivane: %s\n", qPrintable(error));
        run.remote.enabled = false;
        run.rest.clear();
        for (const QString &argument : arguments) {
            if (!argument.startsWith(QLatin1String("--")))
                run.rest.append(argument);
        }
    }
    return run;
}

void startRemoteControl(MainWindow *window, RemoteRun run)
{
    RemoteSettings &remote = run.remote;
    const bool remoteAsked = run.asked;
    QString error;
    if (remote.enabled) {
        if (!remote.loopbackOnly())
            remotesettings::fetchToken(&remote);
        if (window->startRemote(remote, &error)) {
            if (remoteAsked)
                std::fprintf(stdout, "lumivane: remote control at %s, OSC on UDP %d\n",
                             qPrintable(remote.pageAddress()), remote.oscPort);
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "lumivane: %s\n", qPrintable(error));
            window->statusBar()->showMessage(i18n::tr("Không bật được điều khiển từ xa: %1").arg(error), 8000);
        }
    }
}

} // namespace

MainWindow *startMainWindow(const QStringList &arguments, Splash **splashOut)
{
    // Show mode: an unattended wall wants its picture at once, so there is no splash and nothing is asked.
    const qsizetype play = arguments.indexOf(QStringLiteral("--play"));
    if (play > 0) {
        auto *window = new MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->startShow(arguments.value(play + 1), arguments.contains(QStringLiteral("--resume")));
        // An unattended wall is still reachable from a phone or a desk, as the operator set it up.
        QStringList others = arguments;
        others.remove(play, qMin<qsizetype>(2, others.size() - play));
        others.removeAll(QStringLiteral("--resume"));
        startRemoteControl(window, remoteArguments(others));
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
    // "--remote" and its options run the remote control for this run; the first other argument is the show.
    const RemoteRun remote = remoteArguments(arguments);
    if (remote.rest.size() > 1)
        window->openProject(remote.rest.at(1));
    startRemoteControl(window, remote);
    if (splashOut)
        *splashOut = splash;
    return window;
}
