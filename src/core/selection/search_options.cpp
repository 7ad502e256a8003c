/*
 * Holds the tick boxes of the search options and finds the films that fit the ticked ones.
 * buildBoxes() makes one fixed table of region, genre and format boxes, which boxes() shares among
 * all SearchOptionChoice objects; an object itself keeps just the ticks and a flag per group
 * button. matchingFilms() pools the words of the ticked boxes by kind and tests films against
 * these pools, so it no longer knows which box a word came from.
 */
#include "core/selection/search_options.h"

#include "core/common/text_rules.h"
#include "core/mainwindow/control_ids.h"

namespace corvala {

namespace {

std::vector<SearchOptionBox> buildBoxes()
{
    std::vector<SearchOptionBox> out;
    // A region box carries two kinds of words: those sought in the film's starText and those that
    // mark a series in its Chinese name. Hong Kong, Taiwan and France have no series word, so
    // alone they need a ticked genre to find anything.
    const auto region = [&out](int id, const QString &caption, QStringList words, QStringList series) {
        SearchOptionBox b;
        b.id = id;
        b.caption = caption;
        b.groupButton = SearchOptionChoice::kRegionGroup;
        b.regionWords = std::move(words);
        b.seriesWords = std::move(series);
        out.push_back(std::move(b));
    };
    region(ctl::UsaBox, QStringLiteral("美国"), {QStringLiteral("美国")}, {QStringLiteral("美剧")});
    region(ctl::ChinaBox, QStringLiteral("中国"), {QStringLiteral("中国")}, {QStringLiteral("中剧")});
    region(ctl::HongKongBox, QStringLiteral("香港"), {QStringLiteral("香港"), QStringLiteral("中国香港")}, {});
    region(ctl::TaiwanBox, QStringLiteral("台湾"), {QStringLiteral("台湾"), QStringLiteral("中国台湾")}, {});
    region(ctl::KoreaBox, QStringLiteral("韩国"), {QStringLiteral("韩国")}, {QStringLiteral("韩剧")});
    region(ctl::JapanBox, QStringLiteral("日本"), {QStringLiteral("日本")}, {QStringLiteral("日剧")});
    region(ctl::FranceBox, QStringLiteral("法国"), {QStringLiteral("法国")}, {});

    // The position in this list gives the control id: "战争" is FirstGenreBox + 0, "真人秀"
    // FirstGenreBox + 16. Inserting or moving an entry therefore shifts the ids of those after it.
    const QStringList genres = {QStringLiteral("战争"), QStringLiteral("爱情"),  QStringLiteral("动画"),
                                QStringLiteral("动漫"), QStringLiteral("动作"),  QStringLiteral("风光"),
                                QStringLiteral("惊悚"), QStringLiteral("剧情"),  QStringLiteral("科幻"),
                                QStringLiteral("恐怖"), QStringLiteral("冒险"),  QStringLiteral("情感"),
                                QStringLiteral("喜剧"), QStringLiteral("悬疑"),  QStringLiteral("演示"),
                                QStringLiteral("音乐"), QStringLiteral("真人秀")};
    for (int i = 0; i < genres.size(); ++i) {
        SearchOptionBox b;
        b.id = ctl::FirstGenreBox + i;
        b.caption = genres.at(i);
        b.groupButton = SearchOptionChoice::kGenreGroup;
        b.genreWords = {genres.at(i)};
        out.push_back(std::move(b));
    }

    // Caption first, then the word sought in the film's format: the box "蓝光原版" looks for "原盘".
    // Here too the position gives the control id.
    const QList<QPair<QString, QString>> formats = {{QStringLiteral("蓝光原版"), QStringLiteral("原盘")},
                                                    {QStringLiteral("720P"), QStringLiteral("720p")},
                                                    {QStringLiteral("1080P"), QStringLiteral("1080p")},
                                                    {QStringLiteral("RiP"), QStringLiteral("rip")},
                                                    {QStringLiteral("REMUX"), QStringLiteral("remux")}};
    for (int i = 0; i < formats.size(); ++i) {
        SearchOptionBox b;
        b.id = ctl::FirstFormatBox + i;
        b.caption = formats.at(i).first;
        b.groupButton = SearchOptionChoice::kFormatGroup;
        b.formatWords = {formats.at(i).second};
        out.push_back(std::move(b));
    }
    return out;
}

// An empty word list matches nothing, which matchingFilms() relies on when no genre or no series
// word is chosen.
bool anyWordIn(QStringView text, const QStringList &words)
{
    for (const QString &w : words)
        if (containsNoCase(text, w))
            return true;
    return false;
}

} // namespace

// The table is built on the first call and never changed afterwards, so the pointers box() returns
// stay valid.
const std::vector<SearchOptionBox> &SearchOptionChoice::boxes()
{
    static const std::vector<SearchOptionBox> all = buildBoxes();
    return all;
}

// Returns null for an id that is no search option; setChecked() uses this to ignore other
// controls.
const SearchOptionBox *SearchOptionChoice::box(int id)
{
    for (const SearchOptionBox &b : boxes())
        if (b.id == id)
            return &b;
    return nullptr;
}

// A box that was never set has no entry and counts as not ticked.
bool SearchOptionChoice::isChecked(int boxId) const
{
    const auto it = m_checked.find(boxId);
    return it != m_checked.end() && it->second;
}

void SearchOptionChoice::setChecked(int boxId, bool checked)
{
    if (box(boxId))
        m_checked[boxId] = checked;
}

bool SearchOptionChoice::groupFlag(int groupButton) const
{
    const auto it = m_groups.find(groupButton);
    return it != m_groups.end() && it->second;
}

// The group's own flag decides, not the state of its boxes. After one press all are ticked; if the
// customer then unticks one, the next press still clears the group. Ticking every box by hand
// leaves the flag off, so a press then ticks them all again.
void SearchOptionChoice::toggleGroup(int groupButton)
{
    if (groupButton != kRegionGroup && groupButton != kGenreGroup && groupButton != kFormatGroup)
        return;
    const bool value = !groupFlag(groupButton);
    m_groups[groupButton] = value;
    for (const SearchOptionBox &b : boxes())
        if (b.groupButton == groupButton)
            m_checked[b.id] = value;
}

// The caption names what the next press will do: "不选" while the flag is on, "全选" while it is off.
QString SearchOptionChoice::groupCaption(int groupButton) const
{
    return groupFlag(groupButton) ? QStringLiteral("不选") : QStringLiteral("全选");
}

// A film must have a ticked region and a ticked format, and besides that either a ticked genre in
// its category or a series word in its Chinese name. With only "美国" and "720P" ticked, just films
// with "美剧" in the name are left.
std::set<int> SearchOptionChoice::matchingFilms(const FilmCatalogue &catalogue) const
{
    QStringList regions, series, genres, formats;
    for (const SearchOptionBox &b : boxes()) {
        if (!isChecked(b.id))
            continue;
        regions << b.regionWords;
        series << b.seriesWords;
        genres << b.genreWords;
        formats << b.formatWords;
    }
    std::set<int> out;
    // Without a region or a format nothing can match; skip the pass.
    if (regions.isEmpty() || formats.isEmpty())
        return out;
    for (const auto &[id, film] : catalogue) {
        if (!anyWordIn(film.star.starText, regions) || !anyWordIn(film.text(FilmField::Format), formats))
            continue;
        // The series words are pooled, so with "美国" and "日本" ticked, a film of either region
        // passes with either "美剧" or "日剧" in its name.
        if (anyWordIn(film.text(FilmField::Category), genres) || anyWordIn(film.text(FilmField::ChineseName), series))
            out.insert(out.end(), id);
    }
    return out;
}

} // namespace corvala
