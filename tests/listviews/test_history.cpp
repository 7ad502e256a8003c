/*
 * Checks the order-history list from its column set-up to finding and updating a row. Rows come in
 * by two paths: stored order numbers give rows where only the number and its date part are known,
 * while a server answer becomes a row value that is then added or written over an existing row.
 * Both paths end in the same list data object, whose cell texts and colours are read back without
 * a window. Tests that use the list set up its columns before they add rows.
 */
#include "core/listviews/history_list_view.h"
#include "support/test_runner.h"

#include <QtTest>

using namespace corvala;

// QTest keeps table values by their meta type, so the optional colour column of answerRows needs
// this declaration.
Q_DECLARE_METATYPE(std::optional<corvala::Rgb>)

namespace {

QStringList rowTexts(const CListCtrlData &list, int row)
{
    QStringList texts;
    for (int c = 0; c < list.GetColumnCount(); ++c)
        texts << list.GetItemText(row, c);
    return texts;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void columns();
    void rowsFromThePersonalRecord();
    void answerRows_data();
    void answerRows();
    void shortAnswerRowIsRefused();
    void findAndUpdateARow();
};

void TestHistory::columns()
{
    CListCtrlData list(1033);
    setUpHistoryList(list);
    setUpHistoryList(list); // once only
    const QStringList titles = {QStringLiteral("历史定单号"), QStringLiteral("影片"),   QStringLiteral("状态"),
                                QStringLiteral("提交日期"),   QStringLiteral("收件人"), QStringLiteral("电话")};
    // Still six columns after two set-ups, so the second call added nothing.
    QCOMPARE(list.GetColumnCount(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        const ListColumn *c = list.GetColumn(i);
        QCOMPARE(c->title, titles[i]);
        QCOMPARE(c->width, i == 0 ? 90 : 1);
        QCOMPARE(c->image, -1);
        QCOMPARE(c->fixedWidth, false);
        QCOMPARE(c->kind, CellKind::Text);
    }
}

void TestHistory::rowsFromThePersonalRecord()
{
    CListCtrlData list(1033);
    setUpHistoryList(list);
    // The fill has to replace this row: were it kept, row 0 below would not hold the first stored
    // number.
    list.AddItem(QStringLiteral("stale row"));
    // Blanks and tabs around a number are cut off. The six-character entry and the null one give
    // no row, while seven characters are enough, so five entries make three rows.
    const QStringList stored = {QStringLiteral(" 1203150012 "), QStringLiteral("120315"), QString(),
                                QStringLiteral("0901020003"), QStringLiteral("\t1234567\t")};
    QCOMPARE(fillHistoryFromOrderNumbers(list, stored), 3);
    QVERIFY(list.UpdatesEnabled());
    const QString unknown = QStringLiteral("未知");
    QCOMPARE(rowTexts(list, 0), (QStringList{"1203150012", unknown, unknown, "12-03", unknown, unknown}));
    QCOMPARE(rowTexts(list, 1), (QStringList{"0901020003", unknown, unknown, "09-01", unknown, unknown}));
    QCOMPARE(rowTexts(list, 2), (QStringList{"1234567", unknown, unknown, "12-34", unknown, unknown}));
    for (int c = 0; c < 6; ++c) {
        const ListCell *cell = list.GetCell(0, c);
        QCOMPARE(cell->background, Rgb(255, 255, 255));
        // An order known only by its number has an unknown state, which is drawn in the unpaid
        // colour.
        QCOMPARE(cell->textColour, c == HistoryColumn::State ? HistoryLook::Unpaid : Rgb(0, 0, 0));
    }
    QCOMPARE(fillHistoryFromOrderNumbers(list, {}), 0);
}

void TestHistory::answerRows_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("state");
    QTest::addColumn<std::optional<Rgb>>("colour");
    QTest::addColumn<bool>("known");

    QTest::newRow("new") << "0" << QStringLiteral("未付款") << std::optional<Rgb>(HistoryLook::Unpaid) << true;
    QTest::newRow("unpaid") << "1" << QStringLiteral("未付款") << std::optional<Rgb>(HistoryLook::Unpaid) << true;
    // A paid order has no colour of its own, so its cell falls back to the list's text colour.
    QTest::newRow("paid") << "2" << QStringLiteral("已付款") << std::optional<Rgb>() << true;
    QTest::newRow("shipped") << "3" << QStringLiteral("已发货") << std::optional<Rgb>(HistoryLook::Shipped) << true;
    QTest::newRow("other") << "4" << QStringLiteral("未知") << std::optional<Rgb>(HistoryLook::Unpaid) << false;
    // The code is compared as it stands: a leading blank turns a paid order into an unknown one.
    QTest::newRow("padded") << " 2" << QStringLiteral("未知") << std::optional<Rgb>(HistoryLook::Unpaid) << false;
}

void TestHistory::answerRows()
{
    QFETCH(QString, code);
    QFETCH(QString, state);
    QFETCH(std::optional<Rgb>, colour);
    QFETCH(bool, known);

    QCOMPARE(isKnownOrderState(code), known);
    const auto row = historyRowFromAnswer({"1203150012", code, QStringLiteral("张三"), "13800138000", "25"});
    QVERIFY(row);
    QCOMPARE(row->state, state);
    QCOMPARE(row->stateColour, colour);

    CListCtrlData list(1033);
    // Colours other than white and black show that the new row takes its look from the list and
    // not from fixed values.
    list.SetSystemColours(SystemColours{Rgb(250, 250, 240), Rgb(20, 20, 20)});
    setUpHistoryList(list);
    QCOMPARE(addHistoryRow(list, *row), 0);
    QCOMPARE(rowTexts(list, 0), (QStringList{"1203150012", QStringLiteral("25部"), state, "12-03",
                                             QStringLiteral("张三"), "13800138000"}));
    const ListCell *cell = list.GetCell(0, HistoryColumn::State);
    QCOMPARE(cell->background, Rgb(250, 250, 240));
    QCOMPARE(cell->textColour, colour.value_or(Rgb(20, 20, 20)));
}

void TestHistory::shortAnswerRowIsRefused()
{
    QVERIFY(!historyRowFromAnswer({"1203150012", "1", "x", "y"}));
    // The date is the first two characters, a dash and the next two, and a number that is too
    // short simply leaves parts empty.
    QCOMPARE(historyDateText("12"), QStringLiteral("12-"));
    QCOMPARE(historyDateText(""), QStringLiteral("-"));
}

void TestHistory::findAndUpdateARow()
{
    CListCtrlData list(1033);
    setUpHistoryList(list);
    fillHistoryFromOrderNumbers(list, {"AB20120001", "AB20120002"});
    // Letter case does not matter in the search.
    QCOMPARE(findHistoryRow(list, "ab20120002"), 1);
    QCOMPARE(findHistoryRow(list, "20120001"), 0); // contained, as the server may shorten it
    QCOMPARE(findHistoryRow(list, "AB20120003"), -1);

    auto row = historyRowFromAnswer({"AB20120002", "3", QStringLiteral("李四"), "021-1234", "7"});
    QVERIFY(setHistoryRowDetails(list, 1, *row));
    QCOMPARE(rowTexts(list, 1), (QStringList{"AB20120002", QStringLiteral("7部"), QStringLiteral("已发货"), "AB-20",
                                             QStringLiteral("李四"), "021-1234"}));
    QCOMPARE(list.GetCell(1, HistoryColumn::State)->textColour, HistoryLook::Shipped);
    // With two rows, 2 is just past the end and -1 is what a failed search returns; both are
    // refused.
    QVERIFY(!setHistoryRowDetails(list, 2, *row));
    QVERIFY(!setHistoryRowDetails(list, -1, *row));
}

CORVALA_TEST_CLASS(TestHistory)

#include "test_history.moc"
