#pragma once
// Ready-made film lists published by the shop ("server filters"). The shop's
// filter file is stored line by line in section FILTER_SET of hdconfig.ini so
// that the lists survive offline starts; every catalogue load turns the stored
// lines back into FilterDef entries.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <map>
#include <set>

namespace corvala {

struct FilterDef {
    QString name;
    std::set<int> ids;
};

// Name -> definition. A name occurs once: the first stored line of a name wins.
using ServerFilters = std::map<QString, FilterDef>;

// Section and keys of hdconfig.ini that hold the stored definitions.
inline constexpr char16_t kFilterSection[] = u"FILTER_SET";
inline constexpr char16_t kFilterCountKey[] = u"COUNT";
QString filterKey(int number); // "FILTER_%02d": FILTER_01 .. FILTER_99, FILTER_100 ..

// The filter combo always holds exactly these entries, in this order; the
// shop's file cannot add entries. Index 0 is "全部影片".
inline constexpr int kFixedFilterCount = 18;
const QStringList &fixedFilterEntries();

// Well-known combo indices.
inline constexpr int kFilterAllFilms = 0;
inline constexpr int kFilterSelectedFilms = 1;
inline constexpr int kFilterWatchedFilms = 2;
inline constexpr int kFilterKeywordSearch = 3;
inline constexpr int kFilterSearchOptions = 4;
inline constexpr int kFirstServerFilter = 5;

// The server filter whose films are marked as recommended when the personal
// record is applied.
QString recommendedFilterName(); // "本站推荐影片"

// One stored line "name|id,id,..." as a definition. A value without "|" has an
// empty name and is read whole as the id list; every piece of the id list is
// read with the leading-integer rule, so an empty piece (",," or a comma at an
// end) contributes the id 0, which matches no film.
FilterDef parseFilterDefinition(QStringView value);

// Rebuilds the server filters from the stored lines of settingsFile:
// COUNT (default 0), then FILTER_01 .. FILTER_<COUNT>, each read into a
// 40960-character buffer and trimmed; empty or missing keys are skipped.
ServerFilters readFilterDefinitions(const QString &settingsFile);

// What the filter combo shows after a catalogue load: the 18 fixed entries,
// nothing selected (the caller selects; applying the personal record selects
// entry 0), plus the rebuilt server filters.
struct FilterComboContents {
    QStringList entries;
    int currentIndex = -1;
    ServerFilters filters;
};
FilterComboContents fillFilterCombo(const QString &settingsFile);

// Stores a downloaded filter file (hdfilter.tmp) in FILTER_SET, replacing the
// stored definitions. Files of at most 6144 bytes (or missing) are ignored and
// the stored definitions stay; otherwise the section is emptied (COUNT = 0)
// and every line (decoded from UTF-8, trimmed, empty lines too) is stored
// under FILTER_<n>, read in pieces of at most 40959 bytes like the shop's
// first clients did. The downloaded file is deleted afterwards unless it could
// not be read.
enum class FilterStoreOutcome {
    Stored,     // new definitions stored
    Ignored,    // missing or too small: previous definitions kept
    Unreadable, // section already emptied, file could not be read: the caller
                // deletes LAST_UP, shows its message and closes the program
};
inline constexpr qint64 kMinFilterFileBytes = 6144; // must be larger than this
FilterStoreOutcome storeFilterFile(const QString &downloadedFile, const QString &settingsFile);

} // namespace corvala
