#pragma once

class QApplication;
class QString;

// Identity, "Fusion", the style sheet, the window icon and the stored language, in that order,
// so all of it is in force before the first window is built.
void configureApplication(QApplication &app);

// Makes code the interface language (see i18n::applyLanguage) together with its font and layout
// direction, for this widget application.
void applyInterfaceLanguage(const QString &code);

class MainWindow;
class Splash;
#include <QStringList>

// Shows the splash, builds the main window hidden (with WA_DeleteOnClose), opens the first argument after the
// program path that is not an option as a project and starts the remote control when the settings or "--remote"
// ask for it; when the splash finishes the window is shown and the splash deleted. Returns the window; *splash
// (when given) receives the splash. With "--play SHOW" (and "--resume") the window starts in show mode instead, at
// once and without a splash (*splash receives null).
MainWindow *startMainWindow(const QStringList &arguments, Splash **splash = nullptr);
