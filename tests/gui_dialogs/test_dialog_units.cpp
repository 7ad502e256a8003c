// Dialog units to pixels: the base units of a font and the rounding of the
// conversion, which decides whether controls that touch in the template still
// touch on screen.
#include "gui/common/dialog_units.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

using namespace corvala;

class TestDialogUnits : public QObject {
    Q_OBJECT

private slots:
    void convert_data()
    {
        QTest::addColumn<int>("baseWidth");
        QTest::addColumn<int>("baseHeight");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("xPixels");
        QTest::addColumn<int>("yPixels");
        // 6 x 13: the base units of the classic 8 pt dialog font.
        QTest::newRow("zero") << 6 << 13 << 0 << 0 << 0;
        QTest::newRow("one unit rounds half up") << 6 << 13 << 1 << 2 << 2; // 1.5 and 1.625
        QTest::newRow("four units are one char") << 6 << 13 << 4 << 6 << 7; // 6 and 6.5
        QTest::newRow("eight units are one line") << 6 << 13 << 8 << 12 << 13;
        QTest::newRow("main window width") << 6 << 13 << 526 << 789 << 855; // 789 and 854.75
        QTest::newRow("negative rounds away from zero") << 6 << 13 << -1 << -2 << -2;
        QTest::newRow("large font") << 9 << 19 << 180 << 405 << 428; // 405 and 427.5
    }

    void convert()
    {
        QFETCH(int, baseWidth);
        QFETCH(int, baseHeight);
        QFETCH(int, units);
        QFETCH(int, xPixels);
        QFETCH(int, yPixels);
        const DialogUnits du(baseWidth, baseHeight);
        QCOMPARE(du.x(units), xPixels);
        QCOMPARE(du.y(units), yPixels);
        QCOMPARE(du.size(units, units), QSize(xPixels, yPixels));
    }

    void adjacentRectsShareEdges()
    {
        // Two controls side by side in the template: 10 + 33 ends where the
        // next begins (43), so no gap and no overlap appears between them
        // whatever rounding the single widths get.
        const DialogUnits du(7, 15);
        const QRect a = du.rect(10, 15, 33, 9);
        const QRect b = du.rect(43, 24, 50, 14);
        QCOMPARE(a.right() + 1, b.left());
        QCOMPARE(a.bottom() + 1, b.top());
        QCOMPARE(a.topLeft(), QPoint(du.x(10), du.y(15)));
        QCOMPARE(b.width(), du.x(93) - du.x(43));
    }

    void measuredFromFont_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("8 pt") << 8;
        QTest::newRow("9 pt") << 9;
        QTest::newRow("16 pt") << 16;
    }

    void measuredFromFont()
    {
        QFETCH(int, pointSize);
        QFont font = QApplication::font();
        font.setPointSize(pointSize);
        const DialogUnits du(font);
        const QFontMetrics fm(font);
        // Four horizontal units hold an average letter: the 52 letters laid
        // out take 52 of them, give or take the rounding of the average.
        const int letters =
            fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        QVERIFY2(qAbs(du.x(52 * 4) - letters) <= 26,
                 qPrintable(QStringLiteral("%1 vs %2").arg(du.x(208)).arg(letters)));
        QCOMPARE(du.y(8), fm.height());
        // A bigger font gives bigger units: templates scale with the font.
        QFont bigger = font;
        bigger.setPointSize(pointSize * 2);
        const DialogUnits big(bigger);
        QVERIFY(big.baseWidth() > du.baseWidth());
        QVERIFY(big.baseHeight() > du.baseHeight());
    }
};

CORVALA_TEST_CLASS(TestDialogUnits)

#include "test_dialog_units.moc"
