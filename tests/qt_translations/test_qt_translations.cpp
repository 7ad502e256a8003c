// Qt's standard buttons and dialogs speak Chinese once the program has
// loaded Qt's zh_CN catalogue, whatever the system locale says. The build
// machine installs the catalogue with the other dependencies, so a missing
// one is a failure here, not a reason to skip.

#include "gui/shell/qt_translations.h"
#include "support/test_runner.h"

#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace corvala;

class TestQtTranslations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void standardButtonsInChinese_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << QStringLiteral("确定");
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("取消");
        QTest::newRow("yes") << int(QDialogButtonBox::Yes) << QStringLiteral("是");
        QTest::newRow("close") << int(QDialogButtonBox::Close) << QStringLiteral("关闭");
    }

    void standardButtonsInChinese()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        QTranslator translator;
        QVERIFY2(loadQtChineseTranslations(translator),
                 qPrintable(QStringLiteral("no zh_CN catalogue in %1 (install qt6-translations-l10n)")
                                .arg(qtTranslationsFolder())));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QDialogButtonBox box{QDialogButtonBox::StandardButton(button)};
        const QString shown = box.button(QDialogButtonBox::StandardButton(button))->text().remove(QLatin1Char('&'));
        QCoreApplication::removeTranslator(&translator);
        // Mnemonics aside ("取消(&C)"), the caption is the Chinese one.
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
    }

    void withoutCatalogueTheEnglishTextsStay()
    {
        QTemporaryDir empty;
        QTranslator translator;
        QVERIFY(!loadQtChineseTranslations(translator, empty.path()));
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancel"));
    }
};

CORVALA_TEST_CLASS(TestQtTranslations)
CORVALA_TEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
