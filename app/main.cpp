#include "app/startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    configureApplication(app);

    startMainWindow(QCoreApplication::arguments());
    return app.exec();
}
