#pragma once

// Plain data of the list control: columns, cells, rows, cell kinds, flags,
// notification codes and the colour table. Qt Core only, so that every rule
// about the lists can be tested without a screen.

#include "core/common/rgb.h"

#include <QString>
#include <QtGlobal>

#include <memory_resource>
#include <vector>

namespace corvala {

enum class CellKind : quint8 {
    Text = 0,
    Edit = 1,
    Date = 2,
    Combo = 3,
    Check = 4,
    ThreeState = 5,
    Link = 6,
    Progress = 7,
    Custom = 8,
};

// Cell and column flags.
namespace CellFlag {
inline constexpr unsigned Left = 0x1;
inline constexpr unsigned Right = 0x2;
inline constexpr unsigned Centre = 0x4;
inline constexpr unsigned ReadOnly = 0x8;
inline constexpr unsigned SystemProgress = 0x2000;
inline constexpr unsigned AlignMask = Left | Right | Centre;
} // namespace CellFlag

// Clears the flag combinations that contradict each other, in the order the
// control has always applied them when a column or row is added.
unsigned normaliseFlags(unsigned flags);

// Who set a tick, as the tick hook is told: the user (a click or Space),
// or a command that sets many ticks and wants no message per row.
enum class TickNotify {
    Quiet = 0,
    User = 1
};

// Notification codes reported to the owner.
inline constexpr int LN_SELCHANGED = -1501;
inline constexpr int LN_LBUTTONUP = -1502;
inline constexpr int LN_RCLICK = -1503;
inline constexpr int LN_DBLCLK = -1504;
inline constexpr int LN_EDITDONE = -1505;
inline constexpr int LN_CELLCHANGED = -1506;
inline constexpr int LN_LINKCLICK = -1507;

// Width of one image of the control's own image strip (sort arrows, check
// boxes, tick, cross, paper clip).
inline constexpr int kListStripImageWidth = 16;
inline constexpr int kListStripImageCount = 10;

// Indices into the control's image strip.
namespace StripImage {
inline constexpr int SortUp = 0;
inline constexpr int SortDown = 1;
inline constexpr int CheckEmpty = 2;
inline constexpr int CheckTicked = 3;
inline constexpr int GreenTick = 4;
inline constexpr int RedCross = 5;
inline constexpr int PaperClip = 7;
} // namespace StripImage

struct SystemColours;

struct ListColumn {
    QString title;
    int width = 0;
    bool fixedWidth = false;
    CellKind kind = CellKind::Text;
    unsigned flags = 0;
    int image = -1;
    int index = 0; // slot in every row's cell array
    // What a screen reader says for the column when the header shows only
    // an image (the tick column's check box); empty: the title.
    QString spokenTitle;
};

// A list of 100 000 films holds over a million cells: the members are laid
// out to keep a cell within 40 bytes, the text's 24 and 16 for the rest.
// Images and fonts are small ids and every flag lies in the low 16 bits;
// the setters keep what does not fit out (see cellId and cellFlags).
struct ListCell {
    QString text;
    qint16 image = -1;              // -1: no image
    qint16 font = -1;               // -1: the control's normal font; else an id the widget knows
    quint16 flags = 0;              // 0 means: the column's flags
    CellKind kind = CellKind::Text; // Text (0) means: the column's kind
    Rgb background;
    Rgb textColour;
};
static_assert(sizeof(void *) != 8 || sizeof(ListCell) <= 40, "a list cell grew past 40 bytes");

// What a cell stores for an image or font id: the id, or -1 (none, the
// normal font) for an id no cell can hold.
inline qint16 cellId(int id)
{
    return id >= -1 && id <= 0x7FFF ? qint16(id) : qint16(-1);
}

// What a cell stores for its flags: the flags there are (all within the
// low 16 bits); bits above them mean nothing to a cell.
inline quint16 cellFlags(unsigned flags)
{
    return quint16(flags & 0xFFFFu);
}

struct ListRow {
    // Column-index order. A list's rows take their cells from the list's own
    // arena; a copy made elsewhere uses the general heap.
    std::pmr::vector<ListCell> cells;
    QString tip;
    quint32 data = 0;
    // The owner's number for the look it last painted the row in (0: none),
    // so that the row can say what its colours mean without anyone
    // comparing colours.
    quint8 look = 0;
    // A row of a list with a row source (ListRowSource) may hold no cells:
    // its texts and looks are asked of the source whenever they are read,
    // and only the first cell's tick lives in the row (SourcedRow bits).
    // Any other change to one of its cells gives the row cells of its own.
    quint8 sourced = 0;
};

namespace SourcedRow {
inline constexpr quint8 Sourced = 0x1;
inline constexpr quint8 FirstCellSet = 0x2;      // the first cell reads "0" or "1", not ""
inline constexpr quint8 FirstCellOn = 0x4;       // ... and it reads "1"
inline constexpr quint8 FirstCellReadOnly = 0x8; // the first cell is a read-only check box
} // namespace SourcedRow

// Where the rows of a list that hold no cells take their cells from. A list
// of 100 000 films would otherwise hold a copy of every text it shows and
// eleven cells' colours per row, while it paints about forty rows at a time.
class ListRowSource {
public:
    virtual ~ListRowSource() = default;
    // The text of the row's cell at that column index (empty for an empty
    // cell). The text viewed must stay as it is until the owner changes what
    // the rows show (sorting keeps the views while it runs).
    virtual QStringView cellText(const ListRow &row, int columnIndex) const = 0;
    // The same text as a string of its own, for a cell or a caller of the
    // list. A source whose texts are strings already hands out a shared copy.
    virtual QString cellString(const ListRow &row, int columnIndex) const
    {
        return cellText(row, columnIndex).toString();
    }
    // The cell's image, font and colours, over the defaults every new cell
    // has (no image, the normal font, the system's window colours).
    virtual void cellLooks(const ListRow &row, int columnIndex, const SystemColours &system, ListCell &cell) const = 0;
};

// Payload of every notification.
struct ListNotifyInfo {
    int controlId = 0;
    int code = 0;
    int row = -1;
    int column = 0; // the column's index; -1 or out of range is reported as 0
    quint16 key = 0;
    QString text;
};

// The system colours the control's colour table is built from. The widget
// fills them from the platform palette; the defaults are a light desktop.
struct SystemColours {
    Rgb window{255, 255, 255};
    Rgb windowText{0, 0, 0};
    Rgb highlight{0, 120, 215};
    Rgb highlightText{255, 255, 255};
    Rgb buttonShadow{160, 160, 160};
    Rgb buttonHighlight{255, 255, 255};
    Rgb tooltipBase{255, 255, 225};
    Rgb tooltipText{0, 0, 0};
    friend bool operator==(const SystemColours &, const SystemColours &) = default;
};

// The control's colour table: fixed colours of the custom look plus the
// system colours it takes over.
struct ListColourTable {
    Rgb window;
    Rgb windowText;
    Rgb highlight;
    Rgb highlightText;
    Rgb headerBackground{143, 191, 255};
    Rgb headerShadow;
    Rgb headerHighlight;
    Rgb headerPressed{130, 140, 180};
    // selected row while the control has the keyboard focus
    Rgb focusOuter{170, 200, 245};
    Rgb focusInner{230, 250, 250};
    Rgb focusTop{210, 240, 250};
    Rgb focusBottom{185, 215, 250};
    // selected row without focus
    Rgb idleOuter{220, 220, 220};
    Rgb idleInner{245, 245, 245};
    Rgb idleTop{250, 250, 250};
    Rgb idleBottom{235, 235, 235};
    // focus cell in cell-focus mode
    Rgb cellFocusTop{235, 245, 245};
    Rgb cellFocusBottom{225, 235, 245};
    Rgb cellEditFrame{180, 190, 210};
    // progress cells
    Rgb progressFrame{143, 191, 255};
    Rgb progressTop{170, 240, 170};
    Rgb progressBottom{45, 210, 50};
    Rgb hotLink{255, 153, 51};
    Rgb evenRow{239, 239, 239};
    Rgb oddRow{222, 227, 231};
    Rgb tooltipBase;
    Rgb tooltipText;
};

ListColourTable makeListColourTable(const SystemColours &system);

} // namespace corvala
