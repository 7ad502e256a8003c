#pragma once

// The list control's window: draws a CListCtrlData and turns mouse and
// keyboard input into the model's operations. All rules about selection,
// ticks, sorting and notifications live in the model; this class adds what
// needs a screen: metrics, hit testing, scrolling, column resizing, hover,
// the title tip and painting.

#include "core/listctrl/list_ctrl_data.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace corvala {

class CTitleTip;

class CListImpl : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CListImpl(QWidget *parent = nullptr);
    ~CListImpl() override;

    // Takes the model over: loads the image strip and cursors, computes
    // colours, fonts and row height, creates the title tip. False when there
    // is no model.
    bool Attach(CListCtrlData *model);
    CListCtrlData *Model() const { return m_model; }

    // Cell images (the owner keeps its own copy; QPixmap is shared).
    void SetImageList(const QList<QPixmap> &images);
    const QList<QPixmap> &ImageList() const { return m_images; }
    // Fonts a cell can name by index with SetItemFont (-1 is the normal font).
    int AddCellFont(const QFont &font);
    // Switches between the custom look and the system look.
    void SetCustomLook(bool on);
    // Cells of the custom kind are drawn by this function.
    using CustomDraw = std::function<void(QPainter &, const QRect &cell, int row, int column)>;
    void SetCustomDraw(CustomDraw draw) { m_customDraw = std::move(draw); }

    int RowHeight() const { return m_rowHeight; }
    int HeaderHeight() const;
    int WheelScrollLines() const { return m_wheelLines; }
    void SetWheelScrollLines(int lines) { m_wheelLines = lines; }
    // Clock of the type-ahead rule in milliseconds; tests replace it.
    void SetClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // --- geometry (viewport coordinates) -----------------------------------
    struct Hit {
        int row = -1;
        int column = -1;
        bool header = false;
    };
    Hit HitTest(const QPoint &pos) const;
    int TopRow() const;
    // Number of whole rows that fit below the header (at least 1).
    int WholeRows() const;
    QRect CellRect(int row, int column) const;
    QRect HeaderRect(int column) const;
    // The cell's text area after its image, as painting and the title tip use it.
    QRect CellTextRect(int row, int column) const;
    // The column whose divider zone holds x, or -1.
    int DividerAt(int x) const;
    bool HeaderShowsSortArrow(int column) const;
    void EnsureVisible(int row);
    // Width a double click on the column's divider gives it.
    int AutoFitWidth(int column) const;
    bool AutoFitColumn(int column);
    int LastAnimationSteps() const { return m_lastSteps; }
    bool Animating() const { return m_smoothTimer.isActive(); }
    CTitleTip *TitleTip() const { return m_tip; }
    bool Banding() const { return m_banding; }

    // Paints the client area's content into painter (used by paintEvent
    // through the off-screen buffer, and by screenshots and benchmarks).
    void PaintTo(QPainter &p, const QRect &updateRect);

    // --- clicks and keys without a pointer -----------------------------------
    // Screen readers and the Enter key act on cells that may be scrolled out
    // of sight; these run what the mouse would run there.
    //
    // A plain left click (press and release) on the cell: the row is
    // selected as by the mouse, a tick box toggles through the tick hook, a
    // link reports its click, and the owner hears the release.
    void PerformClick(int row, int column);
    // Enter on a row: a click on the row's title link when it has one (the
    // film lists open the film's page), else a double click on its first
    // cell that is not a tick box (the order history opens the order).
    // False when there is no such row.
    bool ActivateRow(int row);
    // Gives the list the focus and moves its focus row there as the arrow
    // keys do (selecting it).
    void MoveFocusTo(int row, int column);
    // A click on a column header: sorts by it, reversing a second time.
    void SortByColumn(int column);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    void recomputeLook();
    void updateScrollBars();
    void onInvalidated(int row, int column);
    void onVerticalAction(int action);
    void smoothStep();
    void startSmooth(int target);
    void leftPress(const QPoint &pos, Qt::KeyboardModifiers mods);
    CListCtrlData::ClickResult pressRow(int row, int column, bool shift, bool ctrl);
    void releaseRow(int row, int column, Qt::KeyboardModifiers mods);
    void paintFocusFrame(QPainter &p, const QRect &r);
    void updateBand(const QPoint &pos);
    void bandTick();
    void hover(const QPoint &pos);
    void setHot(int row, int column);
    void hideTip();
    void cancelMode();
    void scheduleEnsureVisible();
    void applyPendingWidth();
    int columnLeft(int column) const;
    void paintHeader(QPainter &p, const QRect &update);
    void paintRow(QPainter &p, int row, const QRect &rowRect, const QRect &update);
    void paintCell(QPainter &p, int row, int column, const QRect &cell, bool selectedRow);
    void paintProgress(QPainter &p, const QRect &cell, int value, unsigned flags);
    void paintSelectedFrame(QPainter &p, const QRect &r);
    const QFont &cellFont(int id) const;
    enum class Piece : quint64 {
        CellBox = 1,
        SelectedFrame,
        ProgressFrame,
        ProgressBar
    };
    const QPixmap &piece(Piece kind, QSize size, qreal dpr, Rgb colour, bool focus);

    QPointer<CListCtrlData> m_model;
    CTitleTip *m_tip = nullptr;
    QList<QPixmap> m_strip;
    qreal m_stripDpr = 0;
    QList<QPixmap> m_images;
    QList<QFont> m_cellFonts;
    QFont m_font;
    QFont m_linkFont;
    QCursor m_resizeCursor;
    QCursor m_handCursor;
    int m_rowHeight = 20;
    int m_wheelLines = 3;
    int m_wheelRest = 0;
    CustomDraw m_customDraw;
    std::function<qint64()> m_clock;
    QElapsedTimer m_monotonic;
    // Rounded frames and gradients are drawn once per size and colour and
    // then copied: antialiased shapes are the costliest part of a paint.
    QHash<quint64, QPixmap> m_pieces;
    qreal m_piecesDpr = 0;

    // pointer state
    int m_hotRow = -1;
    int m_hotColumn = -1;
    int m_tipRow = -1;
    int m_tipColumn = -1;
    int m_tipShownRow = -1;
    bool m_leftDown = false;
    QPoint m_pressPos;     // viewport coordinates
    QPoint m_pressContent; // scrolled (content) coordinates
    QPoint m_lastPos;
    int m_pressedHeader = -1;
    bool m_headerDragged = false;
    int m_resizeColumn = -1;
    int m_resizeStartWidth = 0;
    int m_pendingWidth = -1;
    bool m_banding = false;
    QElapsedTimer m_bandScrollClock;

    // timers: column resize at the right end, deferred scroll into view,
    // rubber band auto-scroll, smooth scrolling
    QTimer m_resizeTimer;
    QTimer m_ensureTimer;
    QTimer m_bandTimer;
    QTimer m_smoothTimer;
    int m_smoothTarget = 0;
    int m_smoothStepSize = 0;
    int m_smoothStepsLeft = 0;
    int m_lastSteps = 0;
    bool m_animatingScroll = false;
};

} // namespace corvala
