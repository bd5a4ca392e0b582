#include "app/startup.h"

#include "app/languagelook.h"
#include "app/stylesheet.h"
#include "i18n/i18n.h"
#include "lumivane/version.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

void configureApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Lumivane by KORVELLE"));
    QApplication::setApplicationVersion(QString::fromLatin1(lumivane::kVersion));
    QApplication::setOrganizationName(QStringLiteral("KORVELLE"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(globalStyleSheet());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    applyInterfaceLanguage(QSettings().value(QStringLiteral("language"), QStringLiteral("vi")).toString());
}

void applyInterfaceLanguage(const QString &code)
{
    i18n::applyLanguage(code);
    applyLanguageLook([](const QFont &font) { QApplication::setFont(font); });
}
