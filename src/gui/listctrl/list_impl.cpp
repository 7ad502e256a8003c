/*
 * Draws a scrolling table of rows and columns onto a viewport and turns mouse, wheel and keyboard
 * input into calls on an attached model, which holds the cells, selection, focus row and colours.
 * Positions go through HitTest to a row and column, the press, release and key handlers pass those
 * to the model, and the model's signals come back as repaints of the cells concerned. The vertical
 * scroll value is kept in pixels but rests on multiples of the row height, so the row height must
 * be known before the scroll bars are set up. Attach has to come first: without a model the input
 * handlers do next to nothing and painting only fills the background. Gestures such as column
 * resizing, header presses and the selection band live in members shared by the press, move,
 * release and timer code.
 */
#include "gui/listctrl/list_impl.h"

#include "core/common/text_rules.h"
#include "core/listctrl/list_speech.h"
#include "gui/listctrl/list_accessibility_watch.h"
#include "gui/listctrl/list_accessible.h"
#include "gui/listctrl/list_resources.h"
#include "gui/listctrl/title_tip.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionProgressBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace corvala {

namespace {

QColor qc(Rgb c)
{
    return QColor(c.r, c.g, c.b);
}

Rgb rgbOf(const QColor &c)
{
    return Rgb(c.red(), c.green(), c.blue());
}

// Tells hover which cells may get a tip with their full text. Ticks and bars are drawn as
// pictures, so their text never appears cut off; custom cells do count as text here.
bool isTextKind(CellKind k)
{
    return k != CellKind::Check && k != CellKind::ThreeState && k != CellKind::Progress;
}

// Centre wins when both flags are set, and neither flag means left. Only the horizontal part is
// given; the callers add the vertical centring.
Qt::Alignment alignmentOf(unsigned flags)
{
    if (flags & CellFlag::Centre)
        return Qt::AlignHCenter;
    if (flags & CellFlag::Right)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Rounded rectangles are given by the full corner size, as the control's
// look has always been described; QPainter wants the radius.
void roundRect(QPainter &p, const QRectF &r, qreal cornerSize)
{
    p.drawRoundedRect(r, cornerSize / 2, cornerSize / 2);
}

// A divider is caught from 5 pixels left of a column's right edge to 4 pixels right of it, both
// ends included: an edge at 100 answers to x from 95 to 104.
constexpr int kDividerLeft = 5;
constexpr int kDividerRight = 4;
// The band starts once the pointer has moved more than 3 pixels from the press on either axis, so
// a slightly shaky click stays a click.
constexpr int kBandStart = 3;
// A header press that moves more than 4 pixels on either axis turns into a drag and no longer
// sorts.
constexpr int kHeaderDragLimit = 4;

} // namespace

CListImpl::CListImpl(QWidget *parent) : QAbstractScrollArea(parent)
{
    // keyPressEvent reads the time through m_clock, as milliseconds since this point, and hands it
    // to the model's type-ahead.
    m_monotonic.start();
    m_clock = [this] { return m_monotonic.elapsed(); };
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Hover effects and tips need move events while no button is down, which Qt sends only with
    // tracking on.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the area before a paint, so PaintTo has to cover every pixel of the
    // update rectangle itself or old content would stay on screen.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);

    m_resizeTimer.setInterval(20);
    m_resizeTimer.setSingleShot(true);
    connect(&m_resizeTimer, &QTimer::timeout, this, &CListImpl::applyPendingWidth);
    // A press on a half-visible row scrolls it into view 250 ms later, so the row does not move
    // away under the pointer between the two presses of a quick double click. The focus row is
    // read when the timer fires, not when it is started.
    m_ensureTimer.setInterval(250);
    m_ensureTimer.setSingleShot(true);
    connect(&m_ensureTimer, &QTimer::timeout, this, [this] {
        if (m_model)
            EnsureVisible(m_model->FocusRow());
    });
    // This timer repeats, because a pointer held still outside the rows sends no move events and
    // the band would otherwise stop scrolling.
    m_bandTimer.setInterval(20);
    connect(&m_bandTimer, &QTimer::timeout, this, &CListImpl::bandTick);
    m_smoothTimer.setInterval(20);
    connect(&m_smoothTimer, &QTimer::timeout, this, &CListImpl::smoothStep);

    // The signal arrives when the slider position has been set but the value has not followed yet;
    // onVerticalAction relies on that gap to swap a jump for an animation.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CListImpl::onVerticalAction);
    horizontalScrollBar()->setSingleStep(5);
    // Screen readers see the list as a table of its rows and columns.
    installListAccessibility();
}

CListImpl::~CListImpl() = default;

// Connects the widget to the model it shows, replacing an earlier one. A null model is refused and
// leaves the present one connected.
bool CListImpl::Attach(CListCtrlData *model)
{
    ListAccessibilityWatch::watch(this, model);
    if (!model)
        return false;
    // Cuts the old model's signals off first. This also keeps a second Attach of the same model
    // from connecting it twice and handling each signal two times.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    connect(model, &CListCtrlData::invalidated, this, &CListImpl::onInvalidated);
    connect(model, &CListCtrlData::layoutChanged, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    // The cached pixmaps have the model's colours painted into them, so a new look must drop them
    // before the repaint.
    connect(model, &CListCtrlData::lookChanged, this, [this] {
        m_pieces.clear();
        viewport()->update();
    });
    connect(model, &QObject::destroyed, this, [this] { hideTip(); });

    m_resizeCursor = columnResizeCursor();
    m_handCursor = linkHandCursor();
    // The tip window is made at the first attach and kept for later models, which is why hideTip
    // and hover test m_tip before using it.
    if (!m_tip)
        m_tip = new CTitleTip(this);
    // Sets the row height and gives the model the palette's colours. It has to run before
    // updateScrollBars, which works in multiples of the row height.
    recomputeLook();
    updateScrollBars();
    viewport()->update();
    return true;
}

void CListImpl::SetImageList(const QList<QPixmap> &images)
{
    m_images = images;
    viewport()->update();
}

// Returns the number that a cell's font field must hold to be drawn in this font: the first font
// added is 0, the next 1. Fonts are only appended, so earlier numbers stay valid.
int CListImpl::AddCellFont(const QFont &font)
{
    m_cellFonts.append(font);
    return int(m_cellFonts.size()) - 1;
}

void CListImpl::SetCustomLook(bool on)
{
    if (m_model)
        m_model->SetCustomLook(on);
    recomputeLook();
    updateScrollBars();
    viewport()->update();
}

// Any number outside the added fonts, such as -1, means the list's own font. The reference may
// point into m_cellFonts, so use it before another font is added.
const QFont &CListImpl::cellFont(int id) const
{
    if (id >= 0 && id < int(m_cellFonts.size()))
        return m_cellFonts[id];
    return m_font;
}

// The colour table, the fonts and the row height are rebuilt together
// whenever the system's fonts, colours or style change.
void CListImpl::recomputeLook()
{
    m_font = font();
    m_linkFont = m_font;
    m_linkFont.setUnderline(true);
    // The header takes the same height as a row. A font 17 pixels high gives 30 pixels for each.
    const QFontMetrics fm(m_font);
    // the height of a line of text in that font, plus room above and below
    m_rowHeight = fm.height() + 13;
    // A system setting of zero or less would leave the wheel dead or reversed, so 3 lines are used
    // instead.
    m_wheelLines = QApplication::wheelScrollLines() > 0 ? QApplication::wheelScrollLines() : 3;

    if (m_model) {
        // The active colour group is read even when the window is inactive, so the list keeps its
        // colours while another window is in front.
        const QPalette pal = palette();
        SystemColours sys;
        sys.window = rgbOf(pal.color(QPalette::Active, QPalette::Base));
        sys.windowText = rgbOf(pal.color(QPalette::Active, QPalette::Text));
        sys.highlight = rgbOf(pal.color(QPalette::Active, QPalette::Highlight));
        sys.highlightText = rgbOf(pal.color(QPalette::Active, QPalette::HighlightedText));
        sys.buttonShadow = rgbOf(pal.color(QPalette::Active, QPalette::Mid));
        sys.buttonHighlight = rgbOf(pal.color(QPalette::Active, QPalette::Light));
        sys.tooltipBase = rgbOf(pal.color(QPalette::Active, QPalette::ToolTipBase));
        sys.tooltipText = rgbOf(pal.color(QPalette::Active, QPalette::ToolTipText));
        // The walk over the cells below costs time in a long list, so it runs only when a colour
        // has really changed.
        if (!(sys == m_model->GetSystemColours())) {
            // Cells still in the old default colours take the new ones, so
            // that they are not drawn as coloured boxes after a theme change.
            // Rows without cells of their own follow the new colours anyway.
            const SystemColours old = m_model->GetSystemColours();
            // Both colours of a cell must match the old defaults. A cell with only one colour of
            // its own keeps both as they are.
            for (int r = 0; r < m_model->GetItemCount(); ++r)
                for (int c = 0; c < m_model->GetColumnCount() && !m_model->IsRowSourced(r); ++c)
                    if (const ListCell *cell = m_model->GetCell(r, c))
                        if (cell->background == old.window && cell->textColour == old.windowText)
                            m_model->SetItemColours(r, c, sys.window, sys.windowText);
            m_model->SetSystemColours(sys);
        }
    }
    const qreal dpr = devicePixelRatioF();
    // The strip pictures depend on the pixel ratio, so they are loaded again only when that
    // changes or when there are none yet.
    if (m_strip.isEmpty() || m_stripDpr != dpr) {
        m_strip = listStripImages(dpr);
        m_stripDpr = dpr;
    }
    // A visible tip was laid out with the former font and row height.
    hideTip();
}

// Refreshes the look on a change of font, palette, style or theme, and then passes every event on
// to the base class. The scroll bars come after recomputeLook because the row height may have
// changed.
void CListImpl::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ApplicationFontChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        m_pieces.clear();
        recomputeLook();
        updateScrollBars();
        viewport()->update();
        break;
    default:
        break;
    }
    QAbstractScrollArea::changeEvent(event);
}

// ------------------------------------------------------------ geometry

int CListImpl::HeaderHeight() const
{
    // Zero without a model or with the header hidden, so callers can add it to a y position
    // without asking which case applies.
    return (m_model && m_model->HeaderShown()) ? m_rowHeight : 0;
}

// The scroll value is in pixels: 90 with rows of 30 is row 3. Rounding down means that an
// in-between value of an animation, such as 98, still names row 3, and rows are drawn at whole-row
// positions.
int CListImpl::TopRow() const
{
    return m_rowHeight > 0 ? verticalScrollBar()->value() / m_rowHeight : 0;
}

// Counts rows that fit completely: a viewport of 400 with a header of 30 and rows of 30 holds 12.
// At least 1 is returned so that paging still moves in a very low window.
int CListImpl::WholeRows() const
{
    return std::max(1, (viewport()->height() - HeaderHeight()) / std::max(1, m_rowHeight));
}

// Left edge in viewport coordinates, negative when the column starts left of the view. Callers
// must have a model and a valid column, as neither is checked here.
int CListImpl::columnLeft(int column) const
{
    int x = 0;
    for (int c = 0; c < column; ++c)
        x += m_model->GetColumn(c)->width;
    return x - horizontalScrollBar()->value();
}

// Finds what lies under a viewport point. Row and column are found separately, so a point below
// the last row or in the header can still name a column.
CListImpl::Hit CListImpl::HitTest(const QPoint &pos) const
{
    Hit hit;
    if (!m_model)
        return hit;
    const int hh = HeaderHeight();
    // A point above the viewport, as a drag can give, is neither header nor row.
    hit.header = pos.y() >= 0 && pos.y() < hh;
    if (!hit.header && pos.y() >= hh) {
        // With the header and rows at 30 and row 3 on top, y 95 gives 3 + 65 / 30 = row 5.
        const int row = TopRow() + (pos.y() - hh) / m_rowHeight;
        if (row >= 0 && row < m_model->GetItemCount())
            hit.row = row;
    }
    int left = -horizontalScrollBar()->value();
    for (int c = 0; c < m_model->GetColumnCount(); ++c) {
        const int right = left + m_model->GetColumn(c)->width;
        // The right edge belongs to the next column, so two columns never claim the same point and
        // a hidden column of width 0 is never hit.
        if (pos.x() >= left && pos.x() < right) {
            hit.column = c;
            break;
        }
        left = right;
    }
    return hit;
}

QRect CListImpl::HeaderRect(int column) const
{
    const ListColumn *col = m_model ? m_model->GetColumn(column) : nullptr;
    if (!col)
        return {};
    return QRect(columnLeft(column), 0, col->width, HeaderHeight());
}

// Gives an empty rectangle for a row or column that does not exist. A row that is merely scrolled
// away still gets a rectangle, lying outside the view.
QRect CListImpl::CellRect(int row, int column) const
{
    const ListColumn *col = m_model ? m_model->GetColumn(column) : nullptr;
    if (!col || row < 0 || row >= m_model->GetItemCount())
        return {};
    // Row 5 with row 3 on top, a header of 30 and rows of 30 lands at 30 + 2 * 30 = 90.
    const int y = HeaderHeight() + (row - TopRow()) * m_rowHeight;
    return QRect(columnLeft(column), y, col->width, m_rowHeight);
}

QRect CListImpl::CellTextRect(int row, int column) const
{
    QRect r = CellRect(row, column);
    if (r.isNull())
        return r;
    // These insets must match the ones in paintCell, because hover compares the text's width with
    // this area to tell whether it is cut off. Text starts 8 pixels in for the first column and 7
    // for the others, and ends 4 before the right edge.
    r.setLeft(r.left() + (column == 0 ? 4 : 3));
    r.adjust(4, 0, -4, 0);
    const ListCell *cell = m_model->GetCell(row, column);
    if (cell && cell->image >= 0 && cell->image < int(m_images.size()))
        r.setLeft(r.left() + int(m_images[cell->image].deviceIndependentSize().width()) + 4);
    return r;
}

// Returns the column whose right edge is near x, or -1. With widths 100, 0 and 80, x 97 gives
// column 0 and x 102 gives the hidden column 1. Fixed-width columns are returned too, so the
// caller has to check for them.
int CListImpl::DividerAt(int x) const
{
    if (!m_model)
        return -1;
    // Starts at the scrolled left edge of the first column, so x is compared in viewport
    // coordinates.
    int right = -horizontalScrollBar()->value();
    const int n = m_model->GetColumnCount();
    for (int c = 0; c < n; ++c) {
        right += m_model->GetColumn(c)->width;
        if (x >= right - kDividerLeft && x <= right + kDividerRight) {
            // On the right half of the zone a run of hidden columns that
            // follows owns the divider, so that the last of them can be
            // pulled open again.
            if (x >= right)
                while (c + 1 < n && m_model->GetColumn(c + 1)->width == 0)
                    ++c;
            return c;
        }
    }
    return -1;
}

bool CListImpl::HeaderShowsSortArrow(int column) const
{
    const ListColumn *col = m_model ? m_model->GetColumn(column) : nullptr;
    // Under 16 pixels there is no room for the arrow, since paintHeader takes 15 pixels off the
    // title for it.
    return col && m_model->SortingEnabled() && col->index == m_model->SortColumn() && col->width >= 16 &&
           !col->fixedWidth;
}

// Scrolls by the least that shows the row completely. With row 3 on top and 12 whole rows, row 15
// makes row 4 the top and row 2 makes row 2 the top. Rows out of range, -1 included, are ignored,
// so callers can pass on a result without testing it.
void CListImpl::EnsureVisible(int row)
{
    if (!m_model || row < 0 || row >= m_model->GetItemCount())
        return;
    const int top = TopRow();
    const int whole = WholeRows();
    int newTop = top;
    if (row < top)
        newTop = row;
    else if (row >= top + whole)
        newTop = row - whole + 1;
    if (newTop != top)
        verticalScrollBar()->setValue(newTop * m_rowHeight);
}

// Starts the delayed scroll only when the focus row is not completely visible. Another call before
// it fires starts the wait again.
void CListImpl::scheduleEnsureVisible()
{
    if (!m_model)
        return;
    const int f = m_model->FocusRow();
    const int top = TopRow();
    if (f >= 0 && (f < top || f >= top + WholeRows()))
        m_ensureTimer.start();
}

// Width that shows the title and every cell of the column in full, with 20 pixels to spare. A
// title of 60 and a cell with 90 of text and a 16 pixel image give 126. Every row is read, so the
// cost grows with the list.
int CListImpl::AutoFitWidth(int column) const
{
    const ListColumn *col = m_model ? m_model->GetColumn(column) : nullptr;
    if (!col)
        return 0;
    const QFontMetrics fm(m_font);
    int width = fm.horizontalAdvance(col->title) + 20;
    for (int r = 0; r < m_model->GetItemCount(); ++r) {
        const ListCell *cell = m_model->GetCell(r, column);
        if (!cell)
            continue;
        int w = fm.horizontalAdvance(cell->text);
        if (cell->image >= 0 && cell->image < int(m_images.size()))
            w += int(m_images[cell->image].deviceIndependentSize().width());
        width = std::max(width, w + 20);
    }
    return width;
}

// False means nothing was changed because the column is missing or has a fixed width; the double
// click handler then leaves the press as it was.
bool CListImpl::AutoFitColumn(int column)
{
    const ListColumn *col = m_model ? m_model->GetColumn(column) : nullptr;
    if (!col || col->fixedWidth)
        return false;
    m_model->SetColumnWidth(column, AutoFitWidth(column));
    viewport()->update();
    return true;
}

// ------------------------------------------------------------ scrolling

void CListImpl::updateScrollBars()
{
    // The scroll ranges follow the row count, row height, column widths and viewport size, so this
    // must run after a change to any of them.
    if (!m_model)
        return;
    const int hh = HeaderHeight();
    const int rows = m_model->GetItemCount();
    QScrollBar *v = verticalScrollBar();
    const int total = rows * m_rowHeight + hh;
    const int visible = viewport()->height();
    int vmax = 0;
    if (total > visible) {
        // whole rows only: the last row ends at the bottom or just above it
        const int over = total - visible;
        // The overhang is rounded up to whole rows: 65 pixels too many with rows of 30 give a
        // maximum of 90.
        vmax = ((over + m_rowHeight - 1) / m_rowHeight) * m_rowHeight;
    }
    // Qt pulls the present value into the new range, so a list that got shorter does not stay
    // scrolled past its end.
    v->setRange(0, vmax);
    v->setSingleStep(m_rowHeight);
    // A page is the area below the header, but at least one row, so that a very low viewport still
    // pages forward.
    v->setPageStep(std::max(m_rowHeight, visible - hh));

    QScrollBar *h = horizontalScrollBar();
    const int width = m_model->TotalColumnWidth();
    h->setRange(0, std::max(0, width - viewport()->width()));
    h->setSingleStep(5);
    h->setPageStep(std::max(1, viewport()->width()));
}

void CListImpl::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    hideTip();
}

void CListImpl::scrollContentsBy(int, int)
{
    QScrollBar *v = verticalScrollBar();
    // A value of 98 with rows of 30 becomes 90. Setting it calls this method again with a
    // whole-row value, which then does the repaint, hence the return. Animation steps are let
    // through, as they would otherwise be pulled back to a row.
    if (!m_animatingScroll && m_rowHeight > 0 && v->value() % m_rowHeight != 0 && v->value() != v->maximum()) {
        // a dragged thumb lands on a whole row
        v->setValue((v->value() / m_rowHeight) * m_rowHeight);
        return;
    }
    hideTip();
    // Nothing is shifted on screen; the viewport is redrawn whole, since the header stays in place
    // while the rows move.
    viewport()->update();
}

void CListImpl::onVerticalAction(int action)
{
    if (!m_model)
        return;
    QScrollBar *v = verticalScrollBar();
    const bool stepAction =
        action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub ||
        action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub;
    // Dragging the thumb or jumping to an end takes over from a running animation, which would
    // otherwise pull the list back to its own target.
    if (!stepAction) {
        m_smoothTimer.stop();
        m_animatingScroll = false;
        return;
    }
    // The slider position already holds where the step wants to go, while value() is still where
    // the list is now.
    int target = v->sliderPosition();
    // A page from 60 with a page step of 370 asks for 430 and is rounded down to 420, a whole row.
    if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
        target = (target / m_rowHeight) * m_rowHeight;
    // Setting the slider position back to the value cancels the step, because Qt takes the value
    // from that position when this handler returns.
    if (m_smoothTimer.isActive()) {
        // no new move while an animation runs
        v->setSliderPosition(v->value());
        return;
    }
    if (!m_model->SmoothScroll())
        return;
    // Undoes the jump in the same way, so that the animation starts from the row now shown.
    v->setSliderPosition(v->value());
    startSmooth(target);
}

// Plans an animation of 4 to 8 steps, one per row moved within those limits. The target is first
// brought into the scroll range, so the last step can reach it.
void CListImpl::startSmooth(int target)
{
    QScrollBar *v = verticalScrollBar();
    target = std::clamp(target, v->minimum(), v->maximum());
    const int distance = target - v->value();
    if (distance == 0)
        return;
    const int rowsMoved = std::abs(distance) / std::max(1, m_rowHeight);
    const int steps = std::clamp(rowsMoved, 4, 8);
    m_smoothTarget = target;
    // The step is rounded down so that the moves before the last cannot pass the target. For 90
    // pixels in 4 steps it is (90 - 4) / 4 = 21: three moves reach 63 and the last one sets 90
    // exactly.
    m_smoothStepSize = (std::abs(distance) - steps) / steps * (distance < 0 ? -1 : 1);
    m_smoothStepsLeft = steps;
    m_lastSteps = steps;
    hideTip();
    m_smoothTimer.start();
}

// Runs one step per timer tick. The flag must be set before setValue, because scrollContentsBy is
// called from within it and would round the step to a whole row.
void CListImpl::smoothStep()
{
    QScrollBar *v = verticalScrollBar();
    --m_smoothStepsLeft;
    m_animatingScroll = true;
    if (m_smoothStepsLeft <= 0) {
        m_smoothTimer.stop();
        // The final move counts as an ordinary one, so the list comes to rest on a whole row.
        m_animatingScroll = false;
        v->setValue(m_smoothTarget);
    } else {
        v->setValue(v->value() + m_smoothStepSize);
    }
    m_animatingScroll = m_smoothTimer.isActive();
}

void CListImpl::wheelEvent(QWheelEvent *event)
{
    hideTip();
    if (!m_model)
        return;
    const int delta = event->angleDelta().y();
    // A purely sideways movement is left to the base class.
    if (delta == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Touchpads send many small deltas: keep what did not make a whole row.
    m_wheelRest += delta * m_wheelLines;
    // One notch is 120 units. At 3 lines per notch a delta of 120 moves 3 rows, while touchpad
    // deltas of 20 add 60 each and move one row at every second event. Division rounds towards
    // zero, so the rest keeps its sign in both directions.
    const int rows = m_wheelRest / 120;
    m_wheelRest -= rows * 120;
    if (rows == 0) {
        event->accept();
        return;
    }
    QScrollBar *v = verticalScrollBar();
    // A positive delta means turning the wheel away from the user, which goes towards the top,
    // hence the subtraction.
    const int top = std::max(0, TopRow() - rows);
    v->setValue(std::min(top * m_rowHeight, v->maximum()));
    event->accept();
}

// ------------------------------------------------------------ mouse

bool CListImpl::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Leave:
        setHot(-1, -1);
        hideTip();
        break;
    case QEvent::ToolTip: {
        // a row's own tip text, when the owner gave it one
        const auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = HitTest(help->pos());
        // The row's tip gives way while the cut-off text is being shown, because hover has already
        // passed the same tip text to that window.
        const ListRow *row = m_model ? m_model->GetRow(hit.row) : nullptr;
        if (row && !row->tip.isEmpty() && !(m_tip && m_tip->isVisible()))
            QToolTip::showText(help->globalPos(), row->tip, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CListImpl::cancelMode()
{
    // The pointer was taken away mid-gesture (another window came up, the
    // list was hidden): resizing, header presses and the band end here.
    m_leftDown = false;
    m_resizeColumn = -1;
    // A width still waiting is dropped, not applied, so the column keeps the last width it was
    // given.
    m_pendingWidth = -1;
    m_resizeTimer.stop();
    m_bandTimer.stop();
    m_banding = false;
    if (m_pressedHeader >= 0) {
        m_pressedHeader = -1;
        viewport()->update();
    }
    hideTip();
}

bool CListImpl::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        cancelMode();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

// The remembered cell is forgotten even when no tip is visible, so the next move over that cell
// decides afresh whether to show one.
void CListImpl::hideTip()
{
    if (m_tip && m_tip->isVisible())
        m_tip->HideTip();
    m_tipRow = -1;
    m_tipColumn = -1;
}

// Only the cell left and the cell entered are repainted. paintCell shows a link underlined while
// it is the hot cell, so both change their look.
void CListImpl::setHot(int row, int column)
{
    if (row == m_hotRow && column == m_hotColumn)
        return;
    if (m_hotRow >= 0 && m_hotColumn >= 0)
        viewport()->update(CellRect(m_hotRow, m_hotColumn));
    m_hotRow = row;
    m_hotColumn = column;
    if (row >= 0 && column >= 0)
        viewport()->update(CellRect(row, column));
}

void CListImpl::mousePressEvent(QMouseEvent *event)
{
    hideTip();
    if (!m_model)
        return;
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        leftPress(pos, event->modifiers());
    } else if (event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        const Hit hit = HitTest(pos);
        // A right press on a highlighted row keeps the whole selection, so a block of rows can be
        // acted on together; elsewhere it selects the row pressed. The owner hears of the click at
        // the release.
        if (hit.row >= 0 && !m_model->IsSelected(hit.row))
            m_model->SelectRow(hit.row, hit.column, event->modifiers() & Qt::ShiftModifier,
                               event->modifiers() & Qt::ControlModifier);
    }
}

// Begins one of three gestures: resizing a column, pressing a header, or pressing a row, which may
// grow into a band. The press position and flags set here are what the move and release handlers
// go by.
void CListImpl::leftPress(const QPoint &pos, Qt::KeyboardModifiers mods)
{
    setFocus(Qt::MouseFocusReason);
    m_leftDown = true;
    m_pressPos = pos;
    // Kept in content coordinates, with the scroll offsets added, so that the band's starting
    // corner stays on its row while the list scrolls.
    m_pressContent = pos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    m_headerDragged = false;
    m_banding = false;
    const Hit hit = HitTest(pos);

    if (hit.header) {
        // The divider is asked first because its zone overlaps the headers on both sides. At a
        // fixed-width column the press counts as one on the header.
        const int divider = DividerAt(pos.x());
        const ListColumn *dc = m_model->GetColumn(divider);
        if (dc && !dc->fixedWidth) {
            m_resizeColumn = divider;
            m_resizeStartWidth = dc->width;
        } else if (hit.column >= 0) {
            m_pressedHeader = hit.column;
            viewport()->update(0, 0, viewport()->width(), HeaderHeight());
        }
        return;
    }
    // A press below the rows gives up the anchor row but leaves the selection alone.
    if (hit.row < 0) {
        m_model->SetAnchorRow(-1);
        return;
    }
    if (pressRow(hit.row, hit.column, mods & Qt::ShiftModifier, mods & Qt::ControlModifier) ==
        CListCtrlData::ClickResult::Link)
        viewport()->setCursor(m_handCursor);
}

// The press half of a click, shared by the mouse, PerformClick and ActivateRow: it selects the row
// and then lets the model act on the cell. The caller must have checked that there is a model.
CListCtrlData::ClickResult CListImpl::pressRow(int row, int column, bool shift, bool ctrl)
{
    if (!shift && !ctrl && column > 0)
        m_model->SetAnchorRow(row);
    // A press inside a highlighted block leaves the block alone so that a
    // drag can start from it; the release then narrows it to this row.
    const bool deferred = m_model->IsSelected(row) && !shift && !ctrl && m_model->GetSelectedItems().size() >= 2;
    if (!deferred) {
        m_model->SelectRow(row, column, shift, ctrl);
        scheduleEnsureVisible();
    }
    // The model is tested again because it may be gone after SelectRow. Right of the last column
    // there is no cell to click.
    if (column < 0 || !m_model)
        return CListCtrlData::ClickResult::None;
    return m_model->ClickCell(row, column);
}

// The release half of a click. With rows 2 to 5 highlighted, a plain press on row 3 leaves all
// four and this release narrows them to row 3. The notification also goes out with row -1 when the
// pointer is over no row.
void CListImpl::releaseRow(int row, int column, Qt::KeyboardModifiers mods)
{
    if (row >= 0 && m_model->IsSelected(row) && m_model->GetSelectedItems().size() >= 2 &&
        !(mods & (Qt::ShiftModifier | Qt::ControlModifier)))
        m_model->SelectRow(row, column, false, false);
    if (m_model)
        m_model->Notify(LN_LBUTTONUP, row, column);
}

// Plays a plain click without a pointer by running the press and then the release. A row or column
// that does not exist is ignored, and the release is left out if the press took the model away.
void CListImpl::PerformClick(int row, int column)
{
    if (!m_model || row < 0 || row >= m_model->GetItemCount() || column < 0 || column >= m_model->GetColumnCount())
        return;
    hideTip();
    pressRow(row, column, false, false);
    if (m_model)
        releaseRow(row, column, Qt::NoModifier);
}

// Clicks the first link in the row that is not read-only. Without one it presses an ordinary cell
// and reports a double click. False means there is no such row, and the key handler then lets the
// key go on.
bool CListImpl::ActivateRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->GetItemCount())
        return false;
    const int columns = m_model->GetColumnCount();
    for (int c = 0; c < columns; ++c) {
        if (m_model->EffectiveKind(row, c) == CellKind::Link &&
            !(m_model->EffectiveFlags(row, c) & CellFlag::ReadOnly)) {
            PerformClick(row, c);
            return true;
        }
    }
    // Tick columns are passed over so that Enter does not toggle them: for a row of tick, text and
    // bar, column 1 is pressed. The search ends at the last column whatever its kind.
    int column = 0;
    while (column < columns - 1 && (m_model->EffectiveKind(row, column) == CellKind::Check ||
                                    m_model->EffectiveKind(row, column) == CellKind::ThreeState))
        ++column;
    hideTip();
    pressRow(row, column, false, false);
    if (m_model)
        m_model->Notify(LN_DBLCLK, row, column);
    return true;
}

// Gives the list the focus and makes this row the only one selected. The column counts only in
// cell-focus mode; otherwise column 0 is used.
void CListImpl::MoveFocusTo(int row, int column)
{
    if (!m_model || row < 0 || row >= m_model->GetItemCount())
        return;
    setFocus(Qt::OtherFocusReason);
    hideTip();
    m_model->SelectRow(row, m_model->CellFocusMode() ? column : 0, false, false);
    EnsureVisible(row);
}

// The wait cursor covers the whole application and Qt keeps such cursors on a stack, so each
// override needs its restore.
void CListImpl::SortByColumn(int column)
{
    if (!m_model)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->SortItems(column);
    QApplication::restoreOverrideCursor();
}

void CListImpl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_model)
        return;
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        const Hit hit = HitTest(pos);
        // A right click on empty space clears the selection before the owner is told, so the owner
        // sees an empty selection along with row -1.
        if (hit.row < 0)
            m_model->ResetSelection();
        m_model->Notify(LN_RCLICK, hit.row, hit.column);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_leftDown = false;
    m_bandTimer.stop();

    // A width still waiting for its timer is applied now. This must come before m_resizeColumn is
    // reset, as applyPendingWidth needs to know the column.
    if (m_resizeColumn >= 0) {
        applyPendingWidth();
        m_resizeColumn = -1;
    }
    if (m_pressedHeader >= 0) {
        const int column = m_pressedHeader;
        m_pressedHeader = -1;
        if (!m_headerDragged)
            SortByColumn(column);
        viewport()->update();
    }
    // A finished band skips releaseRow, which would narrow the rows just selected to the one under
    // the pointer.
    if (m_banding) {
        m_banding = false;
        viewport()->update();
        return;
    }
    const Hit hit = HitTest(pos);
    releaseRow(hit.row, hit.column, event->modifiers());
}

void CListImpl::mouseDoubleClickEvent(QMouseEvent *event)
{
    hideTip();
    if (!m_model || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // The second press of a double click counts as a press of its own, so a
    // check box toggles back and its hook runs again.
    leftPress(pos, Qt::NoModifier);
    if (!m_model)
        return;
    // The press above has begun a resize at this divider. Once the column has been fitted that
    // gesture must end, or the next move would set the width again from the one it had at the
    // press.
    if (pos.y() < HeaderHeight()) {
        const int divider = DividerAt(pos.x());
        if (divider >= 0 && AutoFitColumn(divider)) {
            m_resizeColumn = -1;
            m_pressedHeader = -1;
        }
    }
    const Hit hit = HitTest(pos);
    m_model->Notify(LN_DBLCLK, hit.row, hit.column);
}

void CListImpl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_model)
        return;
    const QPoint pos = event->position().toPoint();
    m_lastPos = pos;
    // Both the list's own flag and Qt's button state must agree, so a release that never arrived
    // does not leave a gesture running.
    if (m_leftDown && (event->buttons() & Qt::LeftButton)) {
        if (m_resizeColumn >= 0) {
            // Measured from the press and not from the last move, so nothing adds up along the
            // way. A start width of 100 pulled 40 pixels left gives 60; pulled 110 left it stops
            // at 0, which hides the column.
            const int width = std::max(0, m_resizeStartWidth + pos.x() - m_pressPos.x());
            const ListColumn *col = m_model->GetColumn(m_resizeColumn);
            QScrollBar *h = horizontalScrollBar();
            if (col && width < col->width && h->maximum() > 0 && h->value() == h->maximum()) {
                // Narrowing at the right end: applied a moment later so that
                // the content does not jump under the pointer.
                m_pendingWidth = width;
                // A running timer is not started again, so the newest width is applied within
                // about 20 ms even while the pointer keeps moving.
                if (!m_resizeTimer.isActive())
                    m_resizeTimer.start();
            } else {
                m_pendingWidth = -1;
                m_model->SetColumnWidth(m_resizeColumn, width);
                viewport()->update();
            }
            return;
        }
        if (m_pressedHeader >= 0) {
            // Once dragged, a header press is over for good: moving back does not restore it, and
            // the release will not sort.
            if (std::abs(pos.x() - m_pressPos.x()) > kHeaderDragLimit ||
                std::abs(pos.y() - m_pressPos.y()) > kHeaderDragLimit) {
                m_headerDragged = true;
                m_pressedHeader = -1;
                viewport()->update(0, 0, viewport()->width(), HeaderHeight());
            }
            return;
        }
        // The header press has ended, but the button is still down; without this the same movement
        // would go on to start a band.
        if (m_headerDragged)
            return;
        if (!m_banding && !m_model->SingleSelect() &&
            (std::abs(pos.x() - m_pressPos.x()) > kBandStart || std::abs(pos.y() - m_pressPos.y()) > kBandStart)) {
            m_banding = true;
            // With the clock invalid the first scroll step happens at once instead of after 10 ms.
            m_bandScrollClock.invalidate();
            m_bandTimer.start();
        }
        if (m_banding)
            updateBand(pos);
        return;
    }
    hover(pos);
}

// Called both for moves and from the band timer. It scrolls if the pointer is outside, then works
// out the selected rows from the two corners in content coordinates.
void CListImpl::updateBand(const QPoint &pos)
{
    // Scroll one line towards the pointer when it is outside the rows, at
    // most every 10 ms, and let the band follow.
    const bool canScroll = !m_bandScrollClock.isValid() || m_bandScrollClock.elapsed() >= 10;
    if (canScroll) {
        bool scrolled = false;
        QScrollBar *v = verticalScrollBar();
        QScrollBar *h = horizontalScrollBar();
        if (pos.y() < HeaderHeight() && v->value() > 0) {
            v->setValue(v->value() - m_rowHeight);
            scrolled = true;
        } else if (pos.y() > viewport()->height() && v->value() < v->maximum()) {
            v->setValue(v->value() + m_rowHeight);
            scrolled = true;
        }
        if (pos.x() < 0 && h->value() > 0) {
            h->setValue(h->value() - h->singleStep());
            scrolled = true;
        } else if (pos.x() > viewport()->width() && h->value() < h->maximum()) {
            h->setValue(h->value() + h->singleStep());
            scrolled = true;
        }
        if (scrolled)
            m_bandScrollClock.start();
    }
    // Read after the scrolling above, so the band already reaches to the rows that have just come
    // into view.
    const QPoint content = pos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect band = QRect(m_pressContent, content).normalized();
    const int hh = HeaderHeight();
    // every row whose vertical extent meets the band, provided the band
    // starts over the columns
    if (band.left() < m_model->TotalColumnWidth() && band.bottom() >= hh) {
        // Content coordinates still include the header height. With the header and rows at 30, a
        // band from y 50 to 130 covers rows 20 / 30 = 0 to 100 / 30 = 3. A band that begins above
        // the rows starts at row 0.
        const int first = std::max(0, band.top() - hh) / m_rowHeight;
        const int last = (band.bottom() - hh) / m_rowHeight;
        m_model->SelectBand(first, std::min(last, m_model->GetItemCount() - 1));
    } else {
        // A last row before the first is an empty range: the band touches no row. An empty list
        // gives the same range through the branch above.
        m_model->SelectBand(0, -1);
    }
    viewport()->update();
}

// Repeats the last known pointer position while the button is held, and stops the timer by itself
// once the gesture has ended.
void CListImpl::bandTick()
{
    if (m_banding && m_leftDown)
        updateBand(m_lastPos);
    else
        m_bandTimer.stop();
}

void CListImpl::applyPendingWidth()
{
    // A waiting width of 0 is a real one, a column pulled shut; only -1 means that nothing is
    // waiting.
    if (m_pendingWidth >= 0 && m_resizeColumn >= 0 && m_model) {
        m_model->SetColumnWidth(m_resizeColumn, m_pendingWidth);
        viewport()->update();
    }
    m_pendingWidth = -1;
}

// Handles moves without a button: sets the cursor, marks the hot cell and shows the full text when
// a cell is too narrow for it. Callers must have a model.
void CListImpl::hover(const QPoint &pos)
{
    const Hit hit = HitTest(pos);
    if (hit.header) {
        setHot(-1, -1);
        hideTip();
        const ListColumn *dc = m_model->GetColumn(DividerAt(pos.x()));
        if (dc && !dc->fixedWidth)
            viewport()->setCursor(m_resizeCursor);
        else
            viewport()->unsetCursor();
        return;
    }
    if (hit.row < 0 || hit.column < 0) {
        setHot(-1, -1);
        hideTip();
        viewport()->unsetCursor();
        return;
    }
    setHot(hit.row, hit.column);
    const CellKind kind = m_model->EffectiveKind(hit.row, hit.column);
    const unsigned flags = m_model->EffectiveFlags(hit.row, hit.column);
    if (kind == CellKind::Link && !(flags & CellFlag::ReadOnly))
        viewport()->setCursor(m_handCursor);
    else
        viewport()->unsetCursor();

    // The tip for this cell is already up; hiding and showing it at every move would make it
    // flicker.
    if (hit.row == m_tipRow && hit.column == m_tipColumn)
        return;
    hideTip();
    const QRect area = CellTextRect(hit.row, hit.column);
    const QString text = m_model->GetItemText(hit.row, hit.column);
    // The pointer must be over the text area itself, not over the cell's margins or its image.
    if (!area.contains(pos) || !isTextKind(kind) || text.isEmpty() || !m_tip)
        return;
    const ListCell *cell = m_model->GetCell(hit.row, hit.column);
    // The width must be measured in the font the cell is drawn with, or the tip would show at the
    // wrong widths.
    const QFont &f = cellFont(cell ? cell->font : -1);
    const int textWidth = QFontMetrics(f).horizontalAdvance(text);
    // The text must be narrower than the area to go without a tip: in an area of 100 pixels, 99
    // fits and 100 brings up the tip.
    if (textWidth <= area.width() - 1)
        return;
    const QRect cellRect = CellRect(hit.row, hit.column);
    const QPoint topLeft = viewport()->mapToGlobal(QPoint(area.left() - 4, cellRect.top()));
    m_tipRow = hit.row;
    m_tipColumn = hit.column;
    m_tip->ShowTip(QRect(topLeft, QSize(textWidth + 11, cellRect.height())), text, f, m_model->CustomLook(),
                   m_model->Colours(), m_model->GetRow(hit.row)->tip);
}

// ------------------------------------------------------------ keyboard

bool CListImpl::focusNextPrevChild(bool next)
{
    // Tab moves between cells in cell-focus mode; otherwise it leaves the list.
    if (m_model && m_model->CellFocusMode())
        return false;
    // In cell-focus mode the false above makes Qt deliver Tab to keyPressEvent, which moves the
    // focus column.
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void CListImpl::keyPressEvent(QKeyEvent *event)
{
    if (!m_model) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    using K = CListCtrlData::NavKey;
    // The model moves its focus row and selection and returns the row to show. The page size is
    // taken at each key, so it follows the window's present height.
    auto navigate = [&](K key) {
        hideTip();
        const int row = m_model->NavigateKey(key, WholeRows(), shift, ctrl);
        EnsureVisible(row);
    };
    switch (event->key()) {
    case Qt::Key_Up:
        navigate(K::Up);
        return;
    case Qt::Key_Down:
        navigate(K::Down);
        return;
    case Qt::Key_PageUp:
        navigate(K::PageUp);
        return;
    case Qt::Key_PageDown:
        navigate(K::PageDown);
        return;
    case Qt::Key_Home:
        navigate(K::Home);
        return;
    case Qt::Key_End:
        navigate(K::End);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int dir = event->key() == Qt::Key_Left ? -1 : 1;
        if (m_model->CellFocusMode()) {
            m_model->MoveFocusColumn(dir);
        } else {
            QScrollBar *h = horizontalScrollBar();
            // Ctrl makes the sideways step ten times as long, 50 pixels instead of 5.
            h->setValue(h->value() + dir * (ctrl ? 50 : 5));
        }
        return;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Shift with Tab may arrive as Backtab or as Tab with the modifier, and both go left.
        if (m_model->CellFocusMode())
            m_model->MoveFocusColumn(event->key() == Qt::Key_Tab && !shift ? 1 : -1);
        return;
    case Qt::Key_Space:
        m_model->ToggleFocusCell();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter does what a click on the row's link does; without a row the
        // key goes on to the window.
        if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && ActivateRow(m_model->FocusRow()))
            return;
        // An ignored key event goes on to the parent widget, where a default button can take it.
        event->ignore();
        return;
    default:
        break;
    }
    if (event->key() == Qt::Key_A && ctrl) {
        m_model->SelectAll();
        return;
    }
    // Shift is allowed: Qt gives the same key code for a letter with or without it, so type-ahead
    // is always handed a capital.
    if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const int row = m_model->TypeAhead(QChar(char16_t(event->key())), m_clock());
        EnsureVisible(row);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// The selected rows, the bar frames and the focus frame are drawn differently with and without the
// focus, so the whole viewport is redrawn here and in focusOutEvent.
void CListImpl::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CListImpl::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ------------------------------------------------------------ painting

void CListImpl::onInvalidated(int row, int column)
{
    // A negative row stands for the whole list, and a negative column for the whole row.
    if (row < 0) {
        viewport()->update();
        return;
    }
    if (column < 0) {
        const QRect first = CellRect(row, 0);
        // There is no rectangle when the row is gone or the list has no columns, and then nothing
        // is repainted.
        if (!first.isNull())
            viewport()->update(QRect(0, first.top(), viewport()->width(), m_rowHeight));
        return;
    }
    viewport()->update(CellRect(row, column));
}

void CListImpl::paintEvent(QPaintEvent *event)
{
    // Straight onto the viewport: widgets are composed in the window's
    // backing store before anything reaches the screen, so a half-drawn row
    // is never shown, and a buffer of our own would only cost a copy of the
    // whole list per paint and its memory.
    QPainter p(viewport());
    const QRect update = event->rect();
    p.setClipRect(update);
    PaintTo(p, update);
}

// Paints the part of the list inside the update rectangle, from back to front: empty areas, rows,
// selection band, focus frame, header. The rectangle is in viewport coordinates.
void CListImpl::PaintTo(QPainter &p, const QRect &update)
{
    const ListColourTable &colours = m_model ? m_model->Colours() : makeListColourTable(SystemColours());
    if (!m_model) {
        p.fillRect(update, qc(colours.window));
        return;
    }
    // The painter's device may have another pixel ratio than the one the strip was loaded for, for
    // example after the window has moved to another screen.
    if (m_stripDpr != p.device()->devicePixelRatioF()) {
        m_strip = listStripImages(p.device()->devicePixelRatioF());
        m_stripDpr = p.device()->devicePixelRatioF();
    }
    const int hh = HeaderHeight();
    const int count = m_model->GetItemCount();
    const int top = TopRow();
    const int hscroll = horizontalScrollBar()->value();
    const int totalWidth = m_model->TotalColumnWidth();

    // Only the rows that meet the update area are visited: the cost of a
    // paint does not depend on the number of rows.
    const int firstRow = top + std::max(0, (update.top() - hh) / m_rowHeight);
    // With the header and rows at 30 and row 3 on top, an update from y 95 to 154 paints rows 5 to
    // 7. In an empty list the last row is -1 and the loop does not run.
    const int lastRow = std::min(count - 1, top + std::max(0, (update.bottom() - hh) / m_rowHeight));
    // The rows paint their own background; the window colour goes only
    // where no row is: right of the columns and below the last row.
    const int rowsRight = totalWidth - hscroll;
    const int rowsBottom = hh + (count - top) * m_rowHeight;
    if (update.right() >= rowsRight)
        p.fillRect(QRect(QPoint(std::max(update.left(), rowsRight), update.top()), update.bottomRight()),
                   qc(colours.window));
    if (update.bottom() >= rowsBottom)
        p.fillRect(QRect(QPoint(update.left(), std::max(update.top(), rowsBottom)), update.bottomRight()),
                   qc(colours.window));
    // The header's area gets a base colour too, as nothing else clears it and a style may draw its
    // sections partly transparent.
    if (update.top() < hh)
        p.fillRect(QRect(update.left(), update.top(), update.width(), hh - update.top()), qc(colours.window));
    for (int row = firstRow; row <= lastRow; ++row) {
        const QRect rowRect(-hscroll, hh + (row - top) * m_rowHeight, totalWidth, m_rowHeight);
        if (rowRect.bottom() < hh || !rowRect.intersects(update))
            continue;
        paintRow(p, row, rowRect, update);
    }
    // Drawn over the rows but clipped below the header. The stored corner is in content
    // coordinates and is moved back by the scroll offsets, so it stays on its row.
    if (m_banding) {
        const QPoint content = m_lastPos + QPoint(hscroll, verticalScrollBar()->value());
        QRect band = QRect(m_pressContent, content).normalized();
        band.translate(-hscroll, -verticalScrollBar()->value());
        QColor fill = qc(colours.highlight);
        fill.setAlpha(40);
        p.save();
        p.setClipRect(QRect(0, hh, viewport()->width(), viewport()->height() - hh).intersected(update));
        p.setPen(qc(colours.highlight));
        p.setBrush(fill);
        // A one pixel pen draws the right and bottom lines just outside the rectangle, so both
        // sides are pulled in by one.
        p.drawRect(band.adjusted(0, 0, -1, -1));
        p.restore();
    }
    // A list that has the focus but no focus row yet (just filled, or just
    // sorted) shows the focus around its rows: the first arrow key starts at
    // the top.
    if (hasFocus() && m_model->FocusRow() < 0)
        paintFocusFrame(p, QRect(0, hh, viewport()->width(), viewport()->height() - hh));
    if (hh > 0 && update.top() < hh)
        paintHeader(p, update);
}

// Returns a ready-drawn part of a cell or row, drawing it only the first time that look and size
// are needed. The reference points into the cache, so use it before the next call, which may clear
// or rearrange the table.
const QPixmap &CListImpl::piece(Piece kind, QSize size, qreal dpr, Rgb colour, bool focus)
{
    // Pulling a column wider asks for a new size at every step. Dropping everything above 512
    // entries keeps the cache from growing without end.
    if (dpr != m_piecesDpr || m_pieces.size() > 512) {
        m_pieces.clear();
        m_piecesDpr = dpr;
    }
    // The key packs the kind into the top three bits, then one bit for the focus, 12 for the
    // height, 16 for the width and 24 for the colour. Larger sizes would share a key with smaller
    // ones. The model's colour table is not part of it, so the cache must be cleared whenever
    // those colours change.
    const quint64 key = (quint64(kind) << 61) | (quint64(focus) << 60) | (quint64(size.height() & 0xFFF) << 48) |
                        (quint64(size.width() & 0xFFFF) << 32) | (colour.toArgb() & 0xFFFFFF);
    auto it = m_pieces.find(key);
    if (it != m_pieces.end())
        return *it;
    const ListColourTable &c = m_model->Colours();
    // The pixmap is made in device pixels, so 30 pixels at a ratio of 1.5 become 45. With the
    // ratio set on it, the drawing below can still use the plain sizes.
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QRect r(QPoint(0, 0), size);
    switch (kind) {
    case Piece::CellBox:
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(qc(colour));
        p.setBrush(qc(colour));
        // The half pixel puts the line through the middle of the pixels, so that a smoothed one
        // pixel line stays sharp.
        roundRect(p, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3);
        break;
    case Piece::SelectedFrame: {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(qc(focus ? c.focusOuter : c.idleOuter));
        p.setBrush(qc(c.window));
        roundRect(p, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5);
        p.setPen(qc(focus ? c.focusInner : c.idleInner));
        p.setBrush(Qt::NoBrush);
        roundRect(p, QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 2);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QRect inner = r.adjusted(2, 2, -2, -2);
        QLinearGradient g(0, inner.top(), 0, inner.bottom());
        g.setColorAt(0, qc(focus ? c.focusTop : c.idleTop));
        g.setColorAt(1, qc(focus ? c.focusBottom : c.idleBottom));
        p.fillRect(inner, g);
        break;
    }
    case Piece::ProgressFrame:
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(qc(focus ? c.focusOuter : c.idleOuter));
        p.setBrush(qc(c.window));
        roundRect(p, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5);
        p.setPen(qc(c.progressFrame));
        p.setBrush(Qt::NoBrush);
        roundRect(p, QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 2);
        break;
    // Drawn at the full width of the bar. paintProgress copies only the left part, so one pixmap
    // serves every value.
    case Piece::ProgressBar: {
        QLinearGradient g(0, 0, 0, r.bottom());
        g.setColorAt(0, qc(c.progressTop));
        g.setColorAt(1, qc(c.progressBottom));
        p.fillRect(r, g);
        break;
    }
    }
    // Painting must have ended before the pixmap is copied into the cache.
    p.end();
    return *m_pieces.insert(key, pm);
}

void CListImpl::paintSelectedFrame(QPainter &p, const QRect &r)
{
    // The frame is as wide as all columns together and may not fit the width and height bits of
    // the cache key; then it is drawn directly. Both ways must look the same, so a change here
    // belongs in Piece::SelectedFrame as well.
    if (r.width() <= 0xFFFF && r.height() <= 0xFFF) {
        p.drawPixmap(r.topLeft(),
                     piece(Piece::SelectedFrame, r.size(), p.device()->devicePixelRatioF(), Rgb(), hasFocus()));
        return;
    }
    const ListColourTable &c = m_model->Colours();
    const bool focus = hasFocus();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(qc(focus ? c.focusOuter : c.idleOuter));
    p.setBrush(qc(c.window));
    roundRect(p, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5);
    p.setPen(qc(focus ? c.focusInner : c.idleInner));
    p.setBrush(Qt::NoBrush);
    roundRect(p, QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 2);
    p.restore();
    const QRect inner = r.adjusted(2, 2, -2, -2);
    QLinearGradient g(0, inner.top(), 0, inner.bottom());
    g.setColorAt(0, qc(focus ? c.focusTop : c.idleTop));
    g.setColorAt(1, qc(focus ? c.focusBottom : c.idleBottom));
    p.fillRect(inner, g);
}

// Paints the background first, then the cells that meet the update area, and the focus frame on
// top. The stripes go by the row's own number, so they move along with the rows when the list is
// scrolled.
void CListImpl::paintRow(QPainter &p, int row, const QRect &rowRect, const QRect &update)
{
    const ListColourTable &c = m_model->Colours();
    const bool selected = m_model->IsSelected(row);
    const bool custom = m_model->CustomLook();
    if (!selected)
        p.fillRect(rowRect, qc(row % 2 == 0 ? c.evenRow : c.oddRow));
    else if (custom) {
        p.fillRect(rowRect, qc(c.window)); // shows at the rounded corners
        paintSelectedFrame(p, rowRect);
    } else
        p.fillRect(rowRect, qc(c.highlight));

    int left = rowRect.left();
    for (int col = 0; col < m_model->GetColumnCount(); ++col) {
        const int width = m_model->GetColumn(col)->width;
        const QRect cell(left, rowRect.top(), width, rowRect.height());
        left += width;
        // The left edge has already been moved on at this point, so skipped columns still count
        // towards the position of the next one.
        if (width <= 0 || cell.right() < update.left())
            continue;
        // Columns run from left to right, so no later one can meet the update area either.
        if (cell.left() > update.right())
            break;
        paintCell(p, row, col, cell, selected);
    }
    // The row the keys act on is always marked while the list has the
    // focus, selected or not (Ctrl with the arrow keys moves it alone).
    if (hasFocus() && row == m_model->FocusRow())
        paintFocusFrame(p, rowRect);
}

void CListImpl::paintFocusFrame(QPainter &p, const QRect &r)
{
    // Dots in the text colour, as focus rectangles have always looked: they
    // stand out on every row look (plain, selected, watched, ticked).
    p.save();
    QPen pen(qc(m_model->Colours().windowText));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5));
    p.restore();
}

void CListImpl::paintCell(QPainter &p, int row, int column, const QRect &cellRect, bool selectedRow)
{
    const ListCell *cell = m_model->GetCell(row, column);
    if (!cell)
        return;
    const ListColourTable &colours = m_model->Colours();
    const bool custom = m_model->CustomLook();
    const CellKind kind = m_model->EffectiveKind(row, column);
    const unsigned flags = m_model->EffectiveFlags(row, column);
    // The owner draws this cell through its callback on top of the row's background. The clip
    // keeps it inside the cell, and the restore undoes what it did to the painter. Without a
    // callback the cell shows only the background.
    if (kind == CellKind::Custom) {
        if (m_customDraw) {
            p.save();
            p.setClipRect(cellRect, Qt::IntersectClip);
            m_customDraw(p, cellRect, row, column);
            p.restore();
        }
        return;
    }
    // In the system look the highlight of a selected row wins over a cell's
    // own colour, so that its highlight-coloured text stays readable.
    if (!(cell->background == colours.window) && (custom || !selectedRow)) {
        p.drawPixmap(cellRect.topLeft(),
                     piece(Piece::CellBox, cellRect.size(), p.device()->devicePixelRatioF(), cell->background, false));
    }
    // Painted over the cell's own colour box and before the text, so the focused cell shows its
    // gradient and stays readable.
    if (m_model->CellFocusMode() && row == m_model->FocusRow() && column == m_model->FocusColumn()) {
        QLinearGradient g(0, cellRect.top(), 0, cellRect.bottom());
        g.setColorAt(0, qc(colours.cellFocusTop));
        g.setColorAt(1, qc(colours.cellFocusBottom));
        p.fillRect(cellRect.adjusted(1, 2, -1, -2), g);
    }

    // Keep these insets equal to those in CellTextRect, which decides where and when the full-text
    // tip appears.
    QRect text = cellRect;
    text.setLeft(text.left() + (column == 0 ? 4 : 3));
    text.adjust(4, 0, -4, 0);
    if (cell->image >= 0 && cell->image < int(m_images.size())) {
        const QPixmap &img = m_images[cell->image];
        const QSize is = img.deviceIndependentSize().toSize();
        const int y = cellRect.top() + (cellRect.height() - is.height()) / 2;
        int x = text.left();
        // An image without text is centred in the cell; with text it stands at the left and the
        // text begins 4 pixels after it.
        if (cell->text.isEmpty())
            x = cellRect.left() + (cellRect.width() - is.width()) / 2 - (custom ? 1 : 0);
        p.drawPixmap(QPoint(x, y), img);
        text.setLeft(text.left() + is.width() + 4);
    }
    QColor textColour = qc(cell->textColour);
    if (!custom && selectedRow)
        textColour = qc(colours.highlightText);

    // An index outside the loaded strip draws nothing, so missing pictures leave a blank cell.
    auto stripCentred = [&](int index) {
        if (index < 0 || index >= int(m_strip.size()))
            return;
        const QPixmap &img = m_strip[index];
        const QSize is = img.deviceIndependentSize().toSize();
        p.drawPixmap(QPoint(cellRect.left() + (cellRect.width() - is.width()) / 2,
                            cellRect.top() + (cellRect.height() - is.height()) / 2),
                     img);
    };
    switch (kind) {
    case CellKind::Check:
        stripCentred(decimalValue(cell->text) >= 1 ? StripImage::CheckTicked : StripImage::CheckEmpty);
        return;
    case CellKind::ThreeState: {
        // The sign alone decides: 1 shows the green tick, -1 the red cross and 0 the empty box.
        const int v = decimalValue(cell->text);
        stripCentred(v > 0 ? StripImage::GreenTick : v < 0 ? StripImage::RedCross : StripImage::CheckEmpty);
        return;
    }
    case CellKind::Progress:
        paintProgress(p, cellRect, progressPercent(cell->text), flags);
        return;
    default:
        break;
    }
    // In a very narrow column the margins use up the whole width, leaving no room for text.
    if (cell->text.isEmpty() || text.width() <= 0)
        return;
    const QFont *font = &cellFont(cell->font);
    // Only the link under the pointer is underlined, and only if it can be clicked. The link font
    // comes from the list's font, so it replaces a font the cell may have of its own.
    if (kind == CellKind::Link && row == m_hotRow && column == m_hotColumn && !(flags & CellFlag::ReadOnly)) {
        font = &m_linkFont;
        textColour = qc(colours.hotLink);
    }
    p.setFont(*font);
    p.setPen(textColour);
    // Measured after the font has been chosen, so the text is shortened for the font it is drawn
    // in.
    const QFontMetrics fm(*font);
    const QString shown = fm.elidedText(cell->text, Qt::ElideRight, text.width());
    p.drawText(text, int(alignmentOf(flags) | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void CListImpl::paintProgress(QPainter &p, const QRect &cell, int value, unsigned flags)
{
    if (m_model->CustomLook() && !(flags & CellFlag::SystemProgress)) {
        // Leaves a gap to the neighbouring cells. At 4 pixels or less there would be only a border
        // and no inside, so nothing is drawn.
        const QRect frame = cell.adjusted(3, 2, -3, -2);
        if (frame.width() <= 4 || frame.height() <= 4)
            return;
        const qreal dpr = p.device()->devicePixelRatioF();
        p.drawPixmap(frame.topLeft(), piece(Piece::ProgressFrame, frame.size(), dpr, Rgb(), hasFocus()));
        const QRect inside = frame.adjusted(3, 3, -3, -3);
        // A cell of 106 by 30 has a frame of 100 by 26 and an inside of 94 by 20, so 50 percent
        // fills 47 pixels. Whole-number division makes 1 percent of 94 come to 0, and no bar is
        // drawn.
        const int width = inside.width() * value / 100;
        if (width > 0 && inside.height() > 0) {
            const QPixmap &bar = piece(Piece::ProgressBar, inside.size(), dpr, Rgb(), false);
            // The target is in logical pixels but the source rectangle counts the pixmap's own
            // device pixels, hence the factor.
            p.drawPixmap(QRectF(inside.left(), inside.top(), width, inside.height()), bar,
                         QRectF(0, 0, width * dpr, inside.height() * dpr));
        }
        return;
    }
    QStyleOptionProgressBar opt;
    opt.initFrom(this);
    opt.rect = cell.adjusted(6, 5, -5, -5);
    opt.minimum = 0;
    opt.maximum = 100;
    opt.progress = value;
    opt.textVisible = false;
    opt.state |= QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_ProgressBar, &opt, &p, this);
}

// The update rectangle is not used: the header is one line high and is redrawn whole.
void CListImpl::paintHeader(QPainter &p, const QRect &)
{
    const ListColourTable &c = m_model->Colours();
    const int hh = HeaderHeight();
    const QRect band(0, 0, viewport()->width(), hh);
    const bool custom = m_model->CustomLook();
    if (custom) {
        p.fillRect(band, qc(c.headerBackground));
    }
    int left = -horizontalScrollBar()->value();
    for (int col = 0; col < m_model->GetColumnCount(); ++col) {
        const ListColumn &column = *m_model->GetColumn(col);
        const QRect r(left, 0, column.width, hh);
        left += column.width;
        if (column.width <= 0)
            continue;
        if (custom) {
            if (col == m_pressedHeader)
                p.fillRect(r, qc(c.headerPressed));
            p.setPen(qc(c.headerShadow));
            // The separator is a dark line on the column's last pixel and a light one on the pixel
            // after it, which gives it an engraved look.
            p.drawLine(r.right(), 4, r.right(), hh - 5);
            p.setPen(qc(c.headerHighlight));
            p.drawLine(r.right() + 1, 4, r.right() + 1, hh - 5);
        } else {
            QStyleOptionHeader opt;
            opt.initFrom(this);
            opt.rect = r;
            opt.state |= col == m_pressedHeader ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
        }

        // Titles sit one pixel lower than the middle. The left insets equal those of the cells, so
        // left-aligned titles line up with the text below.
        QRect text = r.translated(0, 1);
        text.setLeft(text.left() + (col == 0 ? 4 : 3));
        text.adjust(4, 0, -5, 0);
        const bool arrow = HeaderShowsSortArrow(col);
        // The arrow's 15 pixels are taken off before the title is shortened, so the two never
        // overlap.
        if (arrow)
            text.setRight(text.right() - 15);
        // Header pictures come from the built-in strip, unlike cell images, which are taken from
        // the list set with SetImageList.
        if (column.image >= 0 && column.image < int(m_strip.size())) {
            const QPixmap &img = m_strip[column.image];
            const QSize is = img.deviceIndependentSize().toSize();
            const int y = (hh - is.height()) / 2;
            if (column.title.isEmpty()) {
                p.drawPixmap(QPoint(r.left() + (r.width() - is.width()) / 2, y), img);
            } else {
                p.drawPixmap(QPoint(text.left(), y), img);
                text.setLeft(text.left() + is.width() + 4);
            }
        }
        if (!column.title.isEmpty() && text.width() > 0) {
            p.setFont(m_font);
            p.setPen(qc(c.windowText));
            const QString shown = QFontMetrics(m_font).elidedText(column.title, Qt::ElideRight, text.width());
            p.drawText(text, int(alignmentOf(column.flags) | Qt::AlignVCenter | Qt::TextSingleLine), shown);
        }
        if (arrow) {
            const QPixmap &img = m_strip[m_model->SortAscending() ? StripImage::SortUp : StripImage::SortDown];
            // The text's right edge has already been moved in, so this falls inside the space kept
            // free for the arrow.
            p.drawPixmap(QPoint(text.right() + 4, hh / 2 - 3), img);
        }
    }
    if (custom) {
        // raised edge around the whole band
        p.setPen(qc(c.headerHighlight));
        p.drawLine(band.topLeft(), band.topRight());
        p.drawLine(band.topLeft(), band.bottomLeft());
        p.setPen(qc(c.headerShadow));
        p.drawLine(band.bottomLeft(), band.bottomRight());
        p.drawLine(band.topRight(), band.bottomRight());
    } else if (left < band.right()) {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        // The right edge is the last pixel inside the band, hence the added 1: columns ending at
        // 300 in a view of 400 leave 399 - 300 + 1 = 100 pixels.
        opt.rect = QRect(left, 0, band.right() - left + 1, hh);
        opt.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
    }
}

} // namespace corvala
