#pragma once

#include "core/catalogue/film_record.h"
#include "core/mainwindow/control_ids.h"

#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace corvala {

// One check box of the search options dialog and the words it stands for.
struct SearchOptionBox {
    int id = 0; // control id
    QString caption;
    int groupButton = 0;     // the group's select-all button
    QStringList regionWords; // looked for in the star text
    QStringList seriesWords; // looked for in the Chinese title
    QStringList genreWords;  // looked for in the category
    QStringList formatWords; // looked for in the format text
};

// The region, genre and format choice of the search options dialog. One
// instance lives as long as the program (every dialog window opened shares
// it); nothing of it is saved.
class SearchOptionChoice {
public:
    static constexpr int kRegionGroup = ctl::RegionGroupButton;
    static constexpr int kGenreGroup = ctl::GenreGroupButton;
    static constexpr int kFormatGroup = ctl::FormatGroupButton;

    // The 29 boxes in the order their words are collected: regions, genres,
    // formats.
    static const std::vector<SearchOptionBox> &boxes();
    static const SearchOptionBox *box(int id);

    bool isChecked(int boxId) const;
    void setChecked(int boxId, bool checked);

    bool groupFlag(int groupButton) const;
    // Flip a group's flag and give every box of the group the new value.
    void toggleGroup(int groupButton);
    // "不选" while the group's flag is set, "全选" otherwise.
    QString groupCaption(int groupButton) const;

    // The ids of the films that match the choice: a checked region found in
    // the star text, a checked format found in the format text, and either a
    // checked genre in the category or a checked region's series word in the
    // Chinese title. All comparisons ignore case.
    std::set<int> matchingFilms(const FilmCatalogue &catalogue) const;

private:
    std::map<int, bool> m_checked;
    std::map<int, bool> m_groups;
};

} // namespace corvala
