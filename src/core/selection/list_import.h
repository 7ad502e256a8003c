#pragma once
// A customer's film list (pasted, or read from a file) matched line by line
// against the whole catalogue.
//
// Each line is tried, in this order, until one way finds a film:
//  1. a CSV row's id, when the shop still has that film under that title
//     (so that a list this program saved comes back exactly);
//  2. the title as written, then without a list number and a year: exact
//     ("盗梦空间") or normalised (width, case, accents, spaces and
//     punctuation do not count: "《盗梦空间》", "ＩＮＣＥＰＴＩＯＮ");
//  3. the same read as simplified Chinese (OpenCC: "盜夢空間");
//  4. a line holding a Chinese and an English title ("盗梦空间 Inception"):
//     each half on its own;
//  5. Latin letters read as the pinyin of a whole Chinese title
//     ("daomengkongjian", "dmkj");
//  6. a few typing errors off a title (see FuzzyTitleIndex), never across
//     different sequel numbers.
// A year the line names ("(2010)", "2010年") chooses among films of the
// same title.
//
// How sure a match is:
//  - 确定 (sure): one film, found by id, exactly, normalised, as simplified
//    Chinese, or by whole pinyin syllables; and if the line names a year,
//    the film is of that year (a line whose title several films share is
//    sure when its year leaves one of them).
//  - 可能 (likely): several films fit (same title, other year or format),
//    the year differs, or the film was found only by pinyin initials or by
//    typing errors. Such a row is shown with its candidates but not ticked.
//  - 未找到 (not found).
//
// The matcher keeps its own copy of what it needs of each film (no pointer
// into the catalogue), so matching may run on a worker thread while the
// catalogue changes; building it reads the catalogue and belongs to the
// thread that owns it.

#include "core/catalogue/film_record.h"
#include "core/selection/fuzzy_title_index.h"
#include "core/selection/pinyin_title_index.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace corvala {

class ChineseVariants;

// Lines longer than this many characters are cut to it (no title is that
// long; a longer line is a paragraph pasted by mistake).
inline constexpr int kMaxListLineLength = 1000;

// One line of a list as a reader of pasted text or of a file gives it.
struct ListLine {
    QString title;        // the line, or the title column of a CSV row
    QString englishTitle; // a CSV row's English title column, tried when the title finds nothing
    int id = 0;           // a CSV row's id column, 0 when none
    int year = 0;         // the year of a CSV row's date column, 0 when none
    bool cut = false;     // the line was longer than the longest line read and was cut
};

enum class MatchCertainty {
    Sure,
    Likely,
    NotFound
};

// How the film was found; shown to nobody, but it tells a reader of a
// result (and a test) which rule decided.
enum class MatchRoute {
    None,
    Id,
    Exact,
    Normalised,
    Simplified,
    TwoTitles,
    Pinyin,
    Typos
};

struct LineMatch {
    QString line; // the line as the row shows it
    bool cut = false;
    MatchCertainty certainty = MatchCertainty::NotFound;
    MatchRoute route = MatchRoute::None;
    // The films the line may mean, the proposed one first (for a sure row the
    // one to tick; the others are the same title's other years and formats).
    QList<int> films;
    int year = 0; // the year the line named, 0 when none

    int proposedFilm() const { return films.isEmpty() ? 0 : films.front(); }
};

// "确定", "可能", "未找到".
QString certaintyText(MatchCertainty certainty);

// The note of a row whose line was cut.
QString cutLineNote();

// The lines that found nothing, in list order, one a line: what "复制未找到"
// puts on the clipboard.
QString notFoundText(const QList<LineMatch> &matches);

class ListMatcher {
public:
    // Builds the index of the catalogue's titles (once per import).
    explicit ListMatcher(const FilmCatalogue &catalogue);
    ListMatcher(const FilmCatalogue &catalogue, const ChineseVariants &variants);

    LineMatch match(const ListLine &line) const;
    QList<LineMatch> matchAll(const QList<ListLine> &lines) const;

    // What the conversion to simplified Chinese says when it is off (empty
    // when it works), for the dialog to show once.
    QString conversionProblem() const;

private:
    struct Film {
        int id = 0;
        int year = 0;
        QString chinese; // without the recommended mark
        QString english;
    };
    struct Found {
        MatchCertainty certainty = MatchCertainty::NotFound;
        MatchRoute route = MatchRoute::None;
        QList<int> films; // indexes into m_films
    };

    int findFilm(int id) const;
    bool idAgrees(const Film &film, const QString &title, const QString &englishTitle) const;
    Found matchTitle(const QString &text, int extraYear, int &year, bool splitHalves) const;
    Found lookUp(const QString &line, const QString &asGiven, int year, bool &found) const;
    Found chooseByYear(QList<int> films, int year, MatchRoute route, bool sureWhenOne) const;
    Found matchHalves(const QString &bare, int year) const;
    QList<int> filmsOf(int group) const;

    const ChineseVariants &m_variants;
    std::vector<Film> m_films; // ascending id
    QHash<QString, int> m_groupOfKey;
    std::vector<QString> m_groupNumbers;
    std::vector<int> m_groupStart; // films of group g: m_groupFilms[m_groupStart[g] .. m_groupStart[g + 1])
    std::vector<int> m_groupFilms;
    PinyinTitleIndex m_pinyin;
    FuzzyTitleIndex m_fuzzy;
};

} // namespace corvala
