#include "app/startup.h"
#include "app/stylesheet.h"
#include "i18n/i18n.h"
#include "tests/support/files.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void configureAppliesIdentityStyleAndStoredLanguage()
    {
        QSettings("KORVELLE", "Lumivane by KORVELLE").setValue("language", "en");
        configureApplication(*qApp);
        QCOMPARE(QCoreApplication::applicationName(), QString("Lumivane by KORVELLE"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("2.2.0"));
        QCOMPARE(QCoreApplication::organizationName(), QString("KORVELLE"));
        QCOMPARE(qApp->styleSheet(), globalStyleSheet());
        qApp->setStyleSheet(QString()); // the sheet wraps the style; look beneath it
        QCOMPARE(QApplication::style()->name(), QString("fusion"));
        qApp->setStyleSheet(globalStyleSheet());
        QCOMPARE(QApplication::windowIcon().availableSizes().value(0), QSize(256, 256));
        QCOMPARE(i18n::currentLanguage(), QString("en"));
    }

    void emptySettingsMeanVietnamese()
    {
        QSettings().remove("language");
        configureApplication(*qApp);
        QCOMPARE(i18n::currentLanguage(), QString("vi"));
        QCOMPARE(i18n::tr("Mới"), QString("Mới"));
    }

    // The object names are the contract between the sheet and the panels: check what they paint.
    void styleSheetColoursByObjectName_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<bool>("inPanel");
        QTest::addColumn<QColor>("background");
        QTest::newRow("plain button") << "" << false << QColor("#232327");
        QTest::newRow("primary in a panel") << "primary" << true << QColor("#c81e16");
        QTest::newRow("donate in a panel") << "donate" << true << QColor("#ffffff");
    }
    void styleSheetColoursByObjectName()
    {
        QFETCH(QString, objectName);
        QFETCH(bool, inPanel);
        QFETCH(QColor, background);
        qApp->setStyleSheet(globalStyleSheet());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *holder = &window;
        if (inPanel) {
            auto *panel = new QFrame(&window);
            panel->setObjectName("panel");
            layout->addWidget(panel);
            holder = panel;
            new QVBoxLayout(panel);
        }
        auto *button = new QPushButton("  ", holder);
        button->setObjectName(objectName);
        button->setMinimumSize(120, 60);
        holder->layout() ? holder->layout()->addWidget(button) : layout->addWidget(button);
        window.resize(200, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = button->grab().toImage();
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2).name(), background.name());
    }

    void placeholderWindowOpensProject()
    {
        QSettings().remove("language");
        configureApplication(*qApp);
        QTemporaryDir dir;
        const QString path = dir.filePath("concert.lmvx");
        QVERIFY(support::writeFile(path, R"({"format":"kv-lumivane","width":640,"height":320,"zones":[{},{}]})"));
        MainWindow window;
        QCOMPARE(window.windowTitle(), QString("Dự án mới — Lumivane by KORVELLE"));
        QVERIFY(window.openProject(path));
        QCOMPARE(window.windowTitle(), QString("concert — Lumivane by KORVELLE"));
        QCOMPARE(window.statusText()->text(),
                 QString("Khung xuất 640 × 320 px   •   2 vùng LED   •   Đang phát: (chưa phát cảnh nào)"));
        window.markDirty();
        QCOMPARE(window.windowTitle(), QString("concert * — Lumivane by KORVELLE"));
    }
};

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("KORVELLE");
    QCoreApplication::setApplicationName("Lumivane by KORVELLE");
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
