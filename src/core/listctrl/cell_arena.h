#pragma once
// Where the cells of one list live. A film list of 100 000 rows holds one
// cell array of about half a kilobyte per row; taken one by one from the
// general heap, filling such a list is mostly the allocator and the first
// touch of fresh pages. The arena hands those arrays out of large slabs
// instead (the big ones on huge pages where the system offers them) and keeps
// freed arrays for the next rows of the same width, which is what refilling
// a list needs.
//
// Not thread-safe: it belongs to its list, which belongs to one thread.
#include <cstddef>
#include <memory_resource>
#include <utility>
#include <vector>

namespace corvala {

class CellArena final : public std::pmr::memory_resource {
public:
    CellArena() = default;
    ~CellArena() override;
    CellArena(const CellArena &) = delete;
    CellArena &operator=(const CellArena &) = delete;

    // Gives every slab back. Only when nothing allocated here is in use any
    // more (the list has no rows left).
    void release();

    // Bytes taken from the system for slabs so far.
    std::size_t reservedBytes() const { return m_reserved; }

private:
    void *do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void *p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override { return this == &other; }

    struct Slab {
        void *base = nullptr;
        std::size_t length = 0;
        bool mapped = false; // from the system's page mapping, not the heap
    };
    struct FreeBlock {
        FreeBlock *next;
    };

    static std::size_t blockSize(std::size_t bytes);
    static bool pooled(std::size_t bytes, std::size_t alignment);
    void addSlab(std::size_t atLeast);
    static Slab allocateSlab(std::size_t length);
    static void freeSlab(const Slab &slab);

    std::vector<Slab> m_slabs;
    // Freed blocks by block size; a list has rows of one or two widths.
    std::vector<std::pair<std::size_t, FreeBlock *>> m_free;
    char *m_next = nullptr;
    char *m_end = nullptr;
    std::size_t m_nextSlabBytes = 0;
    std::size_t m_reserved = 0;
};

} // namespace corvala
