#include "i18n/i18n.h"

namespace i18n {

// Whole counts only, by the usual plural rules of each language; a language missing here writes a noun the
// same way whatever the count (Vietnamese, Chinese, Malay, ...).
QString pluralForm(const QString &code, qint64 n)
{
    const qint64 a = n < 0 ? -n : n;
    const QString one = QStringLiteral("one");
    if (code == QLatin1String("en") || code == QLatin1String("es") || code == QLatin1String("ur"))
        return a == 1 ? one : QString();
    // French, Portuguese and Hindi give zero the singular too.
    if (code == QLatin1String("fr") || code == QLatin1String("pt") || code == QLatin1String("hi"))
        return a <= 1 ? one : QString();
    if (code == QLatin1String("ru")) {
        const qint64 units = a % 10, tens = a % 100;
        if (units == 1 && tens != 11)
            return one;
        if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
            return QStringLiteral("few");
        return QString();
    }
    return QString();
}

} // namespace i18n
