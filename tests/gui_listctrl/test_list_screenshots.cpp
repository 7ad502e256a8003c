// Writes pictures of a populated film-like list into the build folder
// (screenshots/listctrl-*.png) for people to look at, and checks the pixels
// that must come out of the look: stripes, selected frames, coloured cells,
// progress bars and the header.

#include "core/catalogue/film_record.h"
#include "core/listviews/film_list_view.h"
#include "gui/listctrl/list_impl.h"
#include "gui/listctrl/list_resources.h"
#include "support/film_fixture.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace corvala;
using namespace corvala::testing;

class TestListScreenshots : public QObject {
    Q_OBJECT

    QString m_dir;

    void save(QWidget &w, const QString &name)
    {
        const QImage img = w.grab().toImage();
        QVERIFY(img.save(m_dir + QLatin1Char('/') + name));
    }

private slots:
    void initTestCase()
    {
        m_dir = QStringLiteral(CORVALA_BINARY_DIR) + QStringLiteral("/screenshots");
        QDir().mkpath(m_dir);
    }

    void filmList()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        CListCtrlData model(1000);
        CListImpl list;
        layout->addWidget(edit);
        layout->addWidget(&list);
        QVERIFY(list.Attach(&model));
        list.SetImageList(filmIconImages(list.devicePixelRatioF()));
        addFilmColumns(model);
        fillFilms(model, 60);
        model.SetSortState(10, true);
        model.SortItems(10); // newest first, as the film list shows it
        model.SelectRow(4, 2, false, false);
        model.SelectRow(7, 2, true, false);
        window.resize(1100, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        list.setFocus();
        QTRY_VERIFY(list.hasFocus());
        save(window, QStringLiteral("listctrl-film-focus.png"));

        // Selected rows keep a frame without the focus, in grey.
        edit->setFocus();
        QTRY_VERIFY(!list.hasFocus());
        save(window, QStringLiteral("listctrl-film-nofocus.png"));

        const QImage img = list.viewport()->grab().toImage();
        const int hh = list.HeaderHeight();
        auto rgbAt = [&](int x, int y) { return img.pixelColor(x, y).rgb() & 0xFFFFFFu; };
        // header band in the header colour (away from text and separators)
        QCOMPARE(rgbAt(list.CellRect(0, 9).left() + 2, hh / 2 + 6), 0x8FBFFFu);
        // plain rows show their stripes at the right end of a cell; a
        // coloured cell is a box in its own colour; a selected row without
        // focus shows its light grey gradient
        const Rgb windowColour = model.GetSystemColours().window;
        int checked = 0;
        for (int r = 0; r < 12; ++r) {
            const QRect cell = list.CellRect(r, 1);
            const Rgb bg = model.GetCell(r, 1)->background;
            const quint32 px = rgbAt(cell.right() - 1, cell.top() + 2);
            if (model.IsSelected(r) && bg == windowColour) {
                const QColor c = img.pixelColor(cell.right() - 1, cell.top() + 3);
                QVERIFY2(c.red() >= 240 && c.red() == c.green(), qPrintable(c.name()));
                checked |= 1;
            } else if (bg == windowColour) {
                QCOMPARE(px, r % 2 ? 0xDEE3E7u : 0xEFEFEFu);
                checked |= r % 2 ? 2 : 4;
            } else {
                QCOMPARE(px, bg.toArgb() & 0xFFFFFFu);
                checked |= 8;
            }
        }
        QCOMPARE(checked, 15); // every kind of row was looked at

        // the same content at a device pixel ratio of 2, as on a HiDPI screen
        QImage hidpi(list.viewport()->size() * 2, QImage::Format_ARGB32_Premultiplied);
        hidpi.setDevicePixelRatio(2.0);
        {
            QPainter p(&hidpi);
            list.PaintTo(p, list.viewport()->rect());
        }
        QVERIFY(hidpi.copy(0, 0, 900, 300).save(m_dir + QStringLiteral("/listctrl-film-hidpi.png")));

        model.SetCustomLook(false);
        list.SetCustomLook(false);
        save(window, QStringLiteral("listctrl-film-systemlook.png"));
    }

    // The film list as the program fills it: its own columns, rows and looks
    // from film records.
    void filmRecords()
    {
        CListCtrlData model(1000);
        CListImpl list;
        QVERIFY(list.Attach(&model));
        list.SetImageList(filmIconImages(list.devicePixelRatioF()));
        addFilmListColumns(model, false);
        QCOMPARE(model.GetColumnCount(), 11);
        const char *names[][2] = {{"肖申克的救赎", "The Shawshank Redemption"},
                                  {"阿甘正传", "Forrest Gump"},
                                  {"盗梦空间", "Inception"},
                                  {"这个杀手不太冷", "Léon"},
                                  {"海上钢琴师", "The Legend of 1900"},
                                  {"楚门的世界", "The Truman Show"},
                                  {"疯狂动物城", "Zootopia"},
                                  {"寻梦环游记", "Coco"}};
        model.SetRedraw(false);
        for (int i = 0; i < 24; ++i) {
            FilmRecord f;
            f.id = 5001 + i * 7;
            f.setCategory(i % 3 ? QStringLiteral("剧情") : QStringLiteral("动画"));
            f.setChineseName(QString::fromUtf8(names[i % 8][0]));
            f.setEnglishName(QString::fromUtf8(names[i % 8][1]));
            f.setReleaseDate(QStringLiteral("%1-%2-01").arg(1994 + i).arg(1 + i % 12, 2, 10, QLatin1Char('0')));
            f.setImdbScore(QString::number(7.0 + (i % 25) / 10.0, 'f', 1));
            f.setPopularity(QString::number((i * 29) % 120));
            f.setSizeGb(QStringLiteral("%1").arg(10 + (i * 11) % 80, 2, 10, QLatin1Char('0')));
            f.setFormat(QStringLiteral("1080P BluRay x264 DTS"));
            f.setSubtitles(QStringLiteral("中英"));
            f.setUpdateDate(QStringLiteral("2026-11-%1").arg(1 + i, 2, 10, QLatin1Char('0')));
            f.selected = i % 6 == 2;
            f.watched = i % 5 == 3;
            f.highlighted = i % 7 == 1;
            f.nameCellFlag = i % 4 == 0;
            QVERIFY(addFilmRow(model, f, false) >= 0);
        }
        sortFilmListNewestFirst(model);
        model.SetRedraw(true);
        model.SelectRow(1, 2, false, false);
        list.resize(1000, list.HeaderHeight() + 16 * list.RowHeight() + 4);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setFocus();
        save(list, QStringLiteral("listctrl-film-records.png"));
        QCOMPARE(model.GetItemText(0, 10), QStringLiteral("2026-11-24")); // newest first
    }

    void resources()
    {
        // the drawn images at two pixel ratios, for people to look at
        for (qreal dpr : {1.0, 2.0}) {
            const QList<QPixmap> strip = listStripImages(dpr);
            const QList<QPixmap> icons = filmIconImages(dpr);
            QCOMPARE(strip.size(), kListStripImageCount);
            QCOMPARE(icons.size(), 2);
            QImage sheet(QSize(16 * (strip.size() + icons.size()) + 2 * (strip.size() + icons.size()), 18) * dpr,
                         QImage::Format_ARGB32);
            sheet.setDevicePixelRatio(dpr);
            sheet.fill(Qt::white);
            QPainter p(&sheet);
            int x = 1;
            for (const QPixmap &pm : strip + icons) {
                QCOMPARE(pm.deviceIndependentSize().toSize(), QSize(16, 16));
                QCOMPARE(pm.size(), QSize(16, 16) * dpr);
                p.drawPixmap(x, 1, pm);
                x += 18;
            }
            p.end();
            QVERIFY(sheet.scaled(sheet.size() * (dpr == 1.0 ? 4 : 2))
                        .save(m_dir + QStringLiteral("/listctrl-images-%1x.png").arg(int(dpr))));
        }
        // the ticked box differs from the empty one, the tick from the cross
        const QList<QPixmap> strip = listStripImages(1.0);
        QVERIFY(strip[StripImage::CheckEmpty].toImage() != strip[StripImage::CheckTicked].toImage());
        QVERIFY(strip[StripImage::GreenTick].toImage() != strip[StripImage::RedCross].toImage());
        QVERIFY(!columnResizeCursor().pixmap().isNull());
        QVERIFY(!linkHandCursor().pixmap().isNull());
    }
};

CORVALA_TEST_CLASS(TestListScreenshots)
CORVALA_TEST_MAIN(TestListScreenshots)
#include "test_list_screenshots.moc"
