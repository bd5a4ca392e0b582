#include "i18n/languagelook.h"

#include "i18n/i18n.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <optional>

void applyLanguageLook(void (*setFont)(const QFont &))
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    static std::optional<QFont> original;
    if (!original)
        original = QGuiApplication::font();
    QFont font = *original;
    const QStringList first = i18n::fontFamiliesFirst();
    if (!first.isEmpty()) {
        font.setFamilies(first + QStringList{original->family()});
        // Noto Nastaliq Urdu's bold file claims the regular weight, so a plain request can get the bold face, whose
        // dots are misplaced, and every fallback face then follows it to bold; name the regular face (bold text is
        // drawn emboldened from it).
        if (QFontDatabase::hasFamily(first.first()) &&
            QFontDatabase::styles(first.first()).contains(QStringLiteral("Regular")))
            font.setStyleName(QStringLiteral("Regular"));
    }
    setFont(font);
    QGuiApplication::setLayoutDirection(i18n::rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}
