/*
 * Checks interface translation from the JSON catalogues up to the texts that real Qt widgets show.
 * Behaviour is tested by applying a language and asking i18n for texts, while catalogue contents
 * are tested by parsing the embedded JSON directly, so override files and fallbacks cannot hide a
 * gap. Functions ending in _data fill a table, and the function of the same name then runs once
 * for each row. The active language, the application font, the layout direction and the override
 * files beside the executable are shared by the whole process, so cleanup() resets them after each
 * run. Vietnamese source texts serve as the lookup keys throughout.
 */
#include "app/startup.h"
#include "i18n/i18n.h"
#include "output/matrixmapping.h"
#include "tests/support/files.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTranslator>
#include <QtTest>

// Qt Test finds the test functions as private slots and calls them in the order of declaration.
// The helpers sit under plain private so that they are not run as tests.
class TestI18n : public QObject
{
    Q_OBJECT

private:
    // Reads the embedded catalogue without going through i18n, so the result holds only what the
    // file itself says. A missing resource, invalid JSON and a top level that is not an object all
    // give an empty object.
    static QJsonObject loadCatalogue(const QString &name)
    {
        QFile f(":/lang/" + name + ".json");
        if (!f.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // Every label and button text of a dialog, without accelerator marks.
    static QStringList shownTexts(const QWidget &dialog)
    {
        QStringList texts;
        // findChildren searches the whole widget tree, so labels nested inside layouts and inner
        // frames are found too.
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            texts << label->text().remove('&');
        // Asking for the abstract base class catches push buttons, tool buttons and check boxes in
        // a single pass.
        for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
            texts << button->text().remove('&');
        // Labels that show only a picture and buttons that show only an icon have empty text.
        // Dropping them keeps the failure messages, which join this list, readable.
        texts.removeAll(QString());
        return texts;
    }
    // Override files live in a lang folder beside the test executable. The path needs a running
    // application object, which QTEST_MAIN creates before any slot runs.
    QString overridePath(const QString &code) const
    {
        return QCoreApplication::applicationDirPath() + "/lang/" + code + ".json";
    }
    // Creates the parent folder first, since opening a file for writing does not create missing
    // directories. QVERIFY returns only from this helper: a failed write marks the running test as
    // failed, but the caller still continues with its next line.
    void writeJson(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(support::writeFile(path, bytes));
    }

private slots:
    void initTestCase() { cleanup(); } // a crashed earlier run may have left override files

    // Qt Test calls this after each test function and after each data row, even when the row
    // failed. The files must go before the language is applied, because Vietnamese reads its
    // override as well and would otherwise keep the changed texts. applyInterfaceLanguage is used
    // instead of i18n::applyLanguage because the font and layout direction have to be reset too.
    void cleanup()
    {
        QFile::remove(overridePath("vi"));
        QFile::remove(overridePath("en"));
        applyInterfaceLanguage("vi");
    }

    // Each entry pairs a code with the name shown for it. The fixed positions also pin the order
    // of the list, so an entry inserted in the middle fails here even if the count is updated.
    void languageTable()
    {
        const auto &langs = i18n::languages();
        // The 16 codes in catalogues_data() together with vi and en make up this number. A new
        // language needs this count raised and a row added there.
        QCOMPARE(langs.size(), 18);
        QCOMPARE(langs.first().first, QString("vi"));
        QCOMPARE(langs.at(1).second, QString("English"));
        QCOMPARE(langs.at(15).first, QString("ur"));
        QCOMPARE(langs.last().second, QString("Português"));
    }

    // "code" is what is requested and "current" is what i18n must report afterwards. They differ
    // only in the rows whose code is not accepted.
    void applyLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");
        QTest::newRow("source language") << "vi"
                                         << "vi"
                                         << "Cảnh 1"
                                         << "Cảnh 1";
        QTest::newRow("english") << "en"
                                 << "en"
                                 << "Cảnh 1"
                                 << "Scene 1";
        QTest::newRow("french") << "fr"
                                << "fr"
                                << "Cảnh 1"
                                << "Scène 1";
        QTest::newRow("urdu") << "ur"
                              << "ur"
                              << "Cảnh 1"
                              << "سین 1";
        // A text the language's catalogue lacks falls back to English, never to Vietnamese.
        QTest::newRow("french without plasma") << "fr"
                                               << "fr"
                                               << "Plasma"
                                               << "Plasma";
        // A code outside the table ends in Vietnamese, so source texts come back as they are and
        // not in English.
        QTest::newRow("unknown code") << "xx"
                                      << "vi"
                                      << "Cảnh 1"
                                      << "Cảnh 1";
        QTest::newRow("codes are case-sensitive") << "EN"
                                                  << "vi"
                                                  << "Cảnh 1"
                                                  << "Cảnh 1";
    }
    void applyLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, current);
        QFETCH(QString, source);
        QFETCH(QString, shown);
        i18n::applyLanguage(code);
        QCOMPARE(i18n::currentLanguage(), current);
        QCOMPARE(i18n::translate(source), shown);
        // A text that no catalogue knows is returned unchanged, whichever language the row
        // selected.
        QCOMPARE(i18n::tr("not a catalogue key"), QString("not a catalogue key"));
    }

    void overrideFileReplacesAndIgnoresEmpty()
    {
        // The file has to exist before the language is applied, because that is when it is read.
        // Its entries are laid over the built-in ones key by key: "Mới" is replaced, while "Mở"
        // and "Lưu" keep their built-in values because the override values for them are unusable.
        writeJson(overridePath("en"), R"({"Mới": "Fresh", "Mở": "", "Lưu": 5, "Extra key": "Extra"})");
        i18n::applyLanguage("en");
        QCOMPARE(i18n::tr("Mới"), QString("Fresh"));
        QCOMPARE(i18n::tr("Mở"), QString("Open"));  // empty value does not blank the built-in one
        QCOMPARE(i18n::tr("Lưu"), QString("Save")); // a non-string value is ignored
        QCOMPARE(i18n::tr("Extra key"), QString("Extra"));
    }

    // Vietnamese texts normally show as their own keys, yet an override can still reword them.
    // "Mở" is not in the file and so still shows as itself.
    void overrideFileAppliesToVietnamese()
    {
        writeJson(overridePath("vi"), R"({"Mới": "Tạo mới"})");
        i18n::applyLanguage("vi");
        QCOMPARE(i18n::tr("Mới"), QString("Tạo mới"));
        QCOMPARE(i18n::tr("Mở"), QString("Mở"));
    }

    void loadCatalogueIgnoresBadFiles()
    {
        QTemporaryDir dir;
        // With Vietnamese active "Mới" shows as itself, so anything taken from the bad files below
        // would be visible as "New".
        i18n::applyLanguage("vi");
        i18n::loadCatalogue(dir.filePath("missing.json"));
        writeJson(dir.filePath("broken.json"), "{\"Mới\": \"New\""); // truncated
        i18n::loadCatalogue(dir.filePath("broken.json"));
        writeJson(dir.filePath("array.json"), "[\"Mới\", \"New\"]");
        i18n::loadCatalogue(dir.filePath("array.json"));
        // One check covers the missing, the truncated and the array file, as none of them may
        // leave an entry behind. The valid file loaded next proves that earlier failures do not
        // block later loads.
        QCOMPARE(i18n::tr("Mới"), QString("Mới"));
        writeJson(dir.filePath("later.json"), R"({"Mới": "Later"})");
        i18n::loadCatalogue(dir.filePath("later.json"));
        QCOMPARE(i18n::tr("Mới"), QString("Later"));
    }

    // The texts are matched by index with the button list in standardButtons(), so both lists must
    // keep the same order: entry 0 is Ok and entry 6 is Close.
    void standardButtons_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("vi") << "vi" << QStringList{"Đồng ý", "Hủy", "Có", "Không", "Lưu", "Không lưu", "Đóng"};
        QTest::newRow("en") << "en" << QStringList{"OK", "Cancel", "Yes", "No", "Save", "Discard", "Close"};
    }
    void standardButtons()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, texts);
        i18n::applyLanguage(code);
        const QList<QMessageBox::StandardButton> buttons = {
            QMessageBox::Ok,   QMessageBox::Cancel,  QMessageBox::Yes,  QMessageBox::No,
            QMessageBox::Save, QMessageBox::Discard, QMessageBox::Close};
        for (int i = 0; i < buttons.size(); ++i) {
            // A new box for each button is built after the language is set, so its text is made
            // under that language. Asking for just one standard button also guarantees that
            // button() finds it and does not return null.
            QMessageBox box;
            box.setStandardButtons(buttons.at(i));
            // Accelerator marks are removed because they are not part of the wording being
            // compared.
            QCOMPARE(box.button(buttons.at(i))->text().remove('&'), texts.at(i));
        }
    }

    void urduFontAndDirection()
    {
        // Must be read before the switch: it supplies the expected fourth family and the font that
        // has to come back after leaving Urdu.
        const QFont before = QApplication::font();
        applyInterfaceLanguage("ur");
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        const QStringList families = QApplication::font().families();
        // Guards the four index accesses below, since at() with an index past the end is fatal.
        QVERIFY(families.size() >= 4);
        QCOMPARE(families.at(0), QString("Noto Nastaliq Urdu"));
        QCOMPARE(families.at(1), QString("Segoe UI"));
        QCOMPARE(families.at(2), QString("Noto Naskh Arabic"));
        // The earlier interface font stays in the list as a fallback behind the families put in
        // front for Urdu.
        QCOMPARE(families.at(3), before.family());
        // Urdu and the Latin words in it are drawn from regular faces, bold only where asked for.
        if (QFontDatabase::hasFamily("Noto Nastaliq Urdu")) {
            for (const bool bold : {false, true}) {
                QFont font = QApplication::font();
                font.setBold(bold);
                // The text mixes Urdu letters, a digit and a Latin word, so font selection is
                // exercised for both scripts in one line.
                QTextLayout layout(QString::fromUtf8("سین 1 Scene"), font);
                // Glyph runs exist only once a line has been laid out, so the begin, create and
                // end calls must come in this order before glyphRuns() is read.
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                QStringList faces;
                for (const QGlyphRun &run : layout.glyphRuns())
                    faces << run.rawFont().familyName() + '/' + run.rawFont().styleName();
                // At least one run must use the Nastaliq face. Without this check, the loop below
                // would also accept text drawn entirely from a fallback font.
                QVERIFY2(faces.contains("Noto Nastaliq Urdu/Regular"), qPrintable(faces.join(", ")));
                // In both passes each run must name a Regular face, while its weight reaches Bold
                // only in the pass that asked for bold. A bold face picked without being asked for
                // fails the first pass.
                for (const QGlyphRun &run : layout.glyphRuns()) {
                    QCOMPARE(run.rawFont().styleName(), QString("Regular"));
                    QCOMPARE(run.rawFont().weight() >= QFont::Bold, bold);
                }
            }
        }
        // Leaving Urdu must undo both changes. The fonts are compared as a whole, so a leftover
        // family or a changed size would fail as well.
        applyInterfaceLanguage("ru");
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(QApplication::font(), before);
    }

    // Every English value keeps its source text's placeholders, so no message loses an argument.
    void englishCatalogueComplete()
    {
        // Opened here instead of through loadCatalogue() so that a syntax error is reported as a
        // parse error and not as an empty catalogue.
        QFile f(":/lang/en.json");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonObject catalogue = QJsonDocument::fromJson(f.readAll(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Counts entries, including the separate "#one" plural forms, so adding or removing a text
        // means changing this number. A key written twice in the file counts once, because a JSON
        // object keeps a single value for it.
        QCOMPARE(catalogue.size(), 398);
        // Matches a percent sign and one digit, so %1 to %9 are told apart.
        const QRegularExpression placeholder("%\\d");
        for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
            QVERIFY2(it.value().isString() && !it.value().toString().isEmpty(), qPrintable(it.key()));
            QStringList fromKey, fromValue;
            for (const auto &m : placeholder.globalMatch(it.key()))
                fromKey << m.captured();
            for (const auto &m : placeholder.globalMatch(it.value().toString()))
                fromValue << m.captured();
            // Translations may reorder arguments, so the lists are sorted before comparing: a key
            // with %1 then %2 and a value with %2 then %1 both give [%1, %2]. Repeats stay in the
            // lists, so a placeholder dropped or doubled still shows.
            fromKey.sort();
            fromValue.sort();
            QVERIFY2(fromKey == fromValue, qPrintable(it.key()));
        }
    }

    // Every built-in catalogue: the English key set (the six Latin-script languages that write "Plasma" the same
    // way leave it out), no empty value, the key's placeholders, line breaks and escaped ampersands kept, and each
    // value written in the language's own script.
    void catalogues_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("forms"); // the special plural forms the language writes
        // The script is either "latin" or a name from the scripts table in catalogues(). A name
        // missing there has no ranges, so each value not listed as international would fail.
        struct Row
        {
            const char *code, *script;
            QStringList forms;
        };
        const QStringList none, one{"one"};
        // The base key holds the general form, so only the additional ones are listed. Russian
        // needs two, "one" and "few", while languages with an empty list use one text for every
        // count.
        const QList<Row> rows = {{"zh", "han", none},
                                 {"ja", "japanese", none},
                                 {"ko", "hangul", none},
                                 {"km", "khmer", none},
                                 {"th", "thai", none},
                                 {"lo", "lao", none},
                                 {"id", "latin", none},
                                 {"ms", "latin", none},
                                 {"fil", "latin", none},
                                 {"fr", "latin", one},
                                 {"ru", "cyrillic", {"one", "few"}},
                                 {"hi", "devanagari", one},
                                 {"my", "myanmar", none},
                                 {"ur", "arabic", one},
                                 {"es", "latin", one},
                                 {"pt", "latin", one}};
        for (const Row &row : rows)
            QTest::newRow(row.code) << QString(row.code) << QString(row.script) << row.forms;
    }
    void catalogues()
    {
        QFETCH(QString, code);
        QFETCH(QString, script);
        QFETCH(QStringList, forms);
        const QJsonObject english = loadCatalogue("en");
        const QJsonObject catalogue = loadCatalogue(code);
        // The English key set, with the special plural forms of each counted text this language writes instead of
        // English's.
        QStringList keys;
        for (const QString &key : english.keys()) {
            // '#' separates a text from its plural form. English's own forms are skipped here
            // because the expected ones are rebuilt from the base key below.
            if (key.contains('#'))
                continue;
            keys << key;
            // An English "#one" entry marks a text as counted. If "%1 bóng" has one, Russian must
            // hold "%1 bóng", "%1 bóng#one" and "%1 bóng#few", while Chinese must hold only "%1
            // bóng".
            if (english.contains(key + "#one")) {
                for (const QString &form : std::as_const(forms))
                    keys << key + '#' + form;
            }
        }
        // The "french without plasma" row of applyLanguage_data() depends on this absence to reach
        // the English fallback.
        if (script == "latin")
            keys.removeOne("Plasma");
        QStringList got = catalogue.keys();
        // Needed because the forms are appended in table order, with "#one" before "#few", which
        // is not alphabetical. With both sides sorted, only a missing or an extra key can make the
        // lists differ.
        keys.sort();
        got.sort();
        QCOMPARE(got, keys);

        // Inclusive code point ranges for each script. Latin has no entry, since Latin letters
        // could not tell a translation from English; those languages are compared with the English
        // values instead.
        const QHash<QString, QList<QPair<char32_t, char32_t>>> scripts = {
            {"han", {{0x4E00, 0x9FFF}}},
            {"japanese", {{0x3040, 0x30FF}, {0x4E00, 0x9FFF}}},
            {"hangul", {{0xAC00, 0xD7AF}, {0x1100, 0x11FF}, {0x3130, 0x318F}}},
            {"khmer", {{0x1780, 0x17FF}}},
            {"thai", {{0x0E00, 0x0E7F}}},
            {"lao", {{0x0E80, 0x0EFF}}},
            {"cyrillic", {{0x0400, 0x04FF}}},
            {"devanagari", {{0x0900, 0x097F}}},
            {"myanmar", {{0x1000, 0x109F}}},
            {"arabic", {{0x0600, 0x06FF}, {0x0750, 0x077F}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}}},
        };
        // Japanese dialogs say "OK" as everyone does; the cabinet label reads R(ow)-C(olumn) where the language's own
        // initials would be unreadable.
        const QSet<QPair<QString, QString>> international = {
            {"ja", "Đồng ý"}, {"hi", "H%1-C%2"}, {"ur", "H%1-C%2"}, {"km", "H%1-C%2"},
            // The output's name alone, which these markets write in Latin letters as their other entries do.
            {"km", "LED Matrix"}, {"th", "LED Matrix"}, {"lo", "LED Matrix"}, {"my", "LED Matrix"}};
        // One letter in the script is enough, so mixed values pass: "LED 点阵" is accepted because 点
        // is U+70B9, inside the Han range. Going through UCS-4 compares whole code points, not
        // halves of surrogate pairs.
        auto inScript = [&](const QString &value) {
            for (char32_t c : value.toUcs4()) {
                for (const auto &range : scripts.value(script)) {
                    if (c >= range.first && c <= range.second)
                        return true;
                }
            }
            return false;
        };
        // Letters only Vietnamese writes: a value left in the source language.
        auto vietnamese = [](const QString &value) {
            for (char32_t c : value.toUcs4()) {
                // Accented letters that other Latin-script languages also use, such as é or ô, are
                // left out, because they would flag correct French or Portuguese. The range
                // catches letters such as ả, U+1EA3, in "Cảnh".
                if ((c >= 0x1EA0 && c <= 0x1EF9) || c == U'ă' || c == U'Ă' || c == U'đ' || c == U'Đ' || c == U'ơ' ||
                    c == U'Ơ' || c == U'ư' || c == U'Ư')
                    return true;
            }
            return false;
        };
        const QRegularExpression placeholder("%\\d");
        int sameAsEnglish = 0;
        // Walks the expected keys, which by now are known to equal the catalogue's, so the plural
        // forms are checked like any other text.
        for (const QString &key : std::as_const(keys)) {
            const QString value = catalogue.value(key).toString();
            QVERIFY2(!value.isEmpty(), qPrintable(key));
            QStringList fromKey, fromValue;
            for (const auto &m : placeholder.globalMatch(key))
                fromKey << m.captured();
            for (const auto &m : placeholder.globalMatch(value))
                fromValue << m.captured();
            fromKey.sort();
            fromValue.sort();
            QVERIFY2(fromKey == fromValue, qPrintable(key + " → " + value));
            // Line breaks shape multi-line messages, and "&&" is how Qt widgets write a visible
            // ampersand, where a single one would mark an accelerator. Both must therefore occur
            // as often in the value as in the key.
            QVERIFY2(key.count("\n") == value.count("\n"), qPrintable(key));
            QVERIFY2(key.count("&&") == value.count("&&"), qPrintable(key));
            QVERIFY2(!vietnamese(value), qPrintable(key + " → " + value));
            // Latin-script values equal to English are only counted here and judged together after
            // the loop. Values in other scripts are judged one by one, apart from the listed
            // exceptions.
            if (script == "latin")
                sameAsEnglish += value == english.value(key).toString();
            else if (!international.contains({code, key}))
                QVERIFY2(inScript(value), qPrintable(key + " → " + value));
        }
        // Words the languages share with English (Volume, Transition, port) are fine; a catalogue left in English
        // is not.
        QVERIFY2(sameAsEnglish * 10 < int(keys.size()), qPrintable(QString::number(sameAsEnglish)));
    }

    // A count takes the form its language gives it, down to the sentence a counted text ends up in.
    void plurals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");
        // A whole sentence whose verb and noun both depend on the count, shared by the Russian and
        // Hindi rows.
        const QString first = "Chỉ %1 tệp đầu được đặt vào cảnh; tất cả đã có trong thư viện.";
        struct Row
        {
            const char *name, *code;
            qint64 n;
            QString source, shown;
        };
        // The numbers sit at the edges of the plural rules. In Russian, 21 ends in 1 and takes
        // "one", but 11 and 111 end in 11 and take the general form. 1024 ends in 24 and takes
        // "few", while 12 does not. Zero is singular in French but plural in English and Spanish.
        const QList<Row> rows = {
            {"vi has one form", "vi", 1, "%1 bóng", "1 bóng"},
            {"en 1", "en", 1, "%1 bóng", "1 pixel"},
            {"en 0", "en", 0, "%1 bóng", "0 pixels"},
            {"en 21", "en", 21, "%1 universe", "21 universes"},
            {"fr 0 is singular", "fr", 0, "%1 bóng", "0 pixel"},
            {"fr 2", "fr", 2, "%1 bóng", "2 pixels"},
            {"es 0 is plural", "es", 0, "%1 universe", "0 universos"},
            {"pt 1", "pt", 1, "%1 universe", "1 universo"},
            {"ru 1", "ru", 1, "%1 bóng", "1 пиксель"},
            {"ru 3", "ru", 3, "%1 bóng", "3 пикселя"},
            {"ru 5", "ru", 5, "%1 bóng", "5 пикселей"},
            {"ru 11", "ru", 11, "%1 bóng", "11 пикселей"},
            {"ru 12", "ru", 12, "%1 bóng", "12 пикселей"},
            {"ru 21", "ru", 21, "%1 bóng", "21 пиксель"},
            {"ru 111", "ru", 111, "%1 universe", "111 юниверсов"},
            {"ru 1024", "ru", 1024, "%1 universe", "1024 юниверса"},
            {"ru 64 files", "ru", 64, first, "В сцену помещены только первые 64 файла; все они есть в библиотеке."},
            {"hi 1 file", "hi", 1, first, "केवल पहली 1 फ़ाइल सीन में रखी गई; सभी लाइब्रेरी में हैं।"},
            {"ur 2 pixels", "ur", 2, "%1 bóng", "2 پکسلز"},
            {"zh has one form", "zh", 1, "%1 bóng", "1 个像素"},
        };
        for (const Row &row : rows)
            QTest::newRow(row.name) << QString(row.code) << row.n << row.source << row.shown;
    }
    void plurals()
    {
        QFETCH(QString, code);
        QFETCH(qint64, n);
        QFETCH(QString, source);
        QFETCH(QString, shown);
        i18n::applyLanguage(code);
        // trn() only picks the form for n and leaves %1 in place, so the caller has to fill in the
        // number. The temporary UTF-8 bytes live until the end of the full expression, so the
        // pointer stays valid during the call.
        QCOMPARE(i18n::trn(source.toUtf8().constData(), n).arg(n), shown);
    }

    // Two counts in one sentence must each choose their own form. The Russian row pairs 2 pixels,
    // "few", with 1 universe, "one", and the second English row makes both plural.
    void pluralsInTheMatrixSummary_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("start");
        QTest::newRow("vi") << "vi" << 1 << "1 bóng • 1 universe • nguồn 5V";
        QTest::newRow("en one") << "en" << 1 << "1 pixel • 1 universe • the 5V";
        QTest::newRow("en many") << "en" << 200 << "200 pixels • 2 universes • the 5V";
        QTest::newRow("ru") << "ru" << 2 << "2 пикселя • 1 юниверс • при";
    }
    void pluralsInTheMatrixSummary()
    {
        QFETCH(QString, code);
        QFETCH(int, width);
        QFETCH(QString, start);
        i18n::applyLanguage(code);
        // With 1 as the second argument the pixel count equals the width, so 200 must read "200
        // pixels". Only the start of the text is compared, which leaves the rest of the summary
        // free to change.
        const QString text = matrix::statusText(width, 1, 100);
        QVERIFY2(text.startsWith(start), qPrintable(text));
    }

    // Wording faults a native reader catches: French spaces before two-part punctuation, switcher terms translated
    // word for word, one word for two different commands.
    void wording_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("forbidden"); // a pattern no value may match
        // The first alternative finds punctuation after anything but a no-break space (U+00A0 or
        // U+202F), so an ordinary space or a letter before the colon fails. The second catches
        // punctuation that opens the text, where no character comes before it.
        QTest::newRow("fr space before : ; ? !") << "fr"
                                                 << "[^\u00a0\u202f][:;?!]|^[:;?!]";
        // Matching is case-sensitive, so the capitals hit only texts written that way, and ^
        // limits a word to the start of a value.
        QTest::newRow("id switcher terms") << "id"
                                           << "bingkai/|/dtk|BEKUKAN|POTONG|PUDAR|^Sapu|Oke";
        QTest::newRow("ms switcher terms") << "ms"
                                           << "bingkai/|BEKUKAN|POTONG|PUDAR|^Sapu|Kelegapan|Setuju";
        // With both ^ and $ the last word is rejected only as the entire text and stays allowed
        // inside a longer one.
        QTest::newRow("fil switcher terms") << "fil"
                                            << "Aklatan|Tingkad|^I-(FREEZE|CUT|FADE|BLACKOUT)|^Sige$";
        QTest::newRow("km border word for video frames") << "km"
                                                         << "ស៊ុម/វិនាទី|^ស៊ុម %1";
    }
    void wording()
    {
        QFETCH(QString, code);
        QFETCH(QString, forbidden);
        const QRegularExpression pattern(forbidden);
        // An invalid pattern matches nothing, so each value would pass unchecked.
        QVERIFY(pattern.isValid());
        const QJsonObject catalogue = loadCatalogue(code);
        // An empty catalogue would skip the loop below and pass without testing anything.
        QVERIFY(!catalogue.isEmpty());
        for (auto it = catalogue.begin(); it != catalogue.end(); ++it)
            QVERIFY2(!pattern.match(it.value().toString()).hasMatch(),
                     qPrintable(it.key() + " → " + it.value().toString()));
    }

    // One word for each thing the operator works with, in every text that names it: a text that drifts to a synonym
    // reads as a different thing.
    void oneWordPerConcept_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("words"); // scene, layer, library, preview, LED Matrix
        // The five words stand in the same order as the concepts in oneWordPerConcept(), which
        // pairs them by index.
        QTest::newRow("ko") << "ko" << QStringList{"씬", "레이어", "라이브러리", "미리보기", "LED 매트릭스"};
        QTest::newRow("hi") << "hi" << QStringList{"सीन", "लेयर", "लाइब्रेरी", "प्रीव्यू", "LED मैट्रिक्स"};
        QTest::newRow("ur") << "ur" << QStringList{"سین", "لیئر", "لائبریری", "پری ویو", "LED میٹرکس"};
        QTest::newRow("ms") << "ms" << QStringList{"adegan", "lapisan", "pustaka", "pratonton", "LED Matrix"};
        QTest::newRow("my") << "my" << QStringList{"မြင်ကွင်း", "အလွှာ", "စာကြည့်တိုက်", "ကြိုကြည့်", "LED Matrix"};
        QTest::newRow("zh") << "zh" << QStringList{"场景", "图层", "素材库", "预览", "LED 点阵"};
        QTest::newRow("th") << "th" << QStringList{"ฉาก", "เลเยอร์", "คลังสื่อ", "พรีวิว", "LED Matrix"};
        QTest::newRow("lo") << "lo" << QStringList{"ສາກ", "ຊັ້ນ", "ຄັງສື່", "ພາບຕົວຢ່າງ", "LED Matrix"};
        QTest::newRow("fil") << "fil" << QStringList{"eksena", "layer", "library", "preview", "LED Matrix"};
        QTest::newRow("id") << "id" << QStringList{"adegan", "lapisan", "pustaka", "pratinjau", "LED Matrix"};
        QTest::newRow("km") << "km" << QStringList{"ឈុត", "ស្រទាប់", "បណ្ណាល័យ", "មើលជាមុន", "LED Matrix"};
    }
    void oneWordPerConcept()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, words);
        // The source words; "chuyển cảnh" (transition) names something else with the word for scene.
        const QStringList concepts = {"cảnh", "lớp", "thư viện", "xem trước", "LED Matrix"};
        const QJsonObject catalogue = loadCatalogue(code);
        for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
            // Removes the plural suffix, turning "%1 bóng#one" into "%1 bóng", so each form is
            // checked against its source text. Only the transition phrase is cut out, so a text
            // that also names a scene elsewhere is still checked.
            const QString source = it.key().section('#', 0, 0).remove("chuyển cảnh", Qt::CaseInsensitive);
            for (int i = 0; i < concepts.size(); ++i) {
                // A text that names several concepts must contain each of their words. The
                // sentence about placed files in plurals_data() has both "cảnh" and "thư viện", so
                // its Hindi values need "सीन" as well as "लाइब्रेरी". Matching a substring lets
                // the word carry endings.
                if (source.contains(concepts.at(i), Qt::CaseInsensitive))
                    QVERIFY2(it.value().toString().contains(words.at(i), Qt::CaseInsensitive),
                             qPrintable(it.key() + " → " + it.value().toString()));
            }
        }
    }

    // A label takes its direction from the first letter of its text: Urdu texts that open with "LED" or "HTML" still
    // read right to left, and nothing else changes.
    void readingOrder_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("ur opening with LED") << "ur"
                                             << "BẬT MÀN LED" << true;
        QTest::newRow("ur opening with HTML") << "ur"
                                              << "Mã HTML:" << true;
        // Digits have no strong direction, so the first Urdu letter after the number decides and
        // no mark is needed.
        QTest::newRow("ur opening with a number") << "ur"
                                                  << "%1 bóng" << true;
        QTest::newRow("ur in its own script") << "ur"
                                              << "Cảnh 1" << true;
        // The value has no right-to-left letter and must stay left to right, so being in the Urdu
        // catalogue is not enough to earn a mark.
        QTest::newRow("ur cabinet label, Latin only") << "ur"
                                                      << "H%1-C%2" << false;
        QTest::newRow("fr") << "fr"
                            << "Mã HTML:" << false;
    }
    void readingOrder()
    {
        QFETCH(QString, code);
        QFETCH(QString, source);
        QFETCH(bool, rightToLeft);
        i18n::applyLanguage(code);
        const QString shown = i18n::translate(source);
        // isRightToLeft() goes by the first strongly directional character, and the mark U+200F
        // counts as one. A marked text that opens with Latin letters therefore reads as right to
        // left.
        QCOMPARE(shown.isRightToLeft(), rightToLeft);
        // the mark is added only where the text needs it
        QCOMPARE(shown.startsWith(QChar(0x200F)),
                 rightToLeft && !loadCatalogue(code).value(source).toString().isRightToLeft());
    }

    // Commands an operator must tell apart never share a word, in any language.
    void distinctCommands()
    {
        // Only the two texts within a pair are compared, so "CẮT" and "Cắt thẳng" may share a
        // word. The first text of a pair also identifies it in the list of exceptions below.
        const QList<QPair<QString, QString>> pairs = {
            {"Hoàn tác", "Hủy"}, {"BẬT MÀN LED", "TẮT MÀN LED"}, {"CẮT", "MỜ"}, {"Cắt thẳng", "Mờ dần"}};
        // French has written "Annuler" for both for decades; its readers tell them apart by place.
        const QSet<QPair<QString, QString>> conventional = {{"fr", "Hoàn tác"}};
        for (const auto &language : i18n::languages()) {
            // Switches the language for the whole process inside one test. cleanup() brings
            // Vietnamese back afterwards.
            i18n::applyLanguage(language.first);
            for (const auto &pair : pairs)
                QVERIFY2(conventional.contains({language.first, pair.first}) ||
                             i18n::translate(pair.first) != i18n::translate(pair.second),
                         qPrintable(language.first + ": " + pair.first + " = " + pair.second));
        }
    }

    // Qt's file and colour dialogs and the message box's details button speak the interface language: Qt's own
    // translation where the platform ships one, the catalogue elsewhere. Each row starts from French so the switch
    // shows Qt's translation is swapped, not kept.
    void standardDialogs_data()
    {
        // States whose wording is expected: true means Qt's own translation, false means the
        // catalogue.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("qtTranslated");
        QTest::newRow("vi") << "vi" << false;
        QTest::newRow("km") << "km" << false;
        QTest::newRow("ur") << "ur" << false;
        QTest::newRow("en") << "en" << false;
        QTest::newRow("fr") << "fr" << true;
        QTest::newRow("ru") << "ru" << true;
    }
    void standardDialogs()
    {
        QFETCH(QString, code);
        QFETCH(bool, qtTranslated);
        // This translator is loaded but never installed. It only supplies the expected texts and
        // has no influence on the dialogs.
        QTranslator qt;
        const QString qtName = QStringLiteral("qtbase_") + code;
        const bool haveQt = qt.load(qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        // Only rows that expect Qt's wording need its files. The others run without them, and the
        // skip comes before any language is switched.
        if (qtTranslated && !haveQt)
            QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
        applyInterfaceLanguage("fr");
        applyInterfaceLanguage(code);

        // (Qt's class, Qt's text, the catalogue's source text for it)
        struct Text
        {
            const char *context, *english, *source;
        };
        const QList<Text> fileTexts = {{"QFileDialog", "Look in:", "Tìm trong:"},
                                       {"QFileDialog", "File &name:", "Tên tệp:"},
                                       {"QFileDialog", "Files of type:", "Loại tệp:"}};
        const QList<Text> colourTexts = {{"QColorDialog", "&Basic colors", "Màu cơ bản"},
                                         {"QColorDialog", "&Custom colors", "Màu tự chọn"},
                                         {"QColorDialog", "&Pick Screen Color", "Lấy màu trên màn hình"},
                                         {"QColorDialog", "&Add to Custom Colors", "Thêm vào màu tự chọn"},
                                         {"QColorDialog", "Hu&e:", "Tông màu:"},
                                         {"QColorDialog", "&HTML:", "Mã HTML:"}};
        const QList<Text> boxTexts = {{"QMessageBox", "Show Details...", "Hiện chi tiết…"}};
        // Qt's translator gives an empty result for a text it lacks, and the catalogue's text is
        // then expected instead. Rows with qtTranslated false never ask it, even where a Qt file
        // for the language was found.
        auto expected = [&](const Text &text) {
            QString own = qtTranslated ? qt.translate(text.context, text.english) : QString();
            if (own.isEmpty())
                own = i18n::tr(text.source);
            return own.remove('&');
        };
        auto check = [&](const QWidget &dialog, const QList<Text> &texts) {
            const QStringList shown = shownTexts(dialog);
            for (const Text &text : texts) {
                QVERIFY2(shown.contains(expected(text)), qPrintable(expected(text) + " not in " + shown.join(" | ")));
                const QString english = QString::fromUtf8(text.english).remove('&');
                // The English text must be gone only where the translation differs from it.
                // Otherwise the English row, or a word both languages share, would fail for being
                // correct.
                if (expected(text) != english)
                    QVERIFY2(!shown.contains(english), text.english);
            }
            // Common button texts that the tables above leave out. They may appear only when the
            // interface is English.
            for (const QString english : {"Cancel", "Open", "Save"}) {
                if (code != "en")
                    QVERIFY2(!shown.contains(english), qPrintable(english + " in " + shown.join(" | ")));
            }
        };

        QFileDialog open;
        // The widget-based dialog has child labels and buttons that shownTexts() can search, while
        // a native one keeps its texts in the platform's own window.
        open.setOption(QFileDialog::DontUseNativeDialog);
        check(open, fileTexts);
        QFileDialog save;
        save.setOption(QFileDialog::DontUseNativeDialog);
        // Save mode changes the accept button from Open to Save, so both modes are needed to test
        // both words.
        save.setAcceptMode(QFileDialog::AcceptSave);
        check(save, fileTexts);
        QColorDialog colour;
        colour.setOption(QColorDialog::DontUseNativeDialog);
        check(colour, colourTexts);
        QMessageBox box(QMessageBox::Warning, "", "", QMessageBox::Ok);
        // The details button exists only once detailed text is set, so this must come before the
        // check.
        box.setDetailedText("details");
        check(box, boxTexts);
    }
};

// Supplies main() with a QApplication, which the fonts and dialogs need. The generated .moc is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestI18n)
#include "tst_i18n.moc"
