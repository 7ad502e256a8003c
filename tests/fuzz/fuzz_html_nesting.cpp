// The nesting bound must keep up with the depth of the tree gumbo builds,
// and must be worked out in time proportional to the page.
#include "core/exchange/gumbo_arena.h"
#include "core/exchange/html_nesting_bound.h"

#include <gumbo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

int gumboDepth(const char *data, size_t size)
{
    // Allocated as the program allocates a parse: gumbo leaks a few strings
    // on some inputs, which only the arena gives back.
    corvala::GumboArena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.allocator = &corvala::GumboArena::allocate;
    options.deallocator = &corvala::GumboArena::deallocate;
    options.userdata = &arena;
    GumboOutput *out = gumbo_parse_with_options(&options, data, size);
    int deepest = 0;
    std::vector<std::pair<const GumboNode *, int>> stack{{out->document, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > deepest)
            deepest = depth;
        const GumboVector *children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
                                      : (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
                                          ? &node->v.element.children
                                          : nullptr;
        if (!children)
            continue;
        for (unsigned i = 0; i < children->length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children->data[i]);
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                stack.push_back({child, depth + 1});
        }
    }
    return deepest; // the arena frees the tree without recursing
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const auto *text = reinterpret_cast<const char *>(data);
    const corvala::HtmlNestingResult bound =
        corvala::htmlNestingBound(QByteArrayView(text, static_cast<qsizetype>(size)), 1 << 20);
    // A page too costly to follow is refused, and the bound stops growing
    // where the count gave up: its depth is not compared.
    if (bound.tooCostly)
        return 0;
    const int actual = gumboDepth(text, size);
    // The bound follows the parser closely but not exactly where formatting
    // elements are cloned and moved; what matters is that depth never grows
    // faster than the bound, so that refusing by the bound caps the depth.
    if (actual > 2 * bound.depth + 16) {
        std::fprintf(stderr, "nesting bound %d below gumbo's depth %d\n", bound.depth, actual);
        std::abort();
    }
    return 0;
}
