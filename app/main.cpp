#include "app/startup.h"
#include "ui/mainwindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    configureApplication(app);

    // The splash screen plugs in here; until it exists the main window is shown directly.
    auto *window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        window->openProject(args.at(1));
    window->show();
    window->raise();
    window->activateWindow();
    return app.exec();
}
