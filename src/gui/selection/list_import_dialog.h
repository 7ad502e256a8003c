#pragma once

// The list dialog: the customer pastes a list of film titles or opens a
// .txt / .csv file, and sees one row per line with the film the shop has
// for it, how sure that is, and a tick. Sure rows start ticked, likely ones
// not; a line several films fit offers them in a drop-down. OK hands back
// the films the rows name and the ticked ones; the main window's core shows
// and ticks them. Whatever the customer typed, pasted or opened comes back
// as a draft, also after Cancel, so that opening the dialog again in the
// same run shows it as it was left.
//
// Matching reads the catalogue on the interface thread (under a wait
// cursor): 1 000 lines take a few tenths of a second even at 100 000 films.

#include "core/catalogue/film_record.h"
#include "core/mainwindow/ui_port.h"
#include "core/selection/list_import.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace corvala {

class QtMessageBox;

class CListImportDlg : public QDialog {
    Q_OBJECT
public:
    // Columns of the result table: how sure comes right after the line, so
    // that it stays in view however long the film's texts are.
    enum Column {
        TickColumn,
        LineColumn,
        CertaintyColumn,
        ChineseColumn,
        EnglishColumn,
        YearColumn,
        FormatColumn,
        SizeColumn,
        NoteColumn,
        ColumnCount
    };

    // catalogue must outlive the dialog; boxes shows its messages.
    CListImportDlg(const FilmCatalogue &catalogue, const ListImportDraft &draft, QtMessageBox &boxes,
                   QWidget *parent = nullptr);
    ~CListImportDlg() override;

    // What the dialog hands back: its draft, and once accepted the films.
    ListImportOutcome outcome() const;

    // Reads a list file into the text (its encodings and columns as the
    // core reads them); a bad file gets a message and changes nothing.
    bool openFile(const QString &path);
    // Matches the text's lines against the catalogue and shows the rows; an
    // empty or unreadable text gets a message and changes nothing.
    bool matchText();
    // "复制未找到": the lines that found nothing to the clipboard.
    void copyNotFound();

    QPlainTextEdit *textEdit() const { return m_text; }
    QTableWidget *table() const { return m_table; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *matchButton() const { return m_matchButton; }
    QPushButton *copyButton() const { return m_copy; }
    QLabel *summary() const { return m_summary; }
    // The drop-down of a row with several films; nullptr for other rows.
    QComboBox *filmChoice(int row) const;
    const QList<LineMatch> &matches() const { return m_matches; }

    // Tests: the file chooser's answer instead of the chooser.
    void setOpenFileHook(std::function<QString()> hook) { m_openFileHook = std::move(hook); }

    void accept() override;

private:
    void chooseFile();
    void showRows(const QList<int> &chosen, const QList<int> &ticked);
    void showFilm(int row, int filmId);
    void updateSummary();
    void widenToTable();
    void onTextChanged();
    int chosenFilm(int row) const;
    bool rowTicked(int row) const;
    void tell(const QString &text);

    const FilmCatalogue &m_catalogue;
    QtMessageBox &m_boxes;
    std::unique_ptr<ListMatcher> m_matcher;
    QList<LineMatch> m_matches;
    ListImportDraft m_draft;
    bool m_accepted = false;
    bool m_settingText = false;
    std::function<QString()> m_openFileHook;

    QPlainTextEdit *m_text = nullptr;
    QLabel *m_source = nullptr;
    QPushButton *m_openButton = nullptr;
    QPushButton *m_matchButton = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace corvala
