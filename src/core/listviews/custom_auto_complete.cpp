/*
 * Keeps distinct titles in a list and spots duplicates through a hash table of list positions
 * beside it. Adding grows the table before searching it, because the search ends only at the text
 * itself or at an empty slot. One mutex guards the list, the table and the enumerator position;
 * slotOf and growSlots take no lock and rely on the caller holding it. Suggestions scan the list
 * and leave the enumerator position alone.
 */
#include "core/listviews/custom_auto_complete.h"

#include "core/catalogue/film_record.h"
#include "core/common/pinyin_keyword.h"
#include "core/common/text_rules.h"

#include <QHashFunctions>

namespace corvala {

std::size_t CCustomAutoComplete::slotOf(QStringView text) const
{
    // Seeded as the toolkit's own hashes are, so that titles a server sends
    // cannot be chosen to collide.
    const std::size_t mask = m_slots.size() - 1;
    // The mask works as a remainder because capacities are powers of two, starting at 64.
    std::size_t i = std::size_t(qHash(text, QHashSeed::globalSeed())) & mask;
    while (m_slots[i] != 0 && m_strings.at(qsizetype(m_slots[i] - 1)) != text)
        i = (i + 1) & mask;
    return i;
}

void CCustomAutoComplete::growSlots()
{
    std::size_t capacity = m_slots.empty() ? 64 : m_slots.size() * 2;
    while (capacity < std::size_t(m_strings.size() + 1) * 2)
        capacity *= 2;
    m_slots.assign(capacity, 0);
    // A slot depends on the table size, so every position is placed afresh.
    for (qsizetype i = 0; i < m_strings.size(); ++i)
        m_slots[slotOf(m_strings.at(i))] = quint32(i + 1);
}

bool CCustomAutoComplete::AddString(const QString &text)
{
    if (text.isEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    // Counts the string about to be added: with 32 stored, 66 exceeds 64 and the table doubles to
    // 128. It also catches the empty table, which slotOf could not search.
    if (std::size_t(m_strings.size() + 1) * 2 > m_slots.size())
        growSlots();
    const std::size_t slot = slotOf(text);
    if (m_slots[slot] != 0)
        return false;
    // Must precede the append: the size is still the new string's index, and one is added because
    // 0 marks an empty slot.
    m_slots[slot] = quint32(m_strings.size() + 1);
    m_strings.append(text);
    return true;
}

bool CCustomAutoComplete::Clear()
{
    std::lock_guard lock(m_mutex);
    const bool hadStrings = !m_strings.isEmpty();
    m_strings.clear();
    m_slots.clear();
    // A position past the end would otherwise survive into the next fill and
    // hide its first titles from an enumeration already under way.
    m_position = 0;
    return hadStrings;
}

CCustomAutoComplete::Result CCustomAutoComplete::Next(quint32 count, QStringList *out, quint32 *fetched)
{
    std::lock_guard lock(m_mutex);
    quint32 handed = 0;
    const auto size = static_cast<quint32>(m_strings.size());
    while (handed < count && m_position < size) {
        if (out)
            out->append(m_strings.at(m_position));
        ++m_position;
        ++handed;
    }
    if (fetched)
        *fetched = handed;
    // Asking for 5 with 3 left hands out 3 and gives False; asking for 0 gives Ok.
    return handed == count ? Result::Ok : Result::False;
}

CCustomAutoComplete::Result CCustomAutoComplete::Skip(quint32 count)
{
    std::lock_guard lock(m_mutex);
    const auto size = static_cast<quint32>(m_strings.size());
    // The comparison keeps the unsigned subtraction from wrapping.
    const quint32 left = m_position < size ? size - m_position : 0;
    if (count <= left) {
        m_position += count;
        return Result::Ok;
    }
    m_position = std::max(m_position, size);
    return Result::False;
}

void CCustomAutoComplete::Reset()
{
    std::lock_guard lock(m_mutex);
    m_position = 0;
}

std::unique_ptr<CCustomAutoComplete> CCustomAutoComplete::Clone() const
{
    auto copy = std::make_unique<CCustomAutoComplete>();
    // Only the source needs locking, as no other thread can know the copy yet.
    std::lock_guard lock(m_mutex);
    copy->m_strings = m_strings;
    copy->m_slots = m_slots;
    copy->m_position = m_position;
    return copy;
}

QStringList CCustomAutoComplete::strings() const
{
    std::lock_guard lock(m_mutex);
    return m_strings;
}

qsizetype CCustomAutoComplete::count() const
{
    std::lock_guard lock(m_mutex);
    return m_strings.size();
}

quint32 CCustomAutoComplete::position() const
{
    std::lock_guard lock(m_mutex);
    return m_position;
}

QStringList CCustomAutoComplete::matching(QStringView prefix, qsizetype limit) const
{
    QStringList result;
    // A limit of 0 has to stop here, since the loop tests the limit only after appending.
    if (prefix.isEmpty() || limit == 0)
        return result;
    // Typed Latin letters also offer the titles whose pinyin they begin
    // ("dmk" offers 盗梦空间).
    const PinyinKeyword pinyin(prefix);
    std::lock_guard lock(m_mutex);
    for (const QString &s : m_strings) {
        if (s.startsWith(prefix, Qt::CaseInsensitive) || pinyin.spellsStartOf(s)) {
            result.append(s);
            if (limit > 0 && result.size() >= limit)
                break;
        }
    }
    return result;
}

int addFilmTitles(CCustomAutoComplete &list, const FilmRecord &film)
{
    int added = 0;
    for (const QString &title : {film.chineseName(), film.englishName()}) {
        // Trimming serves the test only; the title is stored with its spaces.
        if (!trimText(title).isEmpty() && list.AddString(title))
            ++added;
    }
    return added;
}

} // namespace corvala
