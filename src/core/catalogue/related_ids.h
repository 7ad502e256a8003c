#pragma once
// The ids of the films the shop names as related to one film: a handful per
// film, read from every film line and kept for the whole run. An ordered
// tree spent a heap block of about fifty bytes on each id plus a header of
// forty-eight bytes in every record, the largest single share of the
// catalogue's memory after the texts. This keeps them as one sorted block
// of ints behind one pointer: nothing at all for a film without related
// films, one small block otherwise.
//
// Same meaning as a std::set<int>: ascending, each id once.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>

namespace corvala {

class RelatedIds {
public:
    using value_type = int;
    using const_iterator = const int *;

    RelatedIds() = default;
    RelatedIds(std::initializer_list<int> ids);
    RelatedIds(const std::set<int> &ids); // NOLINT(google-explicit-constructor): the same set of ids
    RelatedIds(const RelatedIds &other);
    RelatedIds(RelatedIds &&other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    RelatedIds &operator=(const RelatedIds &other);
    RelatedIds &operator=(RelatedIds &&other) noexcept;
    ~RelatedIds();

    // The ids of [first, last) in any order, repeats dropped; sorts the
    // range in place. One block, however many ids.
    static RelatedIds fromIds(int *first, int *last);

    // Adds the id unless it is present; keeps the order.
    void insert(int id);
    void clear();

    bool empty() const { return m_block == nullptr; }
    std::size_t size() const { return m_block ? std::size_t(m_block[0]) : 0; }
    std::size_t count(int id) const;
    const_iterator begin() const { return m_block ? m_block + 1 : nullptr; }
    const_iterator end() const { return m_block ? m_block + 1 + m_block[0] : nullptr; }

    std::set<int> toSet() const { return std::set<int>(begin(), end()); }

    friend bool operator==(const RelatedIds &a, const RelatedIds &b);
    friend bool operator==(const RelatedIds &a, const std::set<int> &b);

private:
    // m_block[0] is the number of ids, the ids follow in ascending order;
    // nullptr when there are none.
    int *m_block = nullptr;
};

} // namespace corvala
