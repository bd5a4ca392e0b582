#include "app/startup.h"
#include "model/localfile.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    configureApplication(app);

    // From the bytes the system gave: a project's file name need not be UTF-8.
    startMainWindow(localfile::arguments(argc, argv));
    return app.exec();
}
