#pragma once
// The member's personal record: an INI file in the documents folder (UTF-16LE
// with BOM, the private-profile rules) that keeps which films count as
// watched, the order being composed, submitted order numbers, the automatic
// login and a few window switches. One file per member card, plus
// "rudavur(580927).txt" for use without a card.

#include "core/catalogue/filter_definitions.h"
#include "core/member/order_draft.h"

#include <QString>

#include <functional>

#include <set>

namespace corvala {

class FilmCatalogue;

// Sections and keys.
inline constexpr char16_t kTipsSection[] = u"TIPS";
inline constexpr char16_t kReadmeKey[] = u"README";
inline constexpr char16_t kTempOrderSection[] = u"TEMP_ORDER";
inline constexpr char16_t kAlreadySection[] = u"ALREADY_SET";
inline constexpr char16_t kSysSetKey[] = u"SYS_SET";
inline constexpr char16_t kUseSetKey[] = u"USE_SET";
inline constexpr char16_t kUunSetKey[] = u"UUN_SET";
inline constexpr char16_t kYpSetKey[] = u"YP_SET";
inline constexpr char16_t kSubmitOrderSection[] = u"SUBMIT_ORDER";

// The three watched sets. A film counts as watched when it is marked watched,
// or ordered and not marked unwatched.
struct WatchedSets {
    std::set<int> byOrder;         // SYS_SET: films this customer has ordered
    std::set<int> markedWatched;   // USE_SET: marked watched by hand, not ordered
    std::set<int> markedUnwatched; // UUN_SET: ordered, marked unwatched by hand

    bool isWatched(int id) const;
    // Marking by hand keeps the sets consistent (the watched button).
    void markWatched(int id);
    void markUnwatched(int id);

    bool operator==(const WatchedSets &) const = default;
};

// What the main window does after the record was applied.
struct PersonalApplyResult {
    QString selectedCapacity; // "%.2fG" of the selected films: the total text
    int filterIndex = 0;      // select this filter combo entry (all films)
    int diskCountChoice = 0;  // select in the disk-count combo
    int diskSizeChoice = 0;   // select in the disk-size combo
    // Then: start TIMER_AUTOSAVE (30000 ms) if it is not running, and load all
    // dialog data (the draft's texts and disk source) into the controls.
};

// What the save takes: the dialog data as just saved from the controls.
// The references are read after saveDialogData has run, so they may point
// straight at the main window's dialog data.
struct PersonalSaveInput {
    const OrderDraft &draft; // diskCountChoice/diskSizeChoice: current combo indices
    const WatchedSets &watched;
    bool exitingForUpgrade = false;
    // When given, run first: saves the dialog data from the controls.
    std::function<void()> saveDialogData;
};

class PersonalFile {
public:
    explicit PersonalFile(QString path = {});

    // "rudavur(580927).txt": the record used before any member logged in.
    static QString defaultFileName();
    // "rudavur(<card>).txt". The card number comes from the user or the
    // server, so anything that could leave the documents folder or is not
    // allowed in a file name is replaced by "_".
    static QString fileNameForCard(const QString &cardNumber);

    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    // Whether the record has been read once (saving is allowed from then on).
    bool isLoaded() const { return m_loaded; }

    // Writes the TIPS note. A file that does not exist yet gets the README key
    // followed by the seven note lines; then the README line names the member
    // (loggedIn) or says "用户". An existing file only gets a logged-in
    // member's line.
    void writeNote(bool loggedIn, const QString &memberName, const QString &cardNumber) const;

    // An id list: trimmed, split at ",", each piece read with the
    // leading-integer rule; only ids the catalogue holds are kept.
    std::set<int> readIdList(const QString &section, const QString &key, const FilmCatalogue &catalogue) const;
    // Ascending ids joined by ","; an empty set gives an empty value.
    void writeIdList(const QString &section, const QString &key, const std::set<int> &ids) const;

    // Reads TEMP_ORDER into the draft, keeping what the file does not
    // override (a missing NAME, TEL or ADDRE leaves the draft's text).
    // diskSizeEntries is the number of entries of the disk-size combo, the
    // default of HD_TYPE. Marks the record as loaded.
    void readOrderDraft(OrderDraft &draft, const FilmCatalogue &catalogue, int diskSizeEntries);

    // Applies the record to a catalogue whose watched and selected flags are
    // clear: reads the draft and the watched sets, sets watched, selected and
    // highlighted of every film and marks the recommended films.
    PersonalApplyResult apply(FilmCatalogue &catalogue, OrderDraft &draft, WatchedSets &watched,
                              const ServerFilters &filters, int diskSizeEntries);

    // Saves the sets and the draft. Does nothing (false) when exiting for an
    // upgrade or before the record was read once, so an early failure cannot
    // overwrite the record with empty data.
    bool save(const PersonalSaveInput &input) const;

    // The autosave timer's action: saves unless an order is being browsed.
    // Returns whether the main window should show the next tip (the
    // catalogue holds at least one film).
    bool onAutosaveTimer(bool orderBrowsing, const PersonalSaveInput &input, const FilmCatalogue &catalogue) const;

private:
    QString m_path;
    bool m_loaded = false;
};

// The recommendation rule: strips any leading run of 【, 推, 荐, 】 and puts
// "【推荐】" in front.
QString recommendedName(const QString &chineseName);

// Applies watched/selected/highlighted/recommendation to every film; returns
// the selected size in gigabytes. Used by apply() and by tests.
double applyRecordFlags(FilmCatalogue &catalogue, const std::set<int> &selected, const WatchedSets &watched,
                        const std::set<int> &recommended);

} // namespace corvala
