/*
 * Settles contradictory flag bits and builds a colour table from the system colours, leaving its
 * other entries at their defaults.
 */
#include "core/listctrl/list_types.h"

namespace corvala {

unsigned normaliseFlags(unsigned flags)
{
    // The order matters: 0x7 ends as 0x4, and 0x3 as 0x2, so one alignment survives.
    if (flags & 0x4)
        flags &= ~(0x1u | 0x2u);
    if (flags & 0x2)
        flags &= ~0x1u;
    if (flags & 0x400)
        flags &= ~0x800u;
    if (flags & 0x60)
        flags &= ~0x10u;
    else
        flags &= ~0x180u;
    if (flags & 0x200)
        flags &= ~0x1C00u;
    return flags;
}

ListColourTable makeListColourTable(const SystemColours &system)
{
    ListColourTable t;
    t.window = system.window;
    t.windowText = system.windowText;
    t.highlight = system.highlight;
    t.highlightText = system.highlightText;
    t.headerShadow = system.buttonShadow;
    t.headerHighlight = system.buttonHighlight;
    t.tooltipBase = system.tooltipBase;
    t.tooltipText = system.tooltipText;
    return t;
}

} // namespace corvala
