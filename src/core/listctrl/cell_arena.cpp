#include "core/listctrl/cell_arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvala {

namespace {

constexpr std::size_t kGranule = alignof(std::max_align_t);
// Larger requests are not worth pooling: they go to the heap directly.
constexpr std::size_t kLargestBlock = 64 * 1024;
constexpr std::size_t kFirstSlab = 64 * 1024;
constexpr std::size_t kLargestSlab = 32 * 1024 * 1024;
// Slabs of at least this size are mapped on huge-page boundaries and offered
// to the system for huge pages: a 100 000-row list then costs a few dozen
// page faults instead of thousands.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

} // namespace

CellArena::~CellArena()
{
    release();
}

void CellArena::release()
{
    for (const Slab &slab : m_slabs)
        freeSlab(slab);
    m_slabs.clear();
    m_free.clear();
    m_next = m_end = nullptr;
    m_nextSlabBytes = 0;
    m_reserved = 0;
}

std::size_t CellArena::blockSize(std::size_t bytes)
{
    return std::max(sizeof(FreeBlock), (bytes + kGranule - 1) / kGranule * kGranule);
}

bool CellArena::pooled(std::size_t bytes, std::size_t alignment)
{
    return bytes <= kLargestBlock && alignment <= kGranule;
}

void *CellArena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (!pooled(bytes, alignment))
        return ::operator new(bytes, std::align_val_t(alignment));
    const std::size_t size = blockSize(bytes);
    for (auto &[blockBytes, head] : m_free) {
        if (blockBytes == size && head) {
            FreeBlock *block = head;
            head = block->next;
            return block;
        }
    }
    if (std::size_t(m_end - m_next) < size)
        addSlab(size);
    void *p = m_next;
    m_next += size;
    return p;
}

void CellArena::do_deallocate(void *p, std::size_t bytes, std::size_t alignment)
{
    if (!pooled(bytes, alignment)) {
        ::operator delete(p, std::align_val_t(alignment));
        return;
    }
    const std::size_t size = blockSize(bytes);
    auto *block = static_cast<FreeBlock *>(p);
    for (auto &[blockBytes, head] : m_free) {
        if (blockBytes == size) {
            block->next = head;
            head = block;
            return;
        }
    }
    block->next = nullptr;
    m_free.emplace_back(size, block);
}

void CellArena::addSlab(std::size_t atLeast)
{
    // Slabs double, so that a short list stays small and a long one needs
    // few of them. The rest of the old slab is left unused.
    m_nextSlabBytes = m_nextSlabBytes == 0 ? kFirstSlab : std::min(m_nextSlabBytes * 2, kLargestSlab);
    const std::size_t length = std::max(m_nextSlabBytes, atLeast);
    const Slab slab = allocateSlab(length);
    m_slabs.push_back(slab);
    m_reserved += length;
    m_next = static_cast<char *>(slab.base);
    m_end = m_next + length;
}

CellArena::Slab CellArena::allocateSlab(std::size_t length)
{
#if defined(__linux__)
    if (length >= kHugePage && length % kHugePage == 0) {
        // Map one huge page more than needed and cut the mapping down to a
        // huge-page boundary at both ends.
        const std::size_t mapped = length + kHugePage;
        void *raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            const auto start = reinterpret_cast<std::uintptr_t>(raw);
            const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
            if (aligned > start)
                ::munmap(raw, aligned - start);
            const std::uintptr_t tail = start + mapped - (aligned + length);
            if (tail > 0)
                ::munmap(reinterpret_cast<void *>(aligned + length), tail);
            void *base = reinterpret_cast<void *>(aligned);
#if defined(MADV_HUGEPAGE)
            ::madvise(base, length, MADV_HUGEPAGE);
#endif
            return Slab{base, length, true};
        }
    }
#endif
    return Slab{::operator new(length), length, false};
}

void CellArena::freeSlab(const Slab &slab)
{
#if defined(__linux__)
    if (slab.mapped) {
        ::munmap(slab.base, slab.length);
        return;
    }
#endif
    ::operator delete(slab.base);
}

} // namespace corvala
