#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace corvala {

// The keyword completion list: every film title the catalogue loaders saw, in
// the order they were first added, each exactly once (compared exactly, so
// "Up" and "UP" are two strings), plus a string enumerator over it with the
// usual Next/Skip/Reset/Clone semantics. The keyword edit's suggestion
// drop-down reads it through matching().
//
// The loaders fill it on a worker thread while the interface thread asks for
// suggestions, so every operation takes the object's own lock.
class CCustomAutoComplete {
public:
    // Outcome of Next and Skip: Ok when exactly the requested number of
    // strings was handed out or skipped, False when the list ran out first.
    enum class Result {
        Ok,
        False
    };

    CCustomAutoComplete() = default;
    CCustomAutoComplete(const CCustomAutoComplete &) = delete;
    CCustomAutoComplete &operator=(const CCustomAutoComplete &) = delete;

    // Appends text unless it is empty or already in the list; true when added.
    bool AddString(const QString &text);

    // Empties the list and rewinds the enumerator; false when it was empty.
    bool Clear();

    // Hands out up to count strings from the current position on into out
    // (appended), advances the position by the number handed out and stores
    // that number in *fetched when given.
    Result Next(quint32 count, QStringList *out, quint32 *fetched = nullptr);

    // Advances the position by count, stopping at the end of the list.
    Result Skip(quint32 count);

    // Position 0: the next Next starts with the first string added.
    void Reset();

    // A new, independent enumerator holding the same strings and position.
    std::unique_ptr<CCustomAutoComplete> Clone() const;

    // The strings in order of first addition (a snapshot).
    QStringList strings() const;
    qsizetype count() const;
    quint32 position() const;

    // Suggestions for typed text: the strings that begin with prefix,
    // ignoring letter case, or, for a prefix of ASCII letters, whose pinyin
    // begins with it (see PinyinKeyword); in list order, at most limit of
    // them (limit < 0: all). An empty prefix suggests nothing.
    QStringList matching(QStringView prefix, qsizetype limit = -1) const;

private:
    // Finds the slot of text in m_slots: the one holding it, or the empty
    // slot where it would go.
    std::size_t slotOf(QStringView text) const;
    void growSlots();

    mutable std::mutex m_mutex;
    QStringList m_strings;
    // The duplicate test, so that adding stays O(1): an open-addressing table
    // of positions in m_strings plus one (0: empty), at most half full. A
    // catalogue of 100 000 films offers about 200 000 titles; a set of
    // strings would hold 31-35 bytes per title beside the list, this 8-16.
    std::vector<quint32> m_slots;
    quint32 m_position = 0;
};

struct FilmRecord;

// Offers a loaded film's titles: the Chinese title, then the English one.
// The catalogue holds a single space for a missing title; a title that is
// nothing but white space is no suggestion and is left out. Returns how many
// titles were new.
int addFilmTitles(CCustomAutoComplete &list, const FilmRecord &film);

} // namespace corvala
