/*
 * Turns the lines of a film list into film ids with a certainty, using an index built once from
 * the catalogue. The constructor files films under normalised title keys; films sharing a key form
 * a group, and the pinyin and fuzzy indexes answer with group numbers. match() tries the id first,
 * then matchTitle(), which goes from key lookup through split halves and pinyin to typing errors
 * and stops at the first way that finds something. chooseByYear() orders and grades the films of a
 * group. Until match() turns them into ids, films are passed around as indexes into m_films.
 */
#include "core/selection/list_import.h"

#include "core/common/chinese_variants.h"
#include "core/common/text_rules.h"
#include "core/selection/title_key.h"

#include <algorithm>

namespace corvala {

namespace {

// Digits may stand among the letters, but at least two letters are needed: "2046" and "x" fail,
// "wjd2" passes. Capitals fail too, so the key must already be in lower case.
bool isPinyinLetters(const QString &key)
{
    int letters = 0;
    for (QChar c : key) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            ++letters;
        else if (u < u'0' || u > u'9')
            return false;
    }
    return letters >= 2;
}

// Any surrogate counts as Chinese, so the rarer characters outside the basic plane are covered
// without decoding the pair.
bool holdsHan(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u < 0xA000) || (u >= 0x3400 && u < 0x4DC0) || c.isSurrogate())
            return true;
    }
    return false;
}

// Full-width letters count as well, because matchHalves() asks about words of the line and not
// about normalised keys.
bool holdsLatinLetter(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= 0xFF21 && u <= 0xFF3A) ||
            (u >= 0xFF41 && u <= 0xFF5A))
            return true;
    }
    return false;
}

// Keeps the order of what is already in the list, so a film placed first stays the proposed one.
void appendMissing(QList<int> &to, const QList<int> &from)
{
    for (int f : from)
        if (!to.contains(f))
            to.append(f);
}

} // namespace

// There is no default case; NotFound leaves the switch and takes the text at the end.
QString certaintyText(MatchCertainty certainty)
{
    switch (certainty) {
    case MatchCertainty::Sure:
        return QStringLiteral("确定");
    case MatchCertainty::Likely:
        return QStringLiteral("可能");
    case MatchCertainty::NotFound:
        break;
    }
    return QStringLiteral("未找到");
}

// arg() replaces both places of %1 with the one number.
QString cutLineNote()
{
    return QStringLiteral("此行超过 %1 字，只取了前 %1 字").arg(kMaxListLineLength);
}

QString notFoundText(const QList<LineMatch> &matches)
{
    QStringList lines;
    for (const LineMatch &m : matches)
        if (m.certainty == MatchCertainty::NotFound)
            lines << m.line;
    return lines.join(u'\n');
}

// The converter is kept by reference, so one passed to the other constructor must outlive the
// matcher.
ListMatcher::ListMatcher(const FilmCatalogue &catalogue) : ListMatcher(catalogue, ChineseVariants::shared()) {}

// Works in three steps: collect (group, film) pairs while reading the records, pack them into one
// array with a start offset per group, then hand the group keys to the pinyin and fuzzy indexes.
// The group number is what ties all of these together.
ListMatcher::ListMatcher(const FilmCatalogue &catalogue, const ChineseVariants &variants) : m_variants(variants)
{
    std::vector<std::pair<int, int>> members; // (group, film), films ascending
    std::vector<QString> groupKeys;
    std::vector<bool> groupHan;
    std::vector<bool> groupOriginal; // some film has this key before any conversion
    m_films.reserve(catalogue.size());
    members.reserve(catalogue.size() * 2);
    m_groupOfKey.reserve(qsizetype(catalogue.size() * 2));

    // Files a film under a key and opens a new group when the key is new. The numbers and the
    // Chinese flag are those of the first title filed there; the original flag can still be raised
    // by a later title, but is never taken back.
    auto addKey = [&](const QString &key, const QString &numbers, bool han, bool original, int film) {
        int group;
        const auto it = m_groupOfKey.constFind(key);
        if (it == m_groupOfKey.constEnd()) {
            group = int(groupKeys.size());
            m_groupOfKey.insert(key, group);
            groupKeys.push_back(key);
            groupHan.push_back(han);
            groupOriginal.push_back(original);
            m_groupNumbers.push_back(numbers);
        } else {
            group = it.value();
            if (original)
                groupOriginal[std::size_t(group)] = true;
        }
        members.emplace_back(group, film);
    };

    // findFilm() searches m_films by halving, so the records must come in ascending id order.
    for (const auto &[id, record] : catalogue.records()) {
        Film film;
        film.id = id;
        film.year = releaseYear(record.text(FilmField::ReleaseDate));
        // The record's own strings are shared wherever nothing is cut off.
        const QStringView chinese = withoutRecommendedMark(record.text(FilmField::ChineseName));
        film.chinese = chinese.size() == record.chineseName().size() ? record.chineseName() : chinese.toString();
        const QStringView english = trimmedView(record.text(FilmField::EnglishName));
        film.english = english.size() == record.englishName().size() ? record.englishName() : english.toString();
        // The film is appended only after its titles are filed, so the present size is the index
        // it will get.
        const int index = int(m_films.size());
        for (const QString *title : {&film.chinese, &film.english}) {
            if (title->isEmpty())
                continue;
            // A title with nothing left in its key gets no group; otherwise all such titles would
            // share one.
            const TitleKey key = titleKey(*title);
            if (key.text.isEmpty())
                continue;
            addKey(key.text, key.numbers, key.han, true, index);
            // A title the shop wrote in traditional characters is also filed
            // under its simplified form.
            if (m_variants.mayChange(key.text)) {
                const QString simplified = m_variants.toSimplified(key.text);
                if (simplified != key.text)
                    addKey(simplified, key.numbers, key.han, false, index);
            }
        }
        m_films.push_back(std::move(film));
    }

    // The films of each group, in one array.
    const std::size_t groups = groupKeys.size();
    // Counts go one slot to the right, so that summing them up gives the start of each group.
    // Groups of 2 and 1 members give 0, 2, 1 and then 0, 2, 3: group 1 starts at 2 and ends before
    // 3. The extra last entry is the end of the last group.
    m_groupStart.assign(groups + 1, 0);
    for (const auto &[group, film] : members)
        ++m_groupStart[std::size_t(group) + 1];
    for (std::size_t g = 0; g < groups; ++g)
        m_groupStart[g + 1] += m_groupStart[g];
    m_groupFilms.assign(members.size(), -1);
    // A separate write position per group, since m_groupStart itself must stay as it is for
    // filmsOf().
    std::vector<int> fill(m_groupStart.begin(), m_groupStart.end() - 1);
    // The pairs were added film by film, so two entries of one film in one group follow each
    // other, and a look at the slot filled last is enough to find the repeat.
    for (const auto &[group, film] : members) {
        int &at = fill[std::size_t(group)];
        // A film whose two titles have the same key is in the group once.
        if (at > m_groupStart[std::size_t(group)] && m_groupFilms[std::size_t(at - 1)] == film)
            continue;
        m_groupFilms[std::size_t(at++)] = film;
    }
    // Slots left by such films stay -1 and are skipped by filmsOf().

    std::vector<PinyinTitleIndex::Title> pinyinTitles;
    std::vector<FuzzyTitleIndex::Title> fuzzyTitles;
    fuzzyTitles.reserve(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        // A simplified form that exists only through conversion is left out here. Its film is
        // already indexed under the original key, and letters spelling both forms would hit two
        // groups, which matchTitle() can only call likely.
        if (groupHan[g] && groupOriginal[g])
            pinyinTitles.push_back({groupKeys[g], int(g)});
        // The fuzzy index gets the converted forms too, because matchTitle() simplifies the line's
        // key before it asks.
        fuzzyTitles.push_back({groupKeys[g], groupHan[g], int(g)});
    }
    m_pinyin = PinyinTitleIndex(pinyinTitles);
    m_fuzzy = FuzzyTitleIndex(fuzzyTitles);
}

QString ListMatcher::conversionProblem() const
{
    return m_variants.errorText();
}

// Gives indexes into m_films, in ascending order because the groups were filled that way.
QList<int> ListMatcher::filmsOf(int group) const
{
    QList<int> films;
    for (int i = m_groupStart[std::size_t(group)]; i < m_groupStart[std::size_t(group) + 1]; ++i)
        if (m_groupFilms[std::size_t(i)] >= 0)
            films.append(m_groupFilms[std::size_t(i)]);
    return films;
}

// Returns the index into m_films, or -1 when the catalogue has no film with this id.
int ListMatcher::findFilm(int id) const
{
    const auto it =
        std::lower_bound(m_films.begin(), m_films.end(), id, [](const Film &f, int value) { return f.id < value; });
    return it != m_films.end() && it->id == id ? int(it - m_films.begin()) : -1;
}

// A saved list's id stands for the film only while the shop still files that
// film under the title the list gives; a renumbered catalogue falls back to
// the titles.
bool ListMatcher::idAgrees(const Film &film, const QString &title, const QString &englishTitle) const
{
    // A row that gives an id and no title has nothing to contradict it, so the id alone decides.
    if (trimmedView(title).isEmpty() && trimmedView(englishTitle).isEmpty())
        return true;
    // Both sides go through the same key and the same conversion, so differences in width, case or
    // traditional characters do not make an id fail.
    auto simplifiedKey = [&](const QString &text) { return m_variants.toSimplified(titleKey(text).text); };
    const QString chinese = simplifiedKey(film.chinese);
    const QString english = simplifiedKey(film.english);
    // One agreeing title is enough, and either column may agree with either title of the film.
    for (const QString *given : {&title, &englishTitle}) {
        if (trimmedView(*given).isEmpty())
            continue;
        const QString key = simplifiedKey(readListLine(*given).withoutNumber);
        // Without the test for an empty key, a given title without letters or digits would agree
        // with a film that has no English title.
        if (!key.isEmpty() && (key == chinese || key == english))
            return true;
    }
    return false;
}

// Puts the films of the wanted year first and grades the result; no film is dropped, so the others
// stay as candidates. With films of 2010 and 2014 and the year 2014, the second moves to the front
// and, being the only one of its year, may be sure. Without a year, several films are never sure.
ListMatcher::Found ListMatcher::chooseByYear(QList<int> films, int year, MatchRoute route, bool sureWhenOne) const
{
    Found found;
    found.route = route;
    qsizetype ofThatYear = 0;
    if (year) {
        // The partition is stable so that films keep their earlier order within both parts.
        const auto split = std::stable_partition(films.begin(), films.end(),
                                                 [&](int f) { return m_films[std::size_t(f)].year == year; });
        ofThatYear = split - films.begin();
    }
    bool sure = false;
    // For a single film, a year missing on either side does not count against it; only two known
    // and different years do.
    if (films.size() == 1) {
        const int filmYear = m_films[std::size_t(films.front())].year;
        sure = year == 0 || filmYear == 0 || filmYear == year;
    } else {
        sure = ofThatYear == 1;
    }
    // A caller that passes false for sureWhenOne caps the result at likely, whatever the year
    // says.
    found.certainty = sureWhenOne && sure ? MatchCertainty::Sure : MatchCertainty::Likely;
    found.films = std::move(films);
    return found;
}

// Looks the line's key up directly and then in simplified form. The hit flag tells the caller
// whether a group was found, and with that whether to go on to its next reading of the line.
ListMatcher::Found ListMatcher::lookUp(const QString &line, const QString &asGiven, int year, bool &hit) const
{
    hit = false;
    const QString key = titleKey(line).text;
    if (key.isEmpty())
        return {};
    auto it = m_groupOfKey.constFind(key);
    MatchRoute route = MatchRoute::Normalised;
    if (it == m_groupOfKey.constEnd()) {
        if (!m_variants.mayChange(key))
            return {};
        it = m_groupOfKey.constFind(m_variants.toSimplified(key));
        if (it == m_groupOfKey.constEnd())
            return {};
        route = MatchRoute::Simplified;
    }
    hit = true;
    const QList<int> films = filmsOf(it.value());
    // Exact needs the line as it was given: a reading with a number or year taken off stays
    // normalised. This changes the route only, not the certainty.
    if (route == MatchRoute::Normalised && line == asGiven) {
        for (int f : films)
            if (m_films[std::size_t(f)].chinese == asGiven || m_films[std::size_t(f)].english == asGiven)
                route = MatchRoute::Exact;
    }
    return chooseByYear(films, year, route, true);
}

// On return, year holds the year named in the text, or extraYear when it names none, also when no
// film was found. splitHalves is false for calls from matchHalves(), which keeps the two from
// calling each other without end.
ListMatcher::Found ListMatcher::matchTitle(const QString &text, int extraYear, int &year, bool splitHalves) const
{
    // A line copied from this program's own list may carry its "【推荐】".
    const ListLineReading r = readListLine(withoutRecommendedMark(text));
    year = r.year ? r.year : extraYear;

    // The line as it stands first, then without the list number, then
    // without the year: "2046" and "300: Rise of an Empire" are titles.
    const struct {
        const QString &text;
        int year;
    } attempts[] = {{r.asGiven, extraYear}, {r.withoutNumber, extraYear}, {r.withoutYear, year}, {r.bare, year}};
    // The first two readings still have the year in their text, so they are judged by extraYear
    // alone. Otherwise the film "2046" would be expected to date from 2046.
    for (const auto &attempt : attempts) {
        bool hit = false;
        Found found = lookUp(attempt.text, r.asGiven, attempt.year, hit);
        if (hit)
            return found;
    }

    // The halves go before pinyin and typing errors on the whole line, as two titles joined
    // together are neither.
    if (splitHalves) {
        Found halves = matchHalves(r.bare, year);
        if (halves.certainty != MatchCertainty::NotFound)
            return halves;
    }

    const TitleKey bare = titleKey(r.bare);
    if (bare.text.isEmpty())
        return {};

    if (!bare.han && isPinyinLetters(bare.text)) {
        const std::vector<PinyinTitleIndex::Hit> hits = m_pinyin.spelledBy(bare.text);
        // One title fits: it can be sure only if whole syllables spell it, since initials may also
        // form an English word.
        if (hits.size() == 1)
            return chooseByYear(filmsOf(hits.front().group), year, MatchRoute::Pinyin, hits.front().wholeSyllables);
        if (!hits.empty()) {
            QList<int> films;
            for (const auto &hit : hits)
                appendMissing(films, filmsOf(hit.group));
            // The pinyin index returns its hits in no set order; sorting makes the proposed film
            // the same on every run.
            std::sort(films.begin(), films.end());
            return chooseByYear(films, year, MatchRoute::Pinyin, false);
        }
    }

    // The fuzzy search compares with simplified keys as well, so a traditional line with a typing
    // error still gets near them.
    const QString key = m_variants.toSimplified(bare.text);
    QList<int> films;
    for (const FuzzyTitleIndex::Hit &hit : m_fuzzy.near(key, bare.han)) {
        // "无间道2" is no typo of "无间道".
        if (m_groupNumbers[std::size_t(hit.group)] == bare.numbers)
            appendMissing(films, filmsOf(hit.group));
    }
    if (!films.isEmpty())
        return chooseByYear(films, year, MatchRoute::Typos, false);
    return {};
}

// "盗梦空间 Inception" and "Inception 盗梦空间": the words holding Chinese on
// one side, those without on the other, each half matched on its own.
ListMatcher::Found ListMatcher::matchHalves(const QString &bare, int year) const
{
    // simplified() here is Qt's clean-up of white space and has nothing to do with Chinese
    // characters.
    const QStringList words = bare.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return {};
    // The index of the first word of the second run. "盗梦空间 Inception" gives 1; "Inception 盗梦空间
    // Inception" changes twice and is given up.
    qsizetype boundary = -1;
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (holdsHan(words[i]) == holdsHan(words[i - 1]))
            continue;
        if (boundary >= 0)
            return {}; // more than two runs: no such simple line
        boundary = i;
    }
    if (boundary < 0)
        return {};
    const QString first = words.mid(0, boundary).join(u' ');
    const QString second = words.mid(boundary).join(u' ');
    // The side without Chinese must hold a letter: in "无间道 2" the 2 is a sequel number and no
    // English title.
    if (!holdsLatinLetter(holdsHan(first) ? second : first))
        return {};

    // The caller has already read the year and passes it on as extraYear, so what the halves
    // report back is not needed.
    int unused = 0;
    Found a = matchTitle(first, year, unused, false);
    Found b = matchTitle(second, year, unused, false);
    Found found;
    found.route = MatchRoute::TwoTitles;
    const bool aFound = a.certainty != MatchCertainty::NotFound;
    const bool bFound = b.certainty != MatchCertainty::NotFound;
    if (!aFound && !bFound)
        return {};
    // With one half found, its films and certainty stand, and the other half does not lower them.
    if (aFound != bFound) {
        found.certainty = aFound ? a.certainty : b.certainty;
        found.films = aFound ? a.films : b.films;
        return found;
    }
    QList<int> both;
    for (int f : std::as_const(a.films))
        if (b.films.contains(f))
            both.append(f);
    const bool eitherSure = a.certainty == MatchCertainty::Sure || b.certainty == MatchCertainty::Sure;
    if (!both.isEmpty()) {
        // The two halves agree on a film.
        found.certainty = both.size() == 1 && eitherSure ? MatchCertainty::Sure : MatchCertainty::Likely;
        // The films both halves name come first, so one of them is proposed; the rest follow as
        // candidates.
        found.films = both;
        appendMissing(found.films, a.films);
        appendMissing(found.films, b.films);
        return found;
    }
    // No film in common, and one half is sure while the other is only likely: the sure half wins
    // outright and keeps its own route.
    if (a.certainty != b.certainty)
        return a.certainty == MatchCertainty::Sure ? a : b;
    // Equal certainty without a common film is only likely, even when both halves were sure by
    // themselves.
    found.certainty = MatchCertainty::Likely;
    found.films = a.films;
    appendMissing(found.films, b.films);
    return found;
}

// A title that gives even a likely match ends the search; the English title is tried only when the
// first finds nothing.
LineMatch ListMatcher::match(const ListLine &line) const
{
    LineMatch m;
    m.line = trimmedView(line.title).isEmpty() ? line.englishTitle : line.title;
    m.cut = line.cut;
    m.year = line.year;
    if (line.id > 0) {
        const int film = findFilm(line.id);
        // An id that agrees with its title is sure without a look at the year. If it does not
        // agree, the row is matched like one without an id.
        if (film >= 0 && idAgrees(m_films[std::size_t(film)], line.title, line.englishTitle)) {
            m.certainty = MatchCertainty::Sure;
            m.route = MatchRoute::Id;
            m.films = {line.id};
            return m;
        }
    }
    Found found;
    int year = line.year;
    if (!trimmedView(line.title).isEmpty())
        found = matchTitle(line.title, line.year, year, true);
    if (found.certainty == MatchCertainty::NotFound && !trimmedView(line.englishTitle).isEmpty())
        found = matchTitle(line.englishTitle, line.year, year, true);
    m.certainty = found.certainty;
    m.route = found.route;
    m.year = year;
    // The order is kept, as proposedFilm() takes the first id.
    for (int f : std::as_const(found.films))
        m.films.append(m_films[std::size_t(f)].id);
    return m;
}

// Gives one result per line in the same order, also for lines not found, so result i belongs to
// line i.
QList<LineMatch> ListMatcher::matchAll(const QList<ListLine> &lines) const
{
    QList<LineMatch> matches;
    matches.reserve(lines.size());
    for (const ListLine &line : lines)
        matches.append(match(line));
    return matches;
}

} // namespace corvala
