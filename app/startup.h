#pragma once

class QApplication;
class QString;

// Identity, "Fusion", the style sheet, the window icon and the stored language, in that order,
// so all of it is in force before the first window is built.
void configureApplication(QApplication &app);

// Makes code the interface language (see i18n::applyLanguage) together with its font and layout
// direction, for this widget application.
void applyInterfaceLanguage(const QString &code);
