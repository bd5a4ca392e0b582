/*
 * Turns Qt's English button texts into the interface language in two steps: the English text picks
 * a Vietnamese source text, and that text is then the catalogue key for the language in force.
 */
#include "i18n/standardbuttons.h"

#include "i18n/i18n.h"

#include <QHash>

namespace i18n {

QString StandardButtons::translate(const char *, const char *sourceText, const char *, int) const
{
    static const QHash<QString, QString> buttons = {
        {QStringLiteral("OK"), QStringLiteral("Đồng ý")},         {QStringLiteral("Cancel"), QStringLiteral("Hủy")},
        {QStringLiteral("Close"), QStringLiteral("Đóng")},        {QStringLiteral("Save"), QStringLiteral("Lưu")},
        {QStringLiteral("Discard"), QStringLiteral("Không lưu")}, {QStringLiteral("&Yes"), QStringLiteral("Có")},
        {QStringLiteral("&No"), QStringLiteral("Không")},
    };
    if (!sourceText)
        return QString();
    // The ampersand is part of the key: "&Yes" is found, "Yes" is not.
    const auto it = buttons.constFind(QString::fromUtf8(sourceText));
    if (it == buttons.constEnd())
        return QString();
    return i18n::translate(it.value());
}

} // namespace i18n
