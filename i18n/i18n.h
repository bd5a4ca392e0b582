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
// A UTF-8 source literal with a count in it, translated in the form the count n takes in the interface language.
// A language whose words change with the count keeps its special forms under the source text followed by "#one"
// or "#few"; the plain entry holds the form of every other count. The placeholders are the caller's to fill.
QString trn(const char *utf8Source, qint64 n);
// The special form ("one", "few") the whole count n takes in the language code, or an empty string for the plain
// form.
QString pluralForm(const QString &code, qint64 n);

// Code of the interface language in force ("vi" until a language is applied).
QString currentLanguage();
// The 18 interface languages as (code, native name), in menu order.
const QList<QPair<QString, QString>> &languages();

// Merges a flat JSON catalogue into the current one; later entries replace earlier ones.
// A missing or unreadable file changes nothing. In a right-to-left language, a text that opens
// with a left-to-right word gets a right-to-left mark in front, so it reads right to left.
void loadCatalogue(const QString &path);
// Makes code the interface language: catalogues (English underneath), override file next to the
// executable, and the translators of Qt's standard buttons and dialogs (Qt's own translation of the
// language where the platform has it). Unknown codes leave Vietnamese. The font and layout direction
// that go with it are the application's to set (see rightToLeft and fontFamiliesFirst).
void applyLanguage(const QString &code);

// Whether the current language is written right to left.
bool rightToLeft();
// Font families the current language needs ahead of the application's own font; empty when the
// application's font serves it.
QStringList fontFamiliesFirst();

} // namespace i18n
