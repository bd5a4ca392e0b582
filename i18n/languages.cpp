/*
 * Holds the fixed table of interface languages that applyLanguage checks a requested code against;
 * the accepted code then picks the catalogue files, the plural rule and the name of Qt's own
 * translation.
 */
#include "i18n/i18n.h"

namespace i18n {

const QList<QPair<QString, QString>> &languages()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Codes are matched exactly, case included: "EN" would not select "en".
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("zh"), QStringLiteral("简体中文")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("km"), QStringLiteral("ខ្មែរ")},
        {QStringLiteral("th"), QStringLiteral("ไทย")},
        {QStringLiteral("lo"), QStringLiteral("ລາວ")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("ms"), QStringLiteral("Bahasa Melayu")},
        {QStringLiteral("fil"), QStringLiteral("Filipino")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("my"), QStringLiteral("မြန်မာ")},
        {QStringLiteral("ur"), QStringLiteral("اردو")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
    };
    return table;
}

} // namespace i18n
