#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Every visible text is a Vietnamese source literal that doubles as its catalogue key.
namespace i18n {

// The catalogue's translation of source, or source itself when none is loaded or it has no entry.
QString translate(const QString &source);
// A UTF-8 source literal, translated.
QString tr(const char *utf8Source);

// Code of the interface language in force ("vi" until a language is applied).
QString currentLanguage();
// The 18 interface languages as (code, native name), in menu order.
const QList<QPair<QString, QString>> &languages();

// Merges a flat JSON catalogue into the current one; later entries replace earlier ones.
// A missing or unreadable file changes nothing.
void loadCatalogue(const QString &path);
// Makes code the interface language: catalogues (English underneath), override file next to the
// executable, button translator, font and layout direction. Unknown codes leave Vietnamese.
void applyLanguage(const QString &code);

} // namespace i18n
