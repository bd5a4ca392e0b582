/*
 * Puts the interface language's font and layout direction into force through a setter the caller
 * supplies.
 */
#include "app/languagelook.h"

#include "i18n/i18n.h"

#include <QFont>
#include <QGuiApplication>

#include <optional>

void applyLanguageLook(void (*setFont)(const QFont &))
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    static std::optional<QFont> original;
    // Saved once: a later call would otherwise take an earlier language's font as its base.
    if (!original)
        original = QGuiApplication::font();
    QFont font = *original;
    const QStringList first = i18n::fontFamiliesFirst();
    if (!first.isEmpty())
        font.setFamilies(first + QStringList{original->family()});
    setFont(font);
    QGuiApplication::setLayoutDirection(i18n::rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}
