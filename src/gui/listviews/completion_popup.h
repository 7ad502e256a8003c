#pragma once

// The suggestion drop-down under the keyword edit. While the user types it
// offers the film titles of the keyword completion list that begin with the
// text; Up and Down open it and move through it, Enter or a click takes a
// suggestion, Esc closes it. The edit keeps the keyboard focus the whole
// time, so the typed text stays editable.

#include <QFrame>
#include <QPointer>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace corvala {

class CCustomAutoComplete;

class CompletionPopup : public QFrame {
    Q_OBJECT

public:
    // Attaches to edit; the popup belongs to the edit and goes with it. The
    // list must outlive the edit.
    CompletionPopup(QLineEdit *edit, const CCustomAutoComplete &list);

    // The most suggestions offered at once; the list scrolls within them.
    static constexpr int kMaxSuggestions = 200;
    static constexpr int kVisibleRows = 12;

    bool isOpen() const { return isVisible(); }
    QStringList suggestions() const;
    int currentRow() const;
    QListWidget *listWidget() const { return m_list; }

    // Offers the suggestions for the edit's text; closes when there are none.
    void refresh();
    void dismiss();

signals:
    // The user took a suggestion; the edit already shows it.
    void suggestionTaken(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void moveCurrent(int delta);
    void take(QListWidgetItem *item);
    void place();

    QPointer<QLineEdit> m_edit;
    const CCustomAutoComplete &m_source;
    QListWidget *m_list;
    QPointer<QWidget> m_window; // the edit's window, watched for moves
};

} // namespace corvala
