// The list dialog over a small catalogue: the rows a pasted list gives (sure
// ones ticked, likely ones not, a drop-down for several films, marks for
// ticked and watched films, a cut line), what OK hands back, bad input that
// changes nothing, the draft that survives Cancel, and screenshots.
#include "core/selection/list_import.h"
#include "gui/common/message_box.h"
#include "gui/selection/list_import_dialog.h"
#include "support/screenshots.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace corvala;

namespace {

// Fills in the same size and dates for every film, so that records differ only in what the tests
// tell apart. The size "12.50" is what the table later shows as "12.50G".
FilmRecord film(int id, const QString &chinese, const QString &english, const QString &date, const QString &format)
{
    FilmRecord f;
    f.id = id;
    f.version = 1;
    f.setChineseName(chinese);
    f.setEnglishName(english);
    f.setReleaseDate(date);
    f.setFormat(format);
    f.setSizeGb(QStringLiteral("12.50"));
    f.setUpdateDate(QStringLiteral("2024-01-01"));
    return f;
}

// Each of the first five films serves one case: 1 is already selected, 2 is watched, 3 and 4 share
// title and year but not format, and 5 is looked up by its English name. Changing their ids, flags
// or names changes the rows the tests expect.
FilmCatalogue catalogue()
{
    FilmCatalogue c;
    FilmRecord inception = film(1, QStringLiteral("盗梦空间"), QStringLiteral("Inception"),
                                QStringLiteral("2010-07-16"), QStringLiteral("MKV 1080P"));
    inception.selected = 1;
    c.insert(inception);
    FilmRecord gump = film(2, QStringLiteral("阿甘正传"), QStringLiteral("Forrest Gump"), QStringLiteral("1994-07-06"),
                           QStringLiteral("MKV 1080P"));
    gump.watched = 1;
    c.insert(gump);
    c.insert(film(3, QStringLiteral("霸王别姬"), QStringLiteral("Farewell My Concubine"), QStringLiteral("1993-01-01"),
                  QStringLiteral("MKV 1080P")));
    c.insert(film(4, QStringLiteral("霸王别姬"), QStringLiteral("Farewell My Concubine"), QStringLiteral("1993-01-01"),
                  QStringLiteral("MKV 4K HDR")));
    c.insert(film(5, QStringLiteral("肖申克的救赎"), QStringLiteral("The Shawshank Redemption"),
                  QStringLiteral("1994-09-10"), QStringLiteral("MKV 1080P")));
    // Thirty-four more films, ids 6 to 39, that no line of the test list names, so a match has to
    // pick from more than the wanted ones.
    for (int id = 6; id < 40; ++id)
        c.insert(film(id, QStringLiteral("影片%1号").arg(id), QStringLiteral("Film %1").arg(id),
                      QStringLiteral("2001-01-01"), QStringLiteral("MKV 720P")));
    return c;
}

// Seven lines that make six rows: a numbered title with its year, a title with a traditional
// character, an empty line, a title with two formats, an English name in capitals, a film not in
// the catalogue, and 1200 letters, which exceed the line limit. The tests address rows by number,
// so the order matters.
const QString kList = QStringLiteral("1. 盗梦空间 (2010)\n"
                                     "阿甘正傳\n"
                                     "\n"
                                     "霸王别姬\n"
                                     "THE SHAWSHANK REDEMPTION\n"
                                     "一部本店没有的电影\n") +
                      QString(1200, QLatin1Char('x')) + QLatin1Char('\n');

// Puts the scale into the screenshot names, so runs at different scales don't overwrite each
// other. A factor of "2" gives "2x"; unset or empty gives "1x".
QString scaleSuffix()
{
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    return scale.isEmpty() ? QStringLiteral("1x") : QString::fromLatin1(scale) + QLatin1Char('x');
}

} // namespace

class TestListImportDialog : public QObject {
    Q_OBJECT

    FilmCatalogue m_films = catalogue();
    // Shared by all tests of the class and handed to each dialog; init() gives it a fresh hook
    // before each one.
    QtMessageBox m_boxes;
    // The texts of the message boxes asked since init(), in order. A test that expects no
    // complaint checks that it is empty.
    QStringList m_told;

    // Goes through the button as a user does, and so covers its connection as well as the
    // matching.
    void matchList(CListImportDlg &dlg, const QString &text)
    {
        dlg.textEdit()->setPlainText(text);
        QTest::mouseClick(dlg.matchButton(), Qt::LeftButton);
    }
    // A missing item reads as an empty text, so a wrong table fails a comparison instead of
    // crashing the run.
    static QString cell(const CListImportDlg &dlg, int row, int column)
    {
        const QTableWidgetItem *item = dlg.table()->item(row, column);
        return item ? item->text() : QString();
    }
    // Unlike cell(), this needs an existing row with a tick item, so check the row count first.
    static bool ticked(const CListImportDlg &dlg, int row)
    {
        return dlg.table()->item(row, CListImportDlg::TickColumn)->checkState() == Qt::Checked;
    }

private slots:
    // Qt Test calls this before each test function and each data row. The hook answers at once,
    // because a real modal box would stop the run waiting for a click.
    void init()
    {
        m_told.clear();
        m_boxes.setAnswerHook([this](QMessageBox &box) {
            m_told << box.text();
            return MessageAnswer::Ok;
        });
    }

    void rowsOfAPastedList()
    {
        CListImportDlg dlg(m_films, {}, m_boxes);
        dlg.show();
        // Nothing has been matched yet, so there is nothing OK could hand back.
        QVERIFY(!dlg.okButton()->isEnabled());
        matchList(dlg, kList);
        QVERIFY(m_told.isEmpty());
        QCOMPARE(dlg.table()->rowCount(), 6); // the empty line has no row
        const QStringList headings = {"导入", "片单中的行", "找到的影片", "英文名", "年份",
                                      "格式", "容量",       "把握",       "备注"};
        // Listed in the same order as the headings above and used as indices, so the check pairs
        // each heading with its named column and not with a position.
        const int columns[] = {
            CListImportDlg::TickColumn,    CListImportDlg::LineColumn,      CListImportDlg::ChineseColumn,
            CListImportDlg::EnglishColumn, CListImportDlg::YearColumn,      CListImportDlg::FormatColumn,
            CListImportDlg::SizeColumn,    CListImportDlg::CertaintyColumn, CListImportDlg::NoteColumn};
        for (int i = 0; i < headings.size(); ++i)
            QCOMPARE(dlg.table()->horizontalHeaderItem(columns[i])->text(), headings.at(i));

        // Row 2 is only likely because two films fit the title equally well. It starts unticked:
        // the user has to decide, while the sure rows 0, 1 and 3 are ticked for them.
        const QStringList certainty = {"确定", "确定", "可能", "确定", "未找到", "未找到"};
        const QList<bool> tickedAtFirst = {true, true, false, true, false, false};
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(cell(dlg, row, CListImportDlg::CertaintyColumn), certainty.at(row));
            QCOMPARE(ticked(dlg, row), tickedAtFirst.at(row));
        }
        QCOMPARE(cell(dlg, 0, CListImportDlg::ChineseColumn), QStringLiteral("盗梦空间"));
        QCOMPARE(cell(dlg, 0, CListImportDlg::EnglishColumn), QStringLiteral("Inception"));
        QCOMPARE(cell(dlg, 0, CListImportDlg::YearColumn), QStringLiteral("2010"));
        QCOMPARE(cell(dlg, 0, CListImportDlg::SizeColumn), QStringLiteral("12.50G"));
        QVERIFY(cell(dlg, 0, CListImportDlg::NoteColumn).contains(QStringLiteral("已选中")));
        QVERIFY(cell(dlg, 1, CListImportDlg::NoteColumn).contains(QStringLiteral("已看过")));
        // Row 5 is the 1200-letter line. It is shown cut to the limit, and the note has to tell
        // the user so.
        QVERIFY(cell(dlg, 5, CListImportDlg::NoteColumn).contains(cutLineNote()));
        QCOMPARE(cell(dlg, 5, CListImportDlg::LineColumn).size(), kMaxListLineLength);
        // A not-found row cannot be ticked.
        QVERIFY(!(dlg.table()->item(4, CListImportDlg::TickColumn)->flags() & Qt::ItemIsUserCheckable));

        // Same title, two formats: a drop-down; choosing the other one shows it.
        QComboBox *choice = dlg.filmChoice(2);
        // Only a row with several candidates has a drop-down; for row 0 the call gives null.
        QVERIFY(choice);
        QVERIFY(!dlg.filmChoice(0));
        QCOMPARE(choice->count(), 2);
        // Each entry carries its film id as data, so the film is chosen by id and the test doesn't
        // depend on the order of the two formats.
        choice->setCurrentIndex(choice->findData(4));
        QCOMPARE(cell(dlg, 2, CListImportDlg::FormatColumn), QStringLiteral("MKV 4K HDR"));
        dlg.table()->item(2, CListImportDlg::TickColumn)->setCheckState(Qt::Checked);
        dlg.table()->item(1, CListImportDlg::TickColumn)->setCheckState(Qt::Unchecked);
        // Ticked now are rows 0, 2 and 3, while row 1 was just unticked: three films.
        QVERIFY(dlg.summary()->text().contains(QStringLiteral("将选中 3 部")));

        QTest::mouseClick(dlg.copyButton(), Qt::LeftButton);
        // The copy button must give the same text as the core function gives for the dialog's
        // present matches.
        QCOMPARE(QApplication::clipboard()->text(), notFoundText(dlg.matches()));
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("一部本店没有的电影")));

        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        const ListImportOutcome out = dlg.outcome();
        QVERIFY(out.accepted);
        // Film 3 is absent because row 2 now shows film 4. Film 2 is shown but not ticked, and the
        // two sets let the caller tell that apart from a film that was never listed.
        QCOMPARE(out.shownFilms, (std::set<int>{1, 2, 4, 5}));
        QCOMPARE(out.tickedFilms, (std::set<int>{1, 4, 5}));
        // The draft keeps the text as pasted, with the long line uncut, although its row was cut.
        QCOMPARE(out.draft.text, kList);
    }

    void editedListIsMatchedBeforeOk()
    {
        CListImportDlg dlg(m_films, {}, m_boxes);
        dlg.show();
        // The first match leaves a ticked row for film 1. The edit that follows makes that row
        // stale, and OK must not accept it.
        matchList(dlg, QStringLiteral("盗梦空间"));
        dlg.textEdit()->setPlainText(QStringLiteral("阿甘正传"));
        // OK on rows of the old text matches the new one and stays open.
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.outcome().accepted);
        QCOMPARE(cell(dlg, 0, CListImportDlg::ChineseColumn), QStringLiteral("阿甘正传"));
        // Rows and text agree now, so the second OK accepts. Film 2 is a sure match and was ticked
        // by the matching itself.
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(dlg.outcome().tickedFilms, std::set<int>{2});
    }

    void draftSurvivesCancel()
    {
        ListImportDraft draft;
        {
            // The inner scope destroys the first dialog before the second is built, so whatever
            // reappears can only have come through the draft.
            CListImportDlg dlg(m_films, {}, m_boxes);
            dlg.show();
            matchList(dlg, kList);
            // Both changes differ from what matching alone gives: row 2 starts on its first entry
            // and row 0 starts ticked. A draft that merely matched its text again would lose them.
            dlg.filmChoice(2)->setCurrentIndex(1);
            dlg.table()->item(0, CListImportDlg::TickColumn)->setCheckState(Qt::Unchecked);
            dlg.reject();
            const ListImportOutcome out = dlg.outcome();
            QVERIFY(!out.accepted);
            // After Cancel the film sets are empty, so a caller can't act on them by mistake; only
            // the draft is filled.
            QVERIFY(out.shownFilms.empty());
            draft = out.draft;
        }
        QCOMPARE(draft.text, kList);
        CListImportDlg again(m_films, draft, m_boxes);
        QCOMPARE(again.textEdit()->toPlainText(), kList);
        QCOMPARE(again.table()->rowCount(), 6);
        QVERIFY(!ticked(again, 0));
        QVERIFY(ticked(again, 1));
        QCOMPARE(again.filmChoice(2)->currentIndex(), 1);

        // Text typed but never matched comes back too, without rows.
        ListImportDraft typed;
        // Only the text is set, which stands for a user who typed and cancelled before matching.
        // The dialog must not start a match by itself.
        typed.text = QStringLiteral("还没查找的片单");
        CListImportDlg third(m_films, typed, m_boxes);
        QCOMPARE(third.textEdit()->toPlainText(), typed.text);
        QCOMPARE(third.table()->rowCount(), 0);
    }

    // Each row gives the input and a piece of the message the user must be told. The piece is
    // searched for within the text, so the rest of the wording may change.
    void badInputChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty name: pasted text instead of a file
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty paste") << QByteArray("  \n \n") << ""
                                     << "还没有片单";
        QTest::newRow("empty file") << QByteArray() << "list.txt"
                                    << "空文件";
        // The length is given because the data contains zero bytes, at which a plain C string
        // would end. The message has to name the file.
        QTest::newRow("binary file") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "list.txt"
                                     << "list.txt";
        // One byte above the limit: 5 * 1024 * 1024 + 1 = 5242881.
        QTest::newRow("over 5 MB") << QByteArray(5 * 1024 * 1024 + 1, 'a') << "big.csv"
                                   << "5 MB";
    }

    void badInputChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, message);
        CListImportDlg dlg(m_films, {}, m_boxes);
        dlg.show();
        matchList(dlg, QStringLiteral("盗梦空间\n阿甘正传"));
        // Taken while two good rows stand, so that the checks at the end have something that could
        // have been lost.
        const ListImportOutcome before = dlg.outcome();
        QCOMPARE(dlg.table()->rowCount(), 2);
        if (name.isEmpty()) {
            dlg.textEdit()->setPlainText(QString::fromUtf8(bytes));
            // A pasted text stays in the edit for the user to correct; only the rows of the
            // earlier match must survive. A refused file, in the other branch, must not even touch
            // the text.
            QVERIFY(!dlg.matchText());
        } else {
            QTemporaryDir dir;
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            // Closing writes out the buffered bytes; the dialog opens the file by name and would
            // otherwise find it incomplete.
            file.close();
            QVERIFY(!dlg.openFile(file.fileName()));
            QCOMPARE(dlg.textEdit()->toPlainText(), before.draft.text);
        }
        // Exactly one message: the user is told, and not told twice.
        QCOMPARE(m_told.size(), 1);
        QVERIFY2(m_told.at(0).contains(message), qPrintable(m_told.at(0)));
        QCOMPARE(dlg.table()->rowCount(), 2);
        QCOMPARE(dlg.outcome().draft.choices, before.draft.choices);
    }

    void csvFileKeepsItsColumns()
    {
        QTemporaryDir dir;
        // The name has Chinese characters, so opening it also covers a path outside ASCII.
        QFile file(dir.filePath(QStringLiteral("我的片单.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The id column decides between the two formats of one title.
        file.write("\xEF\xBB\xBFid,\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D\r\n4,"
                   "\xE9\x9C\xB8\xE7\x8E\x8B\xE5\x88\xAB\xE5\xA7\xAC\r\n");
        file.close();
        CListImportDlg dlg(m_films, {}, m_boxes);
        QVERIFY(dlg.openFile(file.fileName()));
        QCOMPARE(dlg.table()->rowCount(), 1);
        // The same title in the pasted list is only likely. Here the id 4 settles it, so the row
        // is sure and shows the format of film 4, not film 3.
        QCOMPARE(cell(dlg, 0, CListImportDlg::CertaintyColumn), QStringLiteral("确定"));
        QCOMPARE(cell(dlg, 0, CListImportDlg::FormatColumn), QStringLiteral("MKV 4K HDR"));
        // The draft has to remember that its text has columns, as the text alone doesn't say how
        // it was read.
        QVERIFY(dlg.outcome().draft.csv);
    }

    void nothingClippedAndScreenshots()
    {
        CListImportDlg dlg(m_films, {}, m_boxes);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        matchList(dlg, kList);
        // A button narrower than its size hint would cut its caption. The window is exposed first,
        // so the widths are those of the finished layout.
        for (QPushButton *b : dlg.findChildren<QPushButton *>())
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        QComboBox *choice = dlg.filmChoice(2);
        QVERIFY2(choice->width() >= choice->minimumSizeHint().width(), "drop-down narrower than its text");
        QVERIFY(testing::saveScreenshot(dlg, QStringLiteral("list-import-%1.png").arg(scaleSuffix())));

        // The drop-down open: its list is a window of its own, drawn over the
        // dialog's picture where it shows.
        choice->showPopup();
        // The view sits inside a container, so its window() is what appears on screen and what has
        // to be grabbed.
        QWidget *popup = choice->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QImage shot = dlg.grab().toImage();
        {
            // Both pictures carry the screen's scale: drawn in the dialog's
            // own coordinates.
            QPainter p(&shot);
            // The popup's corner goes through screen coordinates into the dialog's own. The block
            // around this ends the painter before the image is saved.
            p.drawImage(dlg.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab().toImage());
        }
        QVERIFY(
            shot.save(testing::screenshotDir() + QStringLiteral("/list-import-dropdown-%1.png").arg(scaleSuffix())));
        choice->hidePopup();
    }
};

CORVALA_TEST_CLASS(TestListImportDialog)

#include "test_list_import_dialog.moc"
