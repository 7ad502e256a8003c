#pragma once
// The forms in which a line of a customer's film list and a film's titles are
// compared: what is left of a title once width, case, accents, spaces and
// punctuation no longer count, and what a line carries besides the title (a
// list number, a year).

#include <QString>
#include <QStringView>

namespace corvala {

// A title reduced to its letters and digits.
struct TitleKey {
    // Letters (case folded, accents removed, full-width made half-width) and
    // digits, nothing else: "《盗梦空间》" and "盗梦 空间" both give
    // "盗梦空间", "Léon: The Professional" gives "leontheprofessional".
    QString text;
    // The title's sequence marks in order, each ended by "|": runs of digits,
    // Chinese numerals and Roman numerals of two to four letters ("教父2" gives
    // "2|", "Rocky III" gives "iii|"). Two titles whose marks differ are
    // different films however alike the rest is ("无间道" and "无间道2").
    QString numbers;
    // The key holds a Han character; such titles are compared with the bounds
    // and the pinyin rule of Chinese, the others with those of Latin letters.
    bool han = false;

    bool operator==(const TitleKey &) const = default;
};

TitleKey titleKey(QStringView title);

// The title without the "【推荐】" mark this program puts before a
// recommended film's Chinese title (as often as it occurs at the start).
QStringView withoutRecommendedMark(QStringView title);

// The year a release-date text starts with ("2010-07-16", "2010/7/16",
// "2010年7月16日", "2010"); 0 when it starts with no plausible year.
int releaseYear(QStringView releaseDate);

// A line of a list read for matching. A leading list number ("12." "12、"
// "12)" "①") and a year ("(2010)" "[2010]" "（2010年）" "2010年" at the end,
// or a year after a space at the end) are taken off; since a title itself
// may begin with a number or end in one ("300: Rise of an Empire", "2046",
// "Blade Runner 2049"), the matcher tries the line as it stands first and
// takes them off only when that finds nothing.
struct ListLineReading {
    QString asGiven;       // the line, trimmed
    QString withoutNumber; // without the list number (== asGiven when it has none)
    QString withoutYear;   // without the year (== asGiven when it has none)
    QString bare;          // without either
    int year = 0;          // the year taken off, 0 when none
};

ListLineReading readListLine(QStringView line);

} // namespace corvala
