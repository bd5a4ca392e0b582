#pragma once

#include <QTranslator>

namespace i18n {

// Gives the texts of Qt's own dialogs (file, colour, message and input dialogs) the interface language: Qt's
// translation where the platform ships one for the language, and the catalogue's entry for the texts the
// dialogs show where it does not. Install it before StandardButtons, whose words win over both.
class StandardDialogs : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    // Loads Qt's translation for the interface language code from Qt's translations folder, dropping the one
    // loaded before; returns whether the platform has one.
    bool setLanguage(const QString &code);
    // Whether Qt's own translation is in force.
    bool hasQtTranslation() const { return !qt.isEmpty(); }

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    // Always consulted.
    bool isEmpty() const override { return false; }

private:
    QTranslator qt;
};

} // namespace i18n
