#include "i18n/i18n.h"
#include "i18n/standardbuttons.h"
#include "i18n/standarddialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace i18n {
namespace {

struct State
{
    QString current = QStringLiteral("vi");
    std::unique_ptr<QHash<QString, QString>> catalogue;
    StandardButtons *translator = nullptr; // owned by the application object
    StandardDialogs *dialogs = nullptr;    // owned by the application object
};

State &state()
{
    static State s;
    return s;
}

// A right-to-left text that opens with a left-to-right word ("LED", "HTML") would be laid out left to right by a
// label that takes its direction from the first letter; a right-to-left mark in front keeps the reading order.
QString rightToLeftFirst(const QString &value)
{
    bool rightToLeftLetter = false;
    QChar::Direction first = QChar::DirON;
    for (const QChar c : value) {
        const QChar::Direction d = c.direction();
        const bool strong = d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL;
        if (strong && first == QChar::DirON)
            first = d;
        rightToLeftLetter |= d == QChar::DirR || d == QChar::DirAL;
    }
    if (first == QChar::DirL && rightToLeftLetter)
        return QChar(0x200F) + value;
    return value;
}

} // namespace

QString translate(const QString &source)
{
    const State &s = state();
    if (s.catalogue) {
        const auto it = s.catalogue->constFind(source);
        if (it != s.catalogue->constEnd())
            return it.value();
    }
    return source;
}

QString tr(const char *utf8Source)
{
    return translate(QString::fromUtf8(utf8Source));
}

QString trn(const char *utf8Source, qint64 n)
{
    const QString source = QString::fromUtf8(utf8Source);
    const State &s = state();
    const QString form = pluralForm(s.current, n);
    if (s.catalogue && !form.isEmpty()) {
        const auto it = s.catalogue->constFind(source + QLatin1Char('#') + form);
        if (it != s.catalogue->constEnd())
            return it.value();
    }
    return translate(source);
}

QString currentLanguage()
{
    return state().current;
}

void loadCatalogue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    State &s = state();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QString value = it.value().toString();
        if (value.isEmpty())
            continue;
        if (!s.catalogue)
            s.catalogue = std::make_unique<QHash<QString, QString>>();
        s.catalogue->insert(it.key(), rightToLeft() ? rightToLeftFirst(value) : value);
    }
}

void applyLanguage(const QString &code)
{
    State &s = state();
    s.current = QStringLiteral("vi");
    for (const auto &language : languages()) {
        if (language.first == code)
            s.current = code;
    }
    s.catalogue.reset();

    const QString vi = QStringLiteral("vi");
    const QString en = QStringLiteral("en");
    if (s.current != vi) {
        loadCatalogue(QStringLiteral(":/lang/en.json"));
        if (s.current != en)
            loadCatalogue(QStringLiteral(":/lang/%1.json").arg(s.current));
    }

    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    loadCatalogue(QStringLiteral("%1/lang/%2.json").arg(QCoreApplication::applicationDirPath(), s.current));
    if (!s.translator) {
        // Translators installed later are asked first: the button words win over Qt's own.
        s.dialogs = new StandardDialogs(app);
        QCoreApplication::installTranslator(s.dialogs);
        s.translator = new StandardButtons(app);
        QCoreApplication::installTranslator(s.translator);
    }
    s.dialogs->setLanguage(s.current);
}

bool rightToLeft()
{
    return state().current == QStringLiteral("ur");
}

QStringList fontFamiliesFirst()
{
    // Urdu is read in Nastaliq; the Naskh faces serve where the Nastaliq one is not installed.
    if (state().current == QStringLiteral("ur"))
        return {QStringLiteral("Noto Nastaliq Urdu"), QStringLiteral("Segoe UI"), QStringLiteral("Noto Naskh Arabic")};
    return {};
}

} // namespace i18n
