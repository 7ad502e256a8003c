/*
 * Keeps a set of ids as one malloc'd block of ints, the count first and the ascending, unique ids
 * after it. An empty set is a null pointer and never a block with count 0, because empty() tests
 * only the pointer. Each object owns its block alone: a copy duplicates it, a move hands it over
 * and nulls the source. Lookups and comparisons rely on the order, so whatever builds a block must
 * sort and drop repeats first.
 */
#include "core/catalogue/related_ids.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace corvala {

namespace {

int *allocateBlock(std::size_t ids)
{
    void *p = std::malloc((ids + 1) * sizeof(int));
    if (!p)
        throw std::bad_alloc();
    int *block = static_cast<int *>(p);
    block[0] = int(ids);
    return block;
}

int *copyBlock(const int *block)
{
    if (!block)
        return nullptr;
    int *copy = allocateBlock(std::size_t(block[0]));
    std::memcpy(copy + 1, block + 1, std::size_t(block[0]) * sizeof(int));
    return copy;
}

// A block of these ids, which must be ascending and unique.
template <typename It>
int *blockOf(It first, It last)
{
    const std::size_t n = std::size_t(std::distance(first, last));
    if (n == 0)
        return nullptr;
    int *block = allocateBlock(n);
    std::copy(first, last, block + 1);
    return block;
}

} // namespace

RelatedIds::RelatedIds(std::initializer_list<int> ids) : RelatedIds(std::set<int>(ids)) {}

RelatedIds::RelatedIds(const std::set<int> &ids) : m_block(blockOf(ids.begin(), ids.end())) {}

RelatedIds RelatedIds::fromIds(int *first, int *last)
{
    std::sort(first, last);
    RelatedIds ids;
    // std::unique drops only adjacent repeats, hence the sort before it: 7, 3, 7 becomes 3, 7, 7
    // and ends as the block 2, 3, 7.
    ids.m_block = blockOf(first, std::unique(first, last));
    return ids;
}

RelatedIds::RelatedIds(const RelatedIds &other) : m_block(copyBlock(other.m_block)) {}

RelatedIds &RelatedIds::operator=(const RelatedIds &other)
{
    if (this != &other) {
        // Copied before the old block is freed, so a bad_alloc leaves this set unchanged.
        int *copy = copyBlock(other.m_block);
        std::free(m_block);
        m_block = copy;
    }
    return *this;
}

RelatedIds &RelatedIds::operator=(RelatedIds &&other) noexcept
{
    if (this != &other) {
        std::free(m_block);
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

RelatedIds::~RelatedIds()
{
    std::free(m_block);
}

void RelatedIds::insert(int id)
{
    const int *at = std::lower_bound(begin(), end(), id);
    if (at != end() && *at == id)
        return;
    const std::size_t n = size();
    const std::size_t before = std::size_t(at - begin());
    int *grown = allocateBlock(n + 1);
    if (m_block) {
        std::memcpy(grown + 1, m_block + 1, before * sizeof(int));
        // The tail lands one place higher to leave a gap: adding 5 to {3, 8} gives before = 1, so
        // 3 goes to grown[1], 8 to grown[3] and 5 to grown[2].
        std::memcpy(grown + 2 + before, m_block + 1 + before, (n - before) * sizeof(int));
    }
    grown[1 + before] = id;
    std::free(m_block);
    m_block = grown;
}

void RelatedIds::clear()
{
    std::free(m_block);
    m_block = nullptr;
}

std::size_t RelatedIds::count(int id) const
{
    return std::binary_search(begin(), end(), id) ? 1 : 0;
}

bool operator==(const RelatedIds &a, const RelatedIds &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const RelatedIds &a, const std::set<int> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace corvala
