#pragma once

class QFont;

// Gives the running application the font and layout direction of the interface language that
// i18n::applyLanguage put in force; nothing without a graphical application object. The font is
// built on the one the application had at the first call, so a language without families of its
// own gets that font back unchanged. setFont is the application's own setter: QApplication's also
// reaches the widgets, which QGuiApplication's cannot see.
void applyLanguageLook(void (*setFont)(const QFont &));
