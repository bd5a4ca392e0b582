#include "app/startup.h"
#include "i18n/i18n.h"
#include "tests/support/files.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestI18n : public QObject
{
    Q_OBJECT

private:
    QString overridePath(const QString &code) const
    {
        return QCoreApplication::applicationDirPath() + "/lang/" + code + ".json";
    }
    void writeJson(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(support::writeFile(path, bytes));
    }

private slots:
    void initTestCase() { cleanup(); } // a crashed earlier run may have left override files

    void cleanup()
    {
        QFile::remove(overridePath("vi"));
        QFile::remove(overridePath("en"));
        applyInterfaceLanguage("vi");
    }

    void languageTable()
    {
        const auto &langs = i18n::languages();
        QCOMPARE(langs.size(), 18);
        QCOMPARE(langs.first().first, QString("vi"));
        QCOMPARE(langs.at(1).second, QString("English"));
        QCOMPARE(langs.at(15).first, QString("ur"));
        QCOMPARE(langs.last().second, QString("Português"));
    }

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
        QCOMPARE(i18n::tr("not a catalogue key"), QString("not a catalogue key"));
    }

    void overrideFileReplacesAndIgnoresEmpty()
    {
        writeJson(overridePath("en"), R"({"Mới": "Fresh", "Mở": "", "Lưu": 5, "Extra key": "Extra"})");
        i18n::applyLanguage("en");
        QCOMPARE(i18n::tr("Mới"), QString("Fresh"));
        QCOMPARE(i18n::tr("Mở"), QString("Open"));  // empty value does not blank the built-in one
        QCOMPARE(i18n::tr("Lưu"), QString("Save")); // a non-string value is ignored
        QCOMPARE(i18n::tr("Extra key"), QString("Extra"));
    }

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
        i18n::applyLanguage("vi");
        i18n::loadCatalogue(dir.filePath("missing.json"));
        writeJson(dir.filePath("broken.json"), "{\"Mới\": \"New\""); // truncated
        i18n::loadCatalogue(dir.filePath("broken.json"));
        writeJson(dir.filePath("array.json"), "[\"Mới\", \"New\"]");
        i18n::loadCatalogue(dir.filePath("array.json"));
        QCOMPARE(i18n::tr("Mới"), QString("Mới"));
        writeJson(dir.filePath("later.json"), R"({"Mới": "Later"})");
        i18n::loadCatalogue(dir.filePath("later.json"));
        QCOMPARE(i18n::tr("Mới"), QString("Later"));
    }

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
            QMessageBox box;
            box.setStandardButtons(buttons.at(i));
            QCOMPARE(box.button(buttons.at(i))->text().remove('&'), texts.at(i));
        }
    }

    void urduFontAndDirection()
    {
        const QFont before = QApplication::font();
        applyInterfaceLanguage("ur");
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        const QStringList families = QApplication::font().families();
        QVERIFY(families.size() >= 3);
        QCOMPARE(families.at(0), QString("Segoe UI"));
        QCOMPARE(families.at(1), QString("Noto Naskh Arabic"));
        QCOMPARE(families.at(2), before.family());
        applyInterfaceLanguage("ru");
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(QApplication::font(), before);
    }

    // Every English value keeps its source text's placeholders, so no message loses an argument.
    void englishCatalogueComplete()
    {
        QFile f(":/lang/en.json");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonObject catalogue = QJsonDocument::fromJson(f.readAll(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(catalogue.size(), 270);
        const QRegularExpression placeholder("%\\d");
        for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
            QVERIFY2(it.value().isString() && !it.value().toString().isEmpty(), qPrintable(it.key()));
            QStringList fromKey, fromValue;
            for (const auto &m : placeholder.globalMatch(it.key()))
                fromKey << m.captured();
            for (const auto &m : placeholder.globalMatch(it.value().toString()))
                fromValue << m.captured();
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
        const QList<QPair<const char *, const char *>> rows = {
            {"zh", "han"},     {"ja", "japanese"}, {"ko", "hangul"},   {"km", "khmer"},
            {"th", "thai"},    {"lo", "lao"},      {"id", "latin"},    {"ms", "latin"},
            {"fil", "latin"},  {"fr", "latin"},    {"ru", "cyrillic"}, {"hi", "devanagari"},
            {"my", "myanmar"}, {"ur", "arabic"},   {"es", "latin"},    {"pt", "latin"}};
        for (const auto &row : rows)
            QTest::newRow(row.first) << QString(row.first) << QString(row.second);
    }
    void catalogues()
    {
        QFETCH(QString, code);
        QFETCH(QString, script);
        auto load = [](const QString &name) {
            QFile f(":/lang/" + name + ".json");
            if (!f.open(QIODevice::ReadOnly))
                return QJsonObject();
            return QJsonDocument::fromJson(f.readAll()).object();
        };
        const QJsonObject english = load("en");
        const QJsonObject catalogue = load(code);
        QStringList keys = english.keys();
        if (script == "latin")
            keys.removeOne("Plasma");
        QStringList got = catalogue.keys();
        keys.sort();
        got.sort();
        QCOMPARE(got, keys);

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
        // Japanese dialogs say "OK" as everyone does.
        const QSet<QPair<QString, QString>> international = {{"ja", "Đồng ý"}};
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
                if ((c >= 0x1EA0 && c <= 0x1EF9) || c == U'ă' || c == U'Ă' || c == U'đ' || c == U'Đ' || c == U'ơ' ||
                    c == U'Ơ' || c == U'ư' || c == U'Ư')
                    return true;
            }
            return false;
        };
        const QRegularExpression placeholder("%\\d");
        int sameAsEnglish = 0;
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
            QVERIFY2(key.count("\n") == value.count("\n"), qPrintable(key));
            QVERIFY2(key.count("&&") == value.count("&&"), qPrintable(key));
            QVERIFY2(!vietnamese(value), qPrintable(key + " → " + value));
            if (script == "latin")
                sameAsEnglish += value == english.value(key).toString();
            else if (!international.contains({code, key}))
                QVERIFY2(inScript(value), qPrintable(key + " → " + value));
        }
        // Words the languages share with English (Volume, Transition, port) are fine; a catalogue left in English
        // is not.
        QVERIFY2(sameAsEnglish * 10 < int(keys.size()), qPrintable(QString::number(sameAsEnglish)));
    }
};

QTEST_MAIN(TestI18n)
#include "tst_i18n.moc"
