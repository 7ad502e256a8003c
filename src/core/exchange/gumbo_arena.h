#pragma once
// The memory of one gumbo parse.

#include <cstddef>
#include <cstdlib>

namespace corvala {

// Every block gumbo asks for is chained into one list, so the whole tree is
// freed in a single pass. gumbo's own destruction recurses once per level of
// nesting and overflows a worker thread's stack on a deep enough tree; and
// gumbo leaves a few strings unfreed for tokens it ignores (a DOCTYPE inside
// the body), which the arena frees with the rest.
class GumboArena {
public:
    GumboArena() = default;
    GumboArena(const GumboArena &) = delete;
    GumboArena &operator=(const GumboArena &) = delete;
    ~GumboArena()
    {
        Block *b = m_head.next;
        while (b != &m_head) {
            Block *next = b->next;
            std::free(b);
            b = next;
        }
    }

    static void *allocate(void *self, size_t size)
    {
        auto *arena = static_cast<GumboArena *>(self);
        auto *b = static_cast<Block *>(std::malloc(sizeof(Block) + size));
        if (!b)
            std::abort(); // gumbo cannot recover from a failed allocation either
        b->prev = &arena->m_head;
        b->next = arena->m_head.next;
        arena->m_head.next->prev = b;
        arena->m_head.next = b;
        return b + 1;
    }

    static void deallocate(void *, void *ptr)
    {
        if (!ptr)
            return;
        Block *b = static_cast<Block *>(ptr) - 1;
        b->prev->next = b->next;
        b->next->prev = b->prev;
        std::free(b);
    }

private:
    struct alignas(std::max_align_t) Block {
        Block *prev;
        Block *next;
    };
    Block m_head{&m_head, &m_head};
};

} // namespace corvala
