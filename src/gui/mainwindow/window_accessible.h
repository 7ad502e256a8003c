#pragma once
// How assistive technology sees the window's own drawn parts beyond the lists:
// a gauge (CGradientStatic) is a value indicator named by its label whose
// value and text are the gauge text (the related-films band, which has no
// label, is plain text), and the status bar reads its parts. Registered as a
// factory with QAccessible, as the lists are.

namespace corvala {

// Registers the factory once per process; the window calls it when it is made.
void installWindowAccessibility();

} // namespace corvala
