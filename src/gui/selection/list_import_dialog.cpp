/*
 * Turns a pasted or opened film list into rows of matched films that the customer can correct and
 * tick. Text reaches the edit by typing, from a file or from the last draft; matchText() reads it
 * into lines, has the matcher find candidates and lets showRows() fill the table. m_matches and
 * the table rows go together by index. The draft remembers which text the rows came from, and a
 * difference from the edit marks them as stale, so accept() matches again instead of importing.
 * After the dialog closes, outcome() gathers the films and the draft for the next opening.
 */
#include "gui/selection/list_import_dialog.h"

#include "core/selection/film_list_file.h"
#include "core/selection/title_key.h"
#include "gui/common/message_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace corvala {

namespace {

const QString kCaption = QStringLiteral("【温馨提示】");

// The size is cut to two decimals by rounding: "1.456" becomes "1.46G". A text that does not start
// with a number gives "0.00G".
QString sizeText(const QString &sizeGb)
{
    return QString::number(std::atof(sizeGb.toLatin1().constData()), 'f', 2) + QLatin1Char('G');
}

// Labels one candidate in a drop-down. A year of 2010 adds " (2010)" after the title; without a
// known year the brackets are left out.
QString filmLabel(const FilmRecord &film)
{
    const int year = releaseYear(film.text(FilmField::ReleaseDate));
    QString text = withoutRecommendedMark(film.text(FilmField::ChineseName)).toString();
    if (year > 0)
        text += QStringLiteral(" (%1)").arg(year);
    return text + QStringLiteral("  ") + film.format();
}

// Sure rows in green, likely ones in amber, not found in grey: the customer
// reads down the column for the rows to look at.
QColor certaintyColour(MatchCertainty c)
{
    switch (c) {
    case MatchCertainty::Sure:
        return QColor(0, 128, 0);
    case MatchCertainty::Likely:
        return QColor(176, 96, 0);
    case MatchCertainty::NotFound:
        break;
    }
    return QColor(128, 128, 128);
}

} // namespace

// The order matters here: the widgets are built first, then connected, and the draft is restored
// last, because restoring it runs matchText(), which needs the edit, the table, the labels and the
// buttons.
CListImportDlg::CListImportDlg(const FilmCatalogue &catalogue, const ListImportDraft &draft, QtMessageBox &boxes,
                               QWidget *parent)
    : QDialog(parent), m_catalogue(catalogue), m_boxes(boxes), m_draft(draft)
{
    setWindowTitle(QStringLiteral("导入片单"));
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *hint = new QLabel(QStringLiteral("把片单粘贴到下面（一行一部影片，可带年份、序号，繁体、英文、拼音都可以），"
                                           "或打开 .txt / .csv 文件："),
                            this);
    hint->setWordWrap(true);
    top->addWidget(hint, 1);
    m_openButton = new QPushButton(QStringLiteral("打开文件(&O)…"), this);
    // Only the import button is to answer Enter. An auto-default button would take over that role
    // as soon as it had the focus.
    m_openButton->setAutoDefault(false);
    top->addWidget(m_openButton);
    layout->addLayout(top);

    m_text = new QPlainTextEdit(this);
    m_text->setPlaceholderText(QStringLiteral("例如：\n1. 盗梦空间 (2010)\n阿甘正傳\nThe Shawshank Redemption\nbwbj"));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the edit instead of typing a tab, so the dialog can be worked from the keyboard.
    m_text->setTabChangesFocus(true);
    hint->setBuddy(m_text);
    layout->addWidget(m_text, 2);

    auto *matchRow = new QHBoxLayout;
    m_source = new QLabel(this);
    m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    matchRow->addWidget(m_source, 1);
    m_matchButton = new QPushButton(QStringLiteral("查找影片(&F)"), this);
    m_matchButton->setAutoDefault(false);
    matchRow->addWidget(m_matchButton);
    layout->addLayout(matchRow);

    m_table = new QTableWidget(0, ColumnCount, this);
    QStringList headings(ColumnCount);
    headings[TickColumn] = QStringLiteral("导入");
    headings[LineColumn] = QStringLiteral("片单中的行");
    headings[CertaintyColumn] = QStringLiteral("把握");
    headings[ChineseColumn] = QStringLiteral("找到的影片");
    headings[EnglishColumn] = QStringLiteral("英文名");
    headings[YearColumn] = QStringLiteral("年份");
    headings[FormatColumn] = QStringLiteral("格式");
    headings[SizeColumn] = QStringLiteral("容量");
    headings[NoteColumn] = QStringLiteral("备注");
    m_table->setHorizontalHeaderLabels(headings);
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setAccessibleName(QStringLiteral("找到的影片"));
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    const QFontMetrics fm(font());
    // The width of one full-width character serves as the unit for the text columns and the
    // padding.
    const int em = fm.horizontalAdvance(QStringLiteral("中"));
    // Short columns as wide as their longest text (or heading) and the
    // cell's padding; the texts' columns by the titles they usually hold.
    const auto fit = [&](int column, const QString &longest) {
        // The wider of the two texts decides: with a sample of 32 pixels, a heading of 28 and em =
        // 14, the column gets 32 + 14 + 12 = 58.
        const QString heading = m_table->horizontalHeaderItem(column)->text();
        return qMax(fm.horizontalAdvance(longest), fm.horizontalAdvance(heading)) + em + 12;
    };
    // One width for each column, in the order of the column numbers; a new column needs its entry
    // at the same place. The tick column passes no sample, so its heading alone sets the width.
    const int widths[ColumnCount] = {fit(TickColumn, QString()),
                                     12 * em,
                                     fit(CertaintyColumn, QStringLiteral("未找到")),
                                     16 * em,
                                     12 * em,
                                     fit(YearColumn, QStringLiteral("2010")),
                                     11 * em,
                                     fit(SizeColumn, QStringLiteral("100.00G")),
                                     10 * em};
    int tableWidth = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        m_table->setColumnWidth(c, widths[c]);
        tableWidth += widths[c];
    }
    m_table->verticalHeader()->setDefaultSectionSize(fm.height() + 10);
    layout->addWidget(m_table, 5);

    auto *bottom = new QHBoxLayout;
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    bottom->addWidget(m_summary, 1);
    m_copy = new QPushButton(QStringLiteral("复制未找到(&C)"), this);
    m_copy->setAutoDefault(false);
    m_ok = new QPushButton(QStringLiteral("导入并选中"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setAutoDefault(false);
    bottom->addWidget(m_copy);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);

    connect(m_openButton, &QPushButton::clicked, this, &CListImportDlg::chooseFile);
    connect(m_matchButton, &QPushButton::clicked, this, &CListImportDlg::matchText);
    connect(m_copy, &QPushButton::clicked, this, &CListImportDlg::copyNotFound);
    connect(m_ok, &QPushButton::clicked, this, &CListImportDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CListImportDlg::reject);
    connect(m_text, &QPlainTextEdit::textChanged, this, &CListImportDlg::onTextChanged);
    // Rewritten text cells raise this signal too, but only a tick changes the counts.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == TickColumn)
            updateSummary();
    });

    // The table's columns whole, within the screen the dialog opens on.
    QSize size(tableWidth + 2 * em + 30, qMax(36 * fm.height(), 480));
    // At most nine tenths of the usable screen: 1920 by 1080 allows 1728 by 972.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);

    // What the customer left last time, rows and choices included while the
    // text is the one they were matched from.
    m_settingText = true;
    // The flag keeps onTextChanged() from treating this as typing; the edit is already connected
    // at this point.
    m_text->setPlainText(m_draft.text);
    m_settingText = false;
    m_source->setText(m_draft.sourcePath.isEmpty()
                          ? QString()
                          : QStringLiteral("来自文件：%1").arg(QFileInfo(m_draft.sourcePath).fileName()));
    if (!m_draft.text.trimmed().isEmpty() && m_draft.matchedText == m_draft.text) {
        const QList<ListImportDraft::RowChoice> kept = m_draft.choices;
        // Kept choices belong to rows by position, so they are used only when the new search gives
        // as many rows as before. Otherwise the fresh proposals made by matchText() stay.
        if (matchText() && kept.size() == m_matches.size()) {
            QList<int> chosen;
            QList<int> ticked;
            for (const ListImportDraft::RowChoice &c : kept) {
                chosen << c.film;
                ticked << (c.ticked ? 1 : 0);
            }
            showRows(chosen, ticked);
        }
    }
    updateSummary();
}

CListImportDlg::~CListImportDlg() = default;

// Null for a row with no candidate or just one, since showRows() puts a drop-down only where there
// is something to choose.
QComboBox *CListImportDlg::filmChoice(int row) const
{
    return qobject_cast<QComboBox *>(m_table->cellWidget(row, ChineseColumn));
}

void CListImportDlg::tell(const QString &text)
{
    m_boxes.ask(kCaption, QLatin1Char('\n') + text + QLatin1Char('\n'), MessageButtons::Ok, this);
}

// Follows typing only. Code that sets the edit raises m_settingText around the call and updates
// the draft itself. The rows stay as they are while the text changes; the summary then says that
// they are out of date.
void CListImportDlg::onTextChanged()
{
    if (m_settingText)
        return;
    m_draft.text = m_text->toPlainText();
    // An emptied edit starts a new list: it is no longer the file's.
    if (m_draft.text.isEmpty()) {
        m_draft.csv = false;
        m_draft.sourcePath.clear();
        m_source->clear();
    }
    updateSummary();
}

// A set hook takes the place of the file picker. The picker starts in the folder of the last file,
// or in the documents folder when there is none. An empty path means that nothing was chosen, and
// nothing changes.
void CListImportDlg::chooseFile()
{
    QString path;
    if (m_openFileHook) {
        path = m_openFileHook();
    } else {
        const QString start = m_draft.sourcePath.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : QFileInfo(m_draft.sourcePath).absolutePath();
        path = QFileDialog::getOpenFileName(this, QStringLiteral("打开片单"), start,
                                            QStringLiteral("片单 (*.txt *.csv);;所有文件 (*)"));
    }
    if (!path.isEmpty())
        openFile(path);
}

// Puts a file's text into the edit and matches it at once. Until both reading and decoding have
// succeeded neither the edit nor the draft is touched, so a failed file leaves the customer's
// present list alone. The result is false as well when the matching fails after the text was taken
// over.
bool CListImportDlg::openFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(QStringLiteral("无法打开“%1”：%2").arg(name, file.errorString()));
        return false;
    }
    // One byte more than the limit is asked for, so a file that is too long can be told from one
    // that just fits, without reading all of it.
    const QByteArray bytes = file.read(kMaxListFileBytes + 1);
    const ListFileKind kind = listFileKindOf(path);
    // The core's reading decides whether the file is a list at all; the
    // text it was decoded from goes into the edit, where the customer can
    // still correct a line.
    const ListReading reading = readListBytes(bytes, kind, name);
    if (!reading.ok()) {
        tell(reading.error);
        return false;
    }
    QString error;
    const QString text = decodeListBytes(bytes, name, &error);
    // A null text means failure; an empty text that is not null passes this test.
    if (text.isNull()) {
        tell(error);
        return false;
    }
    m_settingText = true;
    m_text->setPlainText(text);
    m_settingText = false;
    m_draft.text = text;
    // This must be set before matchText(), which picks the reader by it.
    m_draft.csv = kind == ListFileKind::Csv;
    m_draft.sourcePath = path;
    m_source->setText(QStringLiteral("来自文件：%1").arg(name));
    return matchText();
}

// Reads the edit and replaces all rows. On an empty or unreadable text it tells the customer and
// returns false, with the old rows and the old matchedText still in place, so the rows continue to
// count as stale.
bool CListImportDlg::matchText()
{
    const QString text = m_text->toPlainText();
    if (text.trimmed().isEmpty()) {
        tell(QStringLiteral("还没有片单：请把片名粘贴到上面的输入框（一行一部影片），或打开片单文件。"));
        return false;
    }
    // Text from a CSV file is still read as CSV after edits by hand, until the edit is emptied or
    // another file is opened.
    const ListReading reading = m_draft.csv ? readListCsv(text) : readListText(text);
    if (!reading.ok()) {
        tell(reading.error);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The matcher is made at the first search and reused by later ones in the same dialog.
    if (!m_matcher)
        m_matcher = std::make_unique<ListMatcher>(m_catalogue);
    m_matches = m_matcher->matchAll(reading.lines);
    QApplication::restoreOverrideCursor();
    // Both come from the edit and not from the file, because the edit may have changed the line
    // ends. Later comparisons use the edit's text too and would otherwise find a difference where
    // nobody typed.
    m_draft.text = text;
    m_draft.matchedText = text;
    // Empty lists mean no kept choices: each row gets its proposed film, and only sure rows are
    // ticked.
    showRows({}, {});
    const QString problem = m_matcher->conversionProblem();
    // A property on the dialog remembers that this was told, so repeated searches do not bring the
    // message up again.
    if (!problem.isEmpty() && !property("conversionToldOnce").toBool()) {
        setProperty("conversionToldOnce", true);
        tell(problem);
    }
    return true;
}

// Builds a row for each match. chosen and ticked hold kept values by row and may be shorter than
// the table; rows beyond their end get the defaults.
void CListImportDlg::showRows(const QList<int> &chosen, const QList<int> &ticked)
{
    // With the signals blocked, no tick set here runs updateSummary() on half-built rows; it runs
    // once at the end.
    const QSignalBlocker block(m_table);
    m_table->clearContents();
    m_table->setRowCount(int(m_matches.size()));
    for (int row = 0; row < m_matches.size(); ++row) {
        const LineMatch &m = m_matches.at(row);
        auto *tick = new QTableWidgetItem;
        const bool found = !m.films.isEmpty();
        // A row without a film cannot be ticked by hand.
        tick->setFlags(found ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable
                             : Qt::ItemIsSelectable);
        // With ticked = {1, 0}, row 0 is on and row 1 off whatever their certainty, while row 2 is
        // on only if its match is sure.
        const bool on = row < ticked.size() ? ticked.at(row) != 0 : m.certainty == MatchCertainty::Sure;
        tick->setCheckState(found && on ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(row, TickColumn, tick);

        auto *line = new QTableWidgetItem(m.line);
        line->setToolTip(m.line);
        m_table->setItem(row, LineColumn, line);

        auto *certainty = new QTableWidgetItem(certaintyText(m.certainty));
        certainty->setForeground(certaintyColour(m.certainty));
        m_table->setItem(row, CertaintyColumn, certainty);

        int film = m.proposedFilm();
        // A kept film counts only while it is still among the candidates of this line.
        if (row < chosen.size() && m.films.contains(chosen.at(row)))
            film = chosen.at(row);
        if (m.films.size() > 1) {
            auto *combo = new QComboBox(m_table);
            combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            for (int id : m.films)
                if (const FilmRecord *f = m_catalogue.find(id))
                    combo->addItem(filmLabel(*f), id);
            // findData() gives -1 for a film that is not in the list; the first entry is then
            // shown.
            combo->setCurrentIndex(qMax(0, combo->findData(film)));
            combo->setAccessibleName(QStringLiteral("第%1行的候选影片").arg(row + 1));
            // Connected after the first choice is set, so only a later change calls showFilm()
            // from here. The captured row number stays right because rows are never inserted,
            // removed or sorted singly.
            connect(combo, &QComboBox::currentIndexChanged, this,
                    [this, row, combo] { showFilm(row, combo->currentData().toInt()); });
            m_table->setCellWidget(row, ChineseColumn, combo);
            // The column grows to show the longest candidate whole, up to a
            // limit; the open list always shows them whole.
            combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 8);
            combo->ensurePolished();
            // One more pixel each side for the grid line the cell gives up.
            const int wanted = qMin(qMax(combo->sizeHint().width(), combo->minimumSizeHint().width()) + 2,
                                    3 * m_table->columnWidth(LineColumn));
            // The column only grows, so the widest drop-down among the rows decides.
            if (wanted > m_table->columnWidth(ChineseColumn))
                m_table->setColumnWidth(ChineseColumn, wanted);
        }
        // Fills the remaining cells, for rows with and without a drop-down alike.
        showFilm(row, film);
    }
    updateSummary();
    widenToTable();
}

// After a drop-down widened its column the dialog grows to show the whole
// table, as far as its screen allows; the table scrolls beyond that.
void CListImportDlg::widenToTable()
{
    // Room for the scroll bar is counted even when it is not showing.
    int needed = m_table->frameWidth() * 2 + m_table->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < ColumnCount; ++c)
        needed += m_table->columnWidth(c);
    // Adds what the dialog has beside the table: a table of 700 in a dialog of 740 adds 40.
    needed += width() - m_table->width();
    if (needed <= width())
        return;
    int limit = needed;
    if (const QScreen *s = screen())
        limit = s->availableGeometry().width() * 9 / 10;
    // The dialog never shrinks here: if 1500 is needed and the limit is 1300, a width of 1000
    // becomes 1300, but a width of 1400 stays.
    resize(qMin(needed, qMax(limit, width())), height());
}

// Writes the film's cells of one row, both while the table is built and when another candidate is
// picked. The tick, the line and the certainty are left alone. An id of 0, or one the catalogue
// does not know, empties the film's cells.
void CListImportDlg::showFilm(int row, int filmId)
{
    const QSignalBlocker block(m_table);
    const LineMatch &m = m_matches.at(row);
    const FilmRecord *film = filmId ? m_catalogue.find(filmId) : nullptr;
    const auto set = [&](int column, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setToolTip(text);
        m_table->setItem(row, column, item);
    };
    set(ChineseColumn, film ? withoutRecommendedMark(film->text(FilmField::ChineseName)).toString() : QString());
    set(EnglishColumn, film ? film->englishName() : QString());
    const int year = film ? releaseYear(film->text(FilmField::ReleaseDate)) : 0;
    set(YearColumn, year > 0 ? QString::number(year) : QString());
    set(FormatColumn, film ? film->format() : QString());
    set(SizeColumn, film ? sizeText(film->sizeGb()) : QString());
    QStringList notes;
    if (film && film->selected)
        notes << QStringLiteral("已选中");
    if (film && film->watched)
        notes << QStringLiteral("已看过");
    if (m.films.size() > 1)
        notes << QStringLiteral("%1部可选").arg(m.films.size());
    if (m.cut)
        notes << cutLineNote();
    set(NoteColumn, notes.join(QStringLiteral("，")));
    // The colour has to come after the text, because set() puts a new item in the cell.
    if (film && film->watched)
        m_table->item(row, NoteColumn)->setForeground(QColor(200, 0, 0));
}

// The drop-down has the last word where there is one; other rows stand by the matcher's proposal,
// where 0 means no film.
int CListImportDlg::chosenFilm(int row) const
{
    if (const QComboBox *combo = filmChoice(row))
        return combo->currentData().toInt();
    return m_matches.value(row).proposedFilm();
}

// A tick counts only together with a film, so a row without one can never be imported.
bool CListImportDlg::rowTicked(int row) const
{
    const QTableWidgetItem *tick = m_table->item(row, TickColumn);
    return tick && tick->checkState() == Qt::Checked && chosenFilm(row) != 0;
}

// Counts the rows afresh and sets the buttons to suit. It needs complete rows, since rowTicked()
// reads the tick cells and the drop-downs.
void CListImportDlg::updateSummary()
{
    int sure = 0, likely = 0, missing = 0, ticked = 0;
    for (int row = 0; row < m_matches.size(); ++row) {
        switch (m_matches.at(row).certainty) {
        case MatchCertainty::Sure:
            ++sure;
            break;
        case MatchCertainty::Likely:
            ++likely;
            break;
        case MatchCertainty::NotFound:
            ++missing;
            break;
        }
        if (rowTicked(row))
            ++ticked;
    }
    // Compared with the text of the last successful search, so undoing an edit by hand makes the
    // rows current again.
    const bool stale = m_text->toPlainText() != m_draft.matchedText;
    if (m_matches.isEmpty())
        m_summary->setText(QStringLiteral("粘贴或打开片单后，点“查找影片”。"));
    else
        m_summary->setText(QStringLiteral("共 %1 行：确定 %2，可能 %3，未找到 %4；将选中 %5 部。%6")
                               .arg(m_matches.size())
                               .arg(sure)
                               .arg(likely)
                               .arg(missing)
                               .arg(ticked)
                               .arg(stale ? QStringLiteral("片单已改动，请重新查找。") : QString()));
    m_copy->setEnabled(missing > 0);
    // One found film is enough, even with no row ticked: outcome() reports found films apart from
    // ticked ones. Stale rows do not disable the button either, as accept() deals with them.
    m_ok->setEnabled(!m_matches.isEmpty() && sure + likely > 0);
}

// Works from the rows of the last search, also when the text was edited since. With nothing to
// copy, the clipboard keeps what it has.
void CListImportDlg::copyNotFound()
{
    const QString text = notFoundText(m_matches);
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void CListImportDlg::accept()
{
    // Rows from an older text would import films the list no longer names:
    // match the text as it is now and let the customer look first.
    if (m_text->toPlainText() != m_draft.matchedText) {
        matchText();
        return;
    }
    // Set only on this path, so outcome() can tell an import from a cancelled dialog.
    m_accepted = true;
    QDialog::accept();
}

// The draft with its text and row choices is filled in even after a cancel, so the next opening
// can restore them. Films are reported only after an accept: a row with film 7 unticked puts 7 in
// shownFilms alone, while a ticked row with film 9 puts 9 in both sets.
ListImportOutcome CListImportDlg::outcome() const
{
    ListImportOutcome out;
    out.accepted = m_accepted;
    out.draft = m_draft;
    out.draft.text = m_text->toPlainText();
    out.draft.choices.clear();
    for (int row = 0; row < m_matches.size(); ++row) {
        const int film = chosenFilm(row);
        // Rows without a film are recorded too, because the choices are restored by position and
        // their number must equal the number of rows.
        out.draft.choices.append({film, rowTicked(row)});
        if (!m_accepted || film == 0)
            continue;
        out.shownFilms.insert(film);
        if (rowTicked(row))
            out.tickedFilms.insert(film);
    }
    return out;
}

} // namespace corvala
