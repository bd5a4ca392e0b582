#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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
// executable and button translator. Unknown codes leave Vietnamese. The font and layout direction
// that go with it are the application's to set (see rightToLeft and fontFamiliesFirst).
void applyLanguage(const QString &code);

// Whether the current language is written right to left.
bool rightToLeft();
// Font families the current language needs ahead of the application's own font; empty when the
// application's font serves it.
QStringList fontFamiliesFirst();

} // namespace i18n
