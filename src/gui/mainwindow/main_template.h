#pragma once
// The main window's controls as its dialog template lays them out: id, kind,
// caption and rectangle in dialog units, plus how each follows a resize. The
// window is built from this table alone; nothing else types a position.
#include <QRect>
#include <QString>

#include <span>

namespace corvala {

enum class ControlKind {
    Label,     // static text
    Group,     // group box
    Check,     // check box
    Radio,     // radio button (ctl::BuyDisks starts the group)
    Button,    // push button
    Edit,      // single-line edit with a border
    Password,  // the password edit
    Combo,     // drop-down combo with an edit field
    List,      // the program's list control
    Gauge,     // gradient-filled static
    Hyperlink, // the member-rights link
    Browser,   // an embedded page view
};

// Resize anchors, applied per axis against the initial client size.
enum Anchor : unsigned {
    kNoAnchor = 0,
    kStretchX = 1,
    kMoveX = 2,
    kMoveY = 4,
};

struct ControlSpec {
    int id;
    ControlKind kind;
    const char16_t *caption;
    QRect units; // x, y, width, height in dialog units
    unsigned anchors;
    bool initiallyHidden = false;
    bool initiallyDisabled = false;
};

namespace main_template {

// The dialog's client size in dialog units, which is also its minimum size.
inline constexpr int kWidthUnits = 526;
inline constexpr int kHeightUnits = 313;

// Ids of the statics that have no id of their own in the template.
inline constexpr int kFilterLabel = -2;
inline constexpr int kKeywordLabel = -3;

std::span<const ControlSpec> controls();
const ControlSpec *find(int id);

} // namespace main_template
} // namespace corvala
