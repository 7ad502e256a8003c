// The gradient statics and the hyperlink static: how far a gauge fills, the
// colours of its gradient, where its text goes, and what a link reports.
#include "gui/mainwindow/gradient_static.h"
#include "gui/mainwindow/hyperlink.h"
#include "support/screenshots.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace corvala;

namespace {

// Neither isWhitish nor isDarkish accepts this colour: its red of 179 is below 200 but above 90.
// The pixel tests need that to tell text from background.
const QColor kDialogColour(179, 203, 253);

// A parent painted in the main window's colour, as the gauges sit on it.
std::unique_ptr<QWidget> dialogBackground()
{
    auto w = std::make_unique<QWidget>();
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kDialogColour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    return w;
}

// The remainder is the unfilled share, so 0.2 gives a gauge filled to 80 percent. Red and blue
// stay at 0, so the green value alone tells how far along the gradient a pixel lies.
GaugeState greenGauge(double remainder, const QString &caption)
{
    GaugeState g;
    g.start = Rgb(0, 100, 0);
    g.end = Rgb(0, 180, 0);
    g.remainder = remainder;
    g.caption = caption;
    return g;
}

// The colour at a point in widget coordinates of a grab, also at 2x.
QColor at(const QImage &img, int x, int y)
{
    // On a display with ratio 2, widget column 159 is read from image column 318.
    const qreal dpr = img.devicePixelRatio();
    return img.pixelColor(int(x * dpr), int(y * dpr));
}

// The last condition drops bluish tones: the dialog colour has 253 - 179 = 74 and fails here as
// well as on red. White gives 0 and passes.
bool isWhitish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200 && qBlue(c) - qRed(c) < 30;
}
// The darkest fill used with this check, green at 100, is above the limit of 90 and so is not
// taken for dark text.
bool isDarkish(QRgb c)
{
    return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90;
}

// Whether the text line of a grab has light or dark text pixels in [x0, x1).
struct TextInk {
    bool light = false;
    bool dark = false;
};
// An empty range, x0 equal to x1, reports neither kind. The rows with nothing or everything filled
// rely on that.
TextInk inkBetween(const QImage &img, int x0, int x1, int lineHeight)
{
    TextInk ink;
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < lineHeight; ++y) {
            const QRgb c = at(img, x, y).rgb();
            ink.light = ink.light || isWhitish(c);
            ink.dark = ink.dark || isDarkish(c);
        }
    return ink;
}

} // namespace

// The fill and colour arithmetic is tested directly through static functions, the painting through
// pixels of a grabbed panel, and the link through input events. Widgets given the panel as parent
// are deleted with it.
class TestStatics : public QObject {
    Q_OBJECT

private slots:
    // The third column is the filled width in pixels, the complement of the remainder.
    void filledWidth_data()
    {
        QTest::addColumn<double>("remainder");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("filled");
        QTest::newRow("nothing filled") << 1.0 << 200 << 0;
        // A remainder of 0.99 leaves one percent filled, 2 of 200 pixels.
        QTest::newRow("lowest stored remainder") << 0.99 << 200 << 2;
        QTest::newRow("highest stored fill") << 0.01 << 200 << 198;
        // In binary floating point 1.0 - 0.8 is slightly below 0.2. That tiny shortfall must not
        // cost a percent: counting only 19 would give 162 instead of 160.
        QTest::newRow("capacity band 0.8") << (1.0 - 0.8) << 200 << 160;
        // Half of 37 is 18.5. The unfilled part gets 18 pixels and the fill the remaining 19.
        QTest::newRow("odd width") << 0.5 << 37 << 19;
        // The remainder counts as 25 whole percent, so 75 pixels are filled.
        QTest::newRow("partial percent truncates") << 0.255 << 100 << 75;
        QTest::newRow("full") << 0.0 << 120 << 120;
    }

    void filledWidth()
    {
        QFETCH(double, remainder);
        QFETCH(int, width);
        QFETCH(int, filled);
        QCOMPARE(CGradientStatic::filledWidth(remainder, width), filled);
    }

    void bandColours()
    {
        const Rgb start(0, 0, 205), end(159, 191, 255);
        QCOMPARE(CGradientStatic::bandColour(start, end, 0), QColor(0, 0, 205));
        // Band 255 would be the end colour; the last band drawn stops short.
        QCOMPARE(CGradientStatic::bandColour(start, end, 254), QColor(158, 190, 254));
        // A falling channel: (60 - 115) * 128 / 255 is about -27.6, cut towards zero to -27, which
        // gives 88. Flooring would give 87. Red is equal at both ends and stays at 250.
        QCOMPARE(CGradientStatic::bandColour(Rgb(250, 115, 70), Rgb(250, 60, 0), 128), QColor(250, 88, 35));
    }

    // The gauge is 200 wide and 80 percent filled, so columns 0 to 159 carry the gradient and 160
    // to 199 show the panel.
    void paintsFillGradientAndText()
    {
        auto panel = dialogBackground();
        auto *gauge = new CGradientStatic(panel.get());
        gauge->setGeometry(0, 0, 200, 40);
        gauge->setGauge(greenGauge(1.0 - 0.8, QStringLiteral("120G")));
        panel->resize(220, 40);
        // grab() renders the panel and its children without the window being on screen.
        const QImage img = panel->grab().toImage();
        const int y = 35; // below the text line
        // Starts 3 pixels left of the control: the first column is a little
        // past the start colour, not exactly it.
        const QColor first = at(img, 0, y);
        QVERIFY2(first.green() > 100 && first.green() < 106 && first.red() == 0 && first.blue() == 0,
                 qPrintable(first.name()));
        // The last filled column must come close to the end colour of 180 without reaching it.
        const QColor last = at(img, 159, y);
        QVERIFY2(last.green() >= 178 && last.green() < 180, qPrintable(last.name()));
        // The gradient only rises from left to right.
        for (int x = 1; x < 160; ++x)
            QVERIFY(at(img, x, y).green() >= at(img, x - 1, y).green());
        // Past the fill the dialog shows through.
        QCOMPARE(at(img, 160, y), kDialogColour);
        QCOMPARE(at(img, 199, y), kDialogColour);
        // The caption, white, at the top left.
        bool text = false;
        // Looks through the first 40 columns of one text line and stops at the first hit. Neither
        // the green fill nor the dialog colour counts as whitish, so a hit can only be text.
        for (int x = 0; x < 40 && !text; ++x)
            for (int yy = 0; yy < gauge->fontMetrics().height() && !text; ++yy)
                text = isWhitish(at(img, x, yy).rgb());
        QVERIFY(text);
    }

    // Row 28 lies below the caption, so a remainder of 1.0 must leave the plain dialog colour in
    // all 120 columns.
    void emptyGaugeShowsOnlyText()
    {
        auto panel = dialogBackground();
        auto *gauge = new CGradientStatic(panel.get());
        gauge->setGeometry(0, 0, 120, 30);
        gauge->setGauge(greenGauge(1.0, QStringLiteral("0.0G")));
        panel->resize(120, 30);
        const QImage img = panel->grab().toImage();
        for (int x = 0; x < 120; ++x)
            QCOMPARE(at(img, x, 28), kDialogColour);
    }

    // The light text colour is kept over the fill; over the unfilled part,
    // where the light dialog colour shows, the text turns dark.
    void textReadableOverFillAndBackground_data()
    {
        QTest::addColumn<double>("remainder");
        QTest::addColumn<int>("split"); // where the fill ends, in pixels of a 120-pixel gauge
        QTest::newRow("nothing filled") << 1.0 << 0;
        QTest::newRow("all filled") << 0.0 << 120;
        // A quarter of 120 pixels is filled, so the colour change falls at column 30, within the
        // caption.
        QTest::newRow("fill ends inside the text") << 0.75 << 30;
    }
    // Looks for text pixels separately on each side of the split, so a caption painted in one
    // colour throughout fails the middle row.
    void textReadableOverFillAndBackground()
    {
        QFETCH(double, remainder);
        QFETCH(int, split);
        auto panel = dialogBackground();
        auto *gauge = new CGradientStatic(panel.get());
        gauge->setGeometry(0, 0, 120, 30);
        // Twenty digits make the caption long enough to have ink on both sides of column 30.
        gauge->setGauge(greenGauge(remainder, QStringLiteral("88888888888888888888")));
        panel->resize(120, 30);
        const QImage img = panel->grab().toImage();
        const int line = gauge->fontMetrics().height();
        const TextInk onFill = inkBetween(img, 0, split, line);
        const TextInk onBackground = inkBetween(img, split, 120, line);
        // With a split of 0 this range is empty and no light ink is expected. With 120 the same
        // holds for the dark ink on the other side.
        QCOMPARE(onFill.light, split > 0);
        QVERIFY(!onFill.dark);
        QCOMPARE(onBackground.dark, split < 120);
        QVERIFY(!onBackground.light);
    }

    void textIndentMovesCaption()
    {
        auto panel = dialogBackground();
        auto *band = new CGradientStatic(panel.get());
        GaugeState g;
        g.start = Rgb(0, 0, 205);
        g.end = Rgb(159, 191, 255);
        // One percent unfilled leaves 396 of the 400 columns filled, so the start of the caption
        // lies on the fill and is light.
        g.remainder = 0.01;
        g.caption = QStringLiteral("您可能还会喜欢下列影片");
        g.textIndent = 12;
        band->setGeometry(0, 0, 400, band->sizeHint().height());
        band->setGauge(g);
        panel->resize(400, band->height());
        const QImage img = panel->grab().toImage();
        int firstTextColumn = -1;
        // Scans image pixels column by column, so the first hit is the leftmost text column. The
        // break leaves the inner loop, and the outer one ends because the result is no longer
        // negative.
        for (int x = 0; x < img.width() && firstTextColumn < 0; ++x)
            for (int y = 0; y < img.height(); ++y)
                if (isWhitish(img.pixel(x, y))) {
                    firstTextColumn = int(x / img.devicePixelRatio());
                    break;
                }
        // If no text was found the value is still -1 and fails here.
        QVERIFY(firstTextColumn >= 12);
        // The few columns above the indent of 12 allow for the blank edge of the first character.
        QVERIFY(firstTextColumn < 20);
        // The whole caption fits the height the widget asks for.
        QCOMPARE(band->sizeHint().height(), band->fontMetrics().height());
    }

    // Each row pairs an input with the number of signals it must cause. A release outside, the
    // right button and a disabled link must cause none.
    void linkActivation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("emitted");
        QTest::newRow("click") << QStringLiteral("click") << true << 1;
        QTest::newRow("released outside") << QStringLiteral("dragout") << true << 0;
        QTest::newRow("space") << QStringLiteral("space") << true << 1;
        QTest::newRow("enter") << QStringLiteral("enter") << true << 1;
        QTest::newRow("right click") << QStringLiteral("right") << true << 0;
        QTest::newRow("disabled click") << QStringLiteral("click") << false << 0;
    }

    void linkActivation()
    {
        QFETCH(QString, how);
        QFETCH(bool, enabled);
        QFETCH(int, emitted);
        auto panel = dialogBackground();
        auto *link = new CHyperLink(QStringLiteral("会员特权"), panel.get());
        link->setUrl(QStringLiteral("http://shop.example/viphelp.htm"));
        // Input positions are relative to the link: (5, 5) is inside its 80 by 30 pixels, and x =
        // 200 is well outside.
        link->setGeometry(10, 10, 80, 30);
        link->setEnabled(enabled);
        panel->resize(120, 60);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // Must be connected before the input is sent, or the signal would be missed.
        QSignalSpy spy(link, &CHyperLink::clicked);
        if (how == QLatin1String("click")) {
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == QLatin1String("right")) {
            QTest::mouseClick(link, Qt::RightButton, {}, QPoint(5, 5));
        } else if (how == QLatin1String("dragout")) {
            QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
            // Sent to the link itself, as a real mouse grab would do, so the link has to judge
            // from the position that the pointer has left.
            QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(200, 5));
        } else {
            link->setFocus();
            QTest::keyClick(link, how == QLatin1String("space") ? Qt::Key_Space : Qt::Key_Return);
        }
        QCOMPARE(spy.count(), emitted);
        // Only rows with a signal have an entry to read; at(0) on an empty spy would be out of
        // range.
        if (emitted) {
            QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("http://shop.example/viphelp.htm"));
            QVERIFY(link->visited());
        }
    }

    void linkLooksAndWraps()
    {
        CHyperLink link(QStringLiteral("会员特权"));
        link.setUrl(QStringLiteral("http://shop.example/viphelp.htm"));
        QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(link.toolTip(), QStringLiteral("http://shop.example/viphelp.htm"));
        QVERIFY(link.focusPolicy() & Qt::TabFocus);
        const QFontMetrics fm(link.font());
        // At its own preferred width the text needs no break. The limit of two line spacings
        // leaves room for margins.
        const int oneLine = link.heightForWidth(link.sizeHint().width());
        QVERIFY(oneLine < 2 * fm.lineSpacing());
        // A link narrower than its text breaks between the characters.
        const int twoChars = fm.horizontalAdvance(QStringLiteral("会员")) + 4;
        // The caption has four characters and the width holds two, so at least two lines are
        // needed.
        QVERIFY(link.heightForWidth(twoChars) >= 2 * fm.height());
        // If the minimum were wider than this, a layout could not make the link narrow enough to
        // wrap.
        QVERIFY(link.minimumSizeHint().width() < twoChars);
    }

    // Lays out the gauges and both forms of the link for a picture; no pixels are checked. The
    // widgets start without a parent, and adding them to the panel's layout hands them over to the
    // panel.
    void screenshot()
    {
        auto panel = dialogBackground();
        auto *layout = new QVBoxLayout(panel.get());
        auto *band = new CGradientStatic;
        GaugeState related;
        related.start = Rgb(0, 0, 205);
        related.end = Rgb(159, 191, 255);
        related.remainder = 0.01;
        related.caption = QStringLiteral("您可能还会喜欢下列影片");
        related.textIndent = 6;
        band->setGauge(related);
        auto *capacity = new CGradientStatic;
        capacity->setGauge(greenGauge(1.0 - 0.8, QStringLiteral("1200G")));
        auto *total = new CGradientStatic;
        GaugeState full = greenGauge(0.01, QStringLiteral("1195.37G"));
        // Replaces the green end colour, so this nearly full gauge runs from green to red.
        full.end = Rgb(255, 0, 0);
        total->setGauge(full);
        auto *card = new CGradientStatic;
        GaugeState cardState = greenGauge(1.0 - 0.2, QStringLiteral("35.00G"));
        cardState.start = Rgb(250, 115, 70);
        cardState.end = Rgb(250, 60, 0);
        card->setGauge(cardState);
        auto *link = new CHyperLink(QStringLiteral("会员特权"));
        // Room for two of the four characters forces a break. The width has to be fixed first,
        // because the height on the next line is worked out from it.
        link->setFixedWidth(link->fontMetrics().horizontalAdvance(QStringLiteral("会员")) + 4);
        link->setFixedHeight(link->heightForWidth(link->width()));
        layout->addWidget(band);
        for (CGradientStatic *g : {capacity, total, card}) {
            g->setFixedWidth(90);
            layout->addWidget(g);
        }
        // The same caption without a fixed width, to show the unbroken form next to the wrapped
        // one.
        layout->addWidget(new CHyperLink(QStringLiteral("会员特权")));
        layout->addWidget(link);
        // Taken after all widgets are added, since the size hint covers what the layout holds at
        // that time.
        panel->resize(420, panel->sizeHint().height());
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QVERIFY(testing::saveScreenshot(*panel, QStringLiteral("gauges-and-link.png")));
    }
};

CORVALA_TEST_CLASS(TestStatics)

#include "test_statics.moc"
