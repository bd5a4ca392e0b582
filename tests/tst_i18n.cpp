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
        QTest::addColumn<QString>("scene1");
        QTest::newRow("source language") << "vi" << "vi" << "Cảnh 1";
        QTest::newRow("english") << "en" << "en" << "Scene 1";
        // A language without its own catalogue entry falls back to English, never to Vietnamese.
        QTest::newRow("french falls back to english") << "fr" << "fr" << "Scene 1";
        QTest::newRow("unknown code") << "xx" << "vi" << "Cảnh 1";
        QTest::newRow("codes are case-sensitive") << "EN" << "vi" << "Cảnh 1";
    }
    void applyLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, current);
        QFETCH(QString, scene1);
        i18n::applyLanguage(code);
        QCOMPARE(i18n::currentLanguage(), current);
        QCOMPARE(i18n::tr("Cảnh 1"), scene1);
        QCOMPARE(i18n::tr("not a catalogue key"), QString("not a catalogue key"));
    }

    void overrideFileReplacesAndIgnoresEmpty()
    {
        writeJson(overridePath("en"), R"({"Mới": "Fresh", "Mở": "", "Lưu": 5, "Extra key": "Extra"})");
        i18n::applyLanguage("en");
        QCOMPARE(i18n::tr("Mới"), QString("Fresh"));
        QCOMPARE(i18n::tr("Mở"), QString("Open"));   // empty value does not blank the built-in one
        QCOMPARE(i18n::tr("Lưu"), QString("Save"));  // a non-string value is ignored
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
        const QList<QMessageBox::StandardButton> buttons = {QMessageBox::Ok,   QMessageBox::Cancel,  QMessageBox::Yes,
                                                            QMessageBox::No,   QMessageBox::Save,    QMessageBox::Discard,
                                                            QMessageBox::Close};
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
        QCOMPARE(catalogue.size(), 231);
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
};

QTEST_MAIN(TestI18n)
#include "tst_i18n.moc"
