#pragma once
// The main window's controls as its dialog template lays them out: id, kind,
// caption and rectangle in dialog units, plus how each follows a resize. The
// window is built from this table alone; nothing else types a position.
#include "core/mainwindow/control_ids.h"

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

// What assistive technology calls a control that has no caption of its own:
// an edit, combo, list or gauge. With a label id the label becomes the
// control's buddy and, when name is null, the name is the label's caption
// without its colon ("关键词:" names the keyword edit "关键词").
struct SpokenName {
    int id;
    int labelId;
    const char16_t *name;
};
std::span<const SpokenName> spokenNames();
// The name a control is announced by: from spokenNames(), else empty (the
// control's own caption speaks for it).
QString spokenName(int id);

// The order Tab walks the window's controls in, the reading order. Every
// control that takes the focus from the keyboard has one entry; anything not
// listed (labels, gauges, the contact and QR pages) never gets it by Tab.
std::span<const int> tabOrder();
// The control that has the focus when the window first shows.
inline constexpr int kFirstFocus = ctl::FilmList;

} // namespace main_template
} // namespace corvala
