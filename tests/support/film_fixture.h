/*
 * Builds repeatable list content: the number n given to addFilmRow() decides each text, tick,
 * colour and item datum of that row, so the same n gives the same film on every run.
 * addFilmColumns() goes first, because the rows are written by column number and paintRowLook()
 * colours just the columns that exist at that moment. fillFilms() then adds a run of rows with
 * drawing switched off.
 */
#pragma once

// A film-like list for the widget tests, screenshots and benchmarks: the
// film list's eleven columns and rows with ticked, watched and highlighted
// looks, progress values and Chinese and English titles.

#include "core/listctrl/list_ctrl_data.h"
#include "core/listviews/film_looks.h"

#include <QStringList>

namespace corvala::testing {

// The film list's own looks, so that the widget is tested with the colours
// the program gives it.
inline constexpr Rgb kTitleText = FilmLook::TitleText;
inline constexpr Rgb kHighlightedText = FilmLook::HighlightedText;
inline constexpr Rgb kWatchedBackground = FilmLook::WatchedBackground;
inline constexpr Rgb kWatchedText = FilmLook::WatchedText;
inline constexpr Rgb kTickedBackground = FilmLook::TickedBackground;
inline constexpr Rgb kTickedText = FilmLook::TickedText;

// The order here sets the column numbers 0 to 10 that addFilmRow() writes to, so moving or
// inserting a column means changing the numbers there too.
inline void addFilmColumns(CListCtrlData &list)
{
    list.AddColumn(QString(), 21, StripImage::CheckEmpty, true, CellKind::Check);
    list.AddColumn(QStringLiteral("类别"), 45);
    list.AddColumn(QStringLiteral("中文名 (单击可排序)"), 180, StripImage::PaperClip, false, CellKind::Link);
    list.AddColumn(QStringLiteral("英文名"), 80);
    list.AddColumn(QStringLiteral("上映日期"), 100);
    list.AddColumn(QStringLiteral("IMDB"), 55);
    // Column 6 is drawn as progress; addFilmRow() gives it whole numbers from 0 to 100 as text.
    list.AddColumn(QStringLiteral("人气"), 80, -1, false, CellKind::Progress);
    list.AddColumn(QStringLiteral("容量(G)"), 65);
    list.AddColumn(QStringLiteral("格式"), 160);
    list.AddColumn(QStringLiteral("字幕"), 50);
    list.AddColumn(QStringLiteral("更新日期"), 100);
}

inline void paintRowLook(CListCtrlData &list, int row, Rgb background, Rgb text)
{
    // Colours belong to single cells, so a row's look has to be set on each column in turn.
    for (int c = 0; c < list.GetColumnCount(); ++c)
        list.SetItemColours(row, c, background, text);
}

// Adds film row n; every 7th is ticked, every 5th watched, every 11th
// highlighted.
inline int addFilmRow(CListCtrlData &list, int n)
{
    // Both title lists have eight entries and are read with the same remainder, which keeps each
    // Chinese title beside its English one. n must not be negative, or the remainder would index
    // before the start.
    static const QStringList cn{QStringLiteral("霸王别姬"),
                                QStringLiteral("大话西游之月光宝盒"),
                                QStringLiteral("卧虎藏龙"),
                                QStringLiteral("无间道"),
                                QStringLiteral("花样年华"),
                                QStringLiteral("让子弹飞"),
                                QStringLiteral("星际穿越 (IMAX 加长版)"),
                                QStringLiteral("千与千寻")};
    static const QStringList en{QStringLiteral("Farewell My Concubine"),
                                QStringLiteral("A Chinese Odyssey"),
                                QStringLiteral("Crouching Tiger, Hidden Dragon"),
                                QStringLiteral("Infernal Affairs"),
                                QStringLiteral("In the Mood for Love"),
                                QStringLiteral("Let the Bullets Fly"),
                                QStringLiteral("Interstellar"),
                                QStringLiteral("Spirited Away")};
    // Seven categories against eight titles: the pairing shifts by one each round and repeats
    // after 56 rows. Ticked rows have remainder 3 by 7, so they all fall in the fourth category.
    static const QStringList cat{QStringLiteral("剧情"), QStringLiteral("喜剧"), QStringLiteral("动作"),
                                 QStringLiteral("犯罪"), QStringLiteral("爱情"), QStringLiteral("科幻"),
                                 QStringLiteral("动画")};
    const int r = list.AddItem();
    const bool ticked = n % 7 == 3;
    // A tick wins over watched: n = 31 meets both tests and is only ticked.
    const bool watched = !ticked && n % 5 == 1;
    list.SetItemCheck(r, 0, ticked ? 1 : 0, TickNotify::Quiet);
    list.SetItemText(r, 1, cat[n % cat.size()]);
    list.SetItemText(r, 2, cn[n % cn.size()]);
    list.SetItemImage(r, 2, n % 4 == 0 ? 1 : 0);
    list.SetItemText(r, 3, en[n % en.size()]);
    // Days stop at 28, so the date exists in every month; n = 30 gives 1990-07-03.
    list.SetItemText(r, 4,
                     QStringLiteral("%1-%2-%3")
                         .arg(1990 + n % 30)
                         .arg(1 + n % 12, 2, 10, QLatin1Char('0'))
                         .arg(1 + n % 28, 2, 10, QLatin1Char('0')));
    // Ratings run from 6.0 to 9.4 and start again at n = 35.
    list.SetItemText(r, 5, QString::number(6.0 + (n % 35) / 10.0, 'f', 1));
    // 37 shares no factor with 101, so all values from 0 to 100 appear before one repeats; n = 3
    // gives 111 % 101 = 10.
    list.SetItemText(r, 6, QString::number((n * 37) % 101));
    // Sizes lie between 8 and 67; the leading zero in "08" makes text order agree with number
    // order.
    list.SetItemText(r, 7, QStringLiteral("%1").arg(8 + (n * 13) % 60, 2, 10, QLatin1Char('0')));
    list.SetItemText(
        r, 8, n % 3 ? QStringLiteral("1080P BluRay x264 DTS-HD MA 5.1") : QStringLiteral("4K UHD HDR10 HEVC Atmos"));
    list.SetItemText(r, 9, n % 2 ? QStringLiteral("中英") : QStringLiteral("中文"));
    list.SetItemText(r, 10,
                     QStringLiteral("2026-%1-%2")
                         .arg(1 + n % 12, 2, 10, QLatin1Char('0'))
                         .arg(1 + (n * 3) % 28, 2, 10, QLatin1Char('0')));
    list.SetItemData(r, quint32(1000 + n));
    const Rgb window = list.GetSystemColours().window;
    if (ticked) {
        paintRowLook(list, r, kTickedBackground, kTickedText);
    } else if (watched) {
        paintRowLook(list, r, kWatchedBackground, kWatchedText);
    } else {
        list.SetItemColours(r, 2, window, kTitleText);
        // Reached only by rows neither ticked nor watched: n = 4 is highlighted, while n = 26 also
        // has remainder 4 but is watched. The title colour set just above is replaced.
        if (n % 11 == 4) {
            list.SetItemColours(r, 2, window, kHighlightedText);
            list.SetItemColours(r, 3, window, kHighlightedText);
        }
    }
    return r;
}

// Rows are appended and n starts at 0 on each call, so a second call adds the same films with the
// same item data again.
inline void fillFilms(CListCtrlData &list, int count)
{
    list.SetRedraw(false);
    for (int n = 0; n < count; ++n)
        addFilmRow(list, n);
    list.SetRedraw(true);
}

} // namespace corvala::testing
