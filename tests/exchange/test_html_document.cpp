/*
 * Gives small pages to HtmlDocument and checks what its callers get back. Tables are found by id,
 * read as cell markup or as row text, and can be removed in the same step; forms are found by
 * name, filled, and turned into the address, body and content type a browser would send. The order
 * of calls matters: removal and fillInput change the document, and a later submission reflects it.
 * Further tests cover stopped parses, broken bytes and excessive nesting. Each test builds its own
 * documents; only the count of running parses is common to them.
 */
#include "core/exchange/html_document.h"
#include "core/exchange/http_client.h"
#include "support/test_runner.h"

#include <QTest>

using namespace corvala;

namespace {

// Relative actions resolve against this address: "answer.php" lands under /tool/. Its query
// matters as well, because a form without an action is posted to the page address with ?x=1 kept.
const QUrl kPageUrl(QStringLiteral("http://shop.test/tool/get_ypxx.htm?x=1"));

// The text is already decoded, so the charset does not affect how it is read here; it decides in
// which encoding the forms of the page are sent.
std::unique_ptr<HtmlDocument> page(const QString &html, const QByteArray &charset = "UTF-8")
{
    return std::make_unique<HtmlDocument>(html, kPageUrl, charset);
}

// Returns a marker row when the table is missing, so that this case differs from a table without
// rows, which gives an empty list. With remove set, the table is gone after the call.
QList<QStringList> cells(HtmlDocument &doc, const QString &id, bool remove = false)
{
    QList<QStringList> rows;
    if (!doc.readTableCells(id, remove, rows))
        rows.append(QStringList{QStringLiteral("<not found>")});
    return rows;
}

} // namespace

class TestHtmlDocument : public QObject {
    Q_OBJECT
private slots:
    void markerMatch_data();
    void markerMatch();
    void firstOfTwoTables();
    void zeroRowsAndEmptyRows();
    void cellHtml_data();
    void cellHtml();
    void tableModel();
    void rowTexts_data();
    void rowTexts();
    void removal();
    void findFormAndFillInput();
    void submission_data();
    void submission();
    void multipartSubmission();
    void refusedActions_data();
    void refusedActions();
    void actionReadings_data();
    void actionReadings();
    void controlOwnership_data();
    void controlOwnership();
    void controlsOfRemovedTable();
    void parseStoppedBeforeItBegins();
    void parseStoppedWhileGumboRuns();
    void utf16PageWithBadUnit();
    void deepNestingRefused();
    void longFlatTableAccepted();
};

void TestHtmlDocument::markerMatch_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("found");
    QTest::newRow("same case") << "<table id=get_id><tr><td>a</table>"
                               << "get_id" << true;
    QTest::newRow("capitals in page") << "<table id=RETURN_MEM_INFO><tr><td>a</table>"
                                      << "return_mem_info" << true;
    QTest::newRow("mixed case asked") << "<table id=return_mem_info><tr><td>a</table>"
                                      << "Return_Mem_Info" << true;
    // The id has to match as a whole; ignoring case is the only freedom.
    QTest::newRow("prefix only") << "<table id=get_id_x><tr><td>a</table>"
                                 << "get_id" << false;
    QTest::newRow("div with the id") << "<div id=get_id>a</div>"
                                     << "get_id" << false;
    QTest::newRow("nested table") << "<table><tr><td><table id=get_star><tr><td>a</table></table>"
                                  << "get_star" << true;
    // The content of a template is not part of the page proper, so tables in it stay invisible.
    QTest::newRow("inside a template") << "<template><table id=get_id><tr><td>a</table></template>"
                                       << "get_id" << false;
}

void TestHtmlDocument::markerMatch()
{
    QFETCH(QString, html);
    QFETCH(QString, id);
    QFETCH(bool, found);
    auto doc = page(html);
    QCOMPARE(doc->hasTable(id), found);
    QList<QStringList> rows;
    // Both ways of asking must agree, as callers may test with hasTable before they read.
    QCOMPARE(doc->readTableCells(id, false, rows), found);
}

void TestHtmlDocument::firstOfTwoTables()
{
    // The ids differ only in case and thus name the same marker, and the earlier table in the page
    // wins.
    auto doc = page("<table id=get_id><tr><td>first</td></tr></table>"
                    "<table id=GET_ID><tr><td>second</td></tr></table>");
    QCOMPARE(cells(*doc, "get_id", true), (QList<QStringList>{{"first"}}));
    // With the first removed, the next read reaches the second one.
    QCOMPARE(cells(*doc, "get_id", true), (QList<QStringList>{{"second"}}));
    QCOMPARE(cells(*doc, "get_id", true), (QList<QStringList>{{"<not found>"}}));
}

void TestHtmlDocument::zeroRowsAndEmptyRows()
{
    auto doc = page("<table id=return_order_state></table>"
                    "<table id=two><tr></tr><tr><td>x</td></tr></table>");
    // Filled beforehand to prove that the call clears the list: a table without rows succeeds and
    // leaves nothing from an earlier read.
    QList<QStringList> rows{{"stale"}};
    QVERIFY(doc->readTableCells(u"return_order_state", false, rows));
    QVERIFY(rows.isEmpty());
    // A row without cells is kept as an empty list, so the row numbers still match the page.
    QCOMPARE(cells(*doc, "two"), (QList<QStringList>{{}, {"x"}}));

    // The output is cleared on failure as well, so a caller that ignores the return value cannot
    // take old rows for new ones.
    QStringList texts{"stale"};
    QVERIFY(!doc->readTableRows(u"missing", false, texts));
    QVERIFY(texts.isEmpty());
}

void TestHtmlDocument::cellHtml_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");
    // The cell comes back as markup written anew from the tree, not as the source text. Element
    // names are therefore in capitals and both ways of writing a line break give the same result.
    QTest::newRow("line break") << "two<br>words"
                                << "two<BR>words";
    QTest::newRow("self-closed line break") << "two<br/>words"
                                            << "two<BR>words";
    QTest::newRow("element in capitals") << "<b>bold</b> text"
                                         << "<B>bold</B> text";
    // Attribute values always get double quotes here, whether the page used single ones or none,
    // while the attribute names stay in lower case.
    QTest::newRow("attributes quoted") << "<font color=red size='2'>x</font>"
                                       << "<FONT color=\"red\" size=\"2\">x</FONT>";
    // Text is escaped again when written out; a decoded less-than sign would otherwise look like
    // the start of a tag.
    QTest::newRow("entities kept escaped") << "a &amp; b &lt;c&gt;"
                                           << "a &amp; b &lt;c&gt;";
    QTest::newRow("no-break space") << "a&nbsp;b"
                                    << "a&nbsp;b";
    QTest::newRow("plain text") << QStringLiteral(u"会员卡号") << QStringLiteral(u"会员卡号");
    QTest::newRow("white space kept") << "  a  b "
                                      << "  a  b ";
    QTest::newRow("unknown element") << "<x-tag>y</x-tag>"
                                     << "<X-TAG>y</X-TAG>";
    QTest::newRow("comment") << "a<!-- note -->b"
                             << "a<!-- note -->b";
}

void TestHtmlDocument::cellHtml()
{
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    // The heading cell next to it shows that th counts as a cell like td, and that the tested
    // markup does not spill into its neighbour.
    auto doc = page("<table id=t><tr><td>" + cell + "</td><th>h</th></tr></table>");
    QCOMPARE(cells(*doc, "t"), (QList<QStringList>{{expected, "h"}}));
}

void TestHtmlDocument::tableModel()
{
    // Foot written before the body still comes last; the nested table's
    // rows belong to the nested table only.
    auto doc = page("<table id=outer>"
                    "<tfoot><tr><td>foot</td></tr></tfoot>"
                    "<tbody><tr><td>body1</td></tr></tbody>"
                    "<thead><tr><th>head</th></tr></thead>"
                    "<tbody><tr><td>body2<table id=inner><tr><td>in1</td></tr><tr><td>in2</td></tr></table></td>"
                    "<td>z</td></tr></tbody>"
                    "</table>");
    // Rows come out by section, not in source order: head first, then both bodies in their order,
    // then foot.
    const QList<QStringList> outer = cells(*doc, "outer");
    QCOMPARE(outer.size(), 4);
    QCOMPARE(outer[0], QStringList{"head"});
    QCOMPARE(outer[1], QStringList{"body1"});
    QCOMPARE(outer[2].size(), 2);
    // The nested table is part of the cell's markup, with a TBODY that the page did not write. Its
    // two rows must not raise the count of four above.
    QVERIFY(outer[2][0].startsWith("body2<TABLE id=\"inner\"><TBODY><TR><TD>in1</TD></TR>"));
    QCOMPARE(outer[2][1], QString("z"));
    QCOMPARE(outer[3], QStringList{"foot"});
    QCOMPARE(cells(*doc, "inner"), (QList<QStringList>{{"in1"}, {"in2"}}));

    // Rows written straight into the table (the parser adds the body).
    auto plain = page("<table id=p><tr><td>1</td><td>2</td><tr><td>3</table>");
    QCOMPARE(cells(*plain, "p"), (QList<QStringList>{{"1", "2"}, {"3"}}));
}

void TestHtmlDocument::rowTexts_data()
{
    QTest::addColumn<QString>("rowHtml");
    QTest::addColumn<QString>("expected");
    QTest::newRow("film line in one cell") << "<td>12|3|a b|c</td>"
                                           << "12|3|a b|c";
    // Cells are joined without a separator, so a row meant to be split into fields has to carry
    // its own bars inside the text.
    QTest::newRow("cells run together") << "<td>a</td><td>b</td><th>c</th>"
                                        << "abc";
    QTest::newRow("markup removed") << "<td><b>x</b><a href=#>y</a></td>"
                                    << "xy";
    // Runs of spaces, tabs and line breaks shrink to one space and vanish at the ends, whereas the
    // cell markup read by readTableCells keeps them.
    QTest::newRow("white space collapsed") << "<td>\n  a \t\n b  </td>"
                                           << "a b";
    QTest::newRow("entities decoded") << "<td>&lt;1&amp;2&gt;&nbsp;3</td>"
                                      << "<1&2> 3";
    // A br element is the one source of a line break in the result, because line breaks in the
    // page's own text count as white space.
    QTest::newRow("line break") << "<td>a<br>b</td>"
                                << "a\nb";
    QTest::newRow("script ignored") << "<td>a<script>var x=1;</script>b</td>"
                                    << "ab";
    QTest::newRow("empty") << ""
                           << "";
}

void TestHtmlDocument::rowTexts()
{
    QFETCH(QString, rowHtml);
    QFETCH(QString, expected);
    auto doc = page("<table id=return_ypxx><tr>" + rowHtml + "</tr></table>");
    QStringList texts;
    QVERIFY(doc->readTableRows(u"return_ypxx", false, texts));
    QCOMPARE(texts, QStringList{expected});
}

void TestHtmlDocument::removal()
{
    auto doc = page("<table id=outer><tr><td>a<table id=return_star><tr><td>s</td></tr></table>b</td></tr></table>"
                    "<form name=f><table id=in_form><tr><td><input name=q value=1></td></tr></table></form>");
    QStringList texts;
    // Reads and removes in one call, which is why the same call fails on the next line.
    QVERIFY(doc->readTableRows(u"return_star", true, texts));
    QCOMPARE(texts, QStringList{"s"});
    QVERIFY(!doc->readTableRows(u"return_star", true, texts));
    QVERIFY(!doc->hasTable(u"RETURN_STAR"));
    // The removed table is gone from its container as well.
    QCOMPARE(cells(*doc, "outer"), (QList<QStringList>{{"ab"}}));

    // Removing the outer table takes everything inside along.
    auto nested = page("<table id=outer><tr><td><table id=inner><tr><td>i</td></tr></table></td></tr></table>");
    // Only the outer table is named, yet the inner one must no longer be found: lookups may not
    // return elements of a part that has been cut off.
    QVERIFY(nested->removeTable(u"outer"));
    QVERIFY(!nested->hasTable(u"inner"));

    // An input inside a removed table can no longer be filled.
    QVERIFY(doc->removeTable(u"in_form"));
    QVERIFY(!doc->fillInput(u"q", "2"));
}

void TestHtmlDocument::findFormAndFillInput()
{
    // The form names differ only in case, and the lookup is exact, unlike that of table ids. The
    // spelling in capitals finds neither form.
    auto doc = page("<form name=Get_Ypxx_Form></form>"
                    "<form name=get_ypxx_form id=second action=a><textarea name=post_ypid></textarea>"
                    "<select name=post_ypid><option>x</select>"
                    "<input name=POST_YPID value=upper><input name=post_ypid value=first>"
                    "<input name=post_ypid value=second></form>");
    QVERIFY(!doc->findForm(u"GET_YPXX_FORM"));
    const std::optional<HtmlForm> form = doc->findForm(u"get_ypxx_form");
    QVERIFY(form);
    QCOMPARE(form->name, QString("get_ypxx_form"));
    // The index counts the forms of the page from 0, so the form with the other spelling takes 0.
    QCOMPARE(form->index, 1);

    QVERIFY(!doc->fillInput(u"Post_Ypid", "no"));
    QVERIFY(!doc->fillInput(u"missing", "no"));
    // Neither the text area, nor the select, nor the input with its name in capitals is filled,
    // although all three stand before the input that is.
    QVERIFY(doc->fillInput(u"post_ypid", "3,7,12"));
    const std::optional<FormSubmission> sub = doc->submission(*form);
    QVERIFY(sub);
    // The text area and the select keep their own values; only the first
    // input of the exact name took the filled value.
    QCOMPARE(sub->url, QString("http://shop.test/tool/a?post_ypid=&post_ypid=x&POST_YPID=upper"
                               "&post_ypid=3%2C7%2C12&post_ypid=second"));

    // A document made without a page answers every lookup with "not found" rather than failing.
    auto empty = HtmlDocument();
    QVERIFY(!empty.findForm(u"get_ypxx_form"));
    QVERIFY(!empty.fillInput(u"post_ypid", "1"));
    QVERIFY(empty.isEmpty());
}

void TestHtmlDocument::submission_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QByteArray>("docCharset");
    QTest::addColumn<QString>("fill"); // "name=value" filled before, or empty
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray urlEncoded("application/x-www-form-urlencoded");

    // A GET form puts its fields in place of the action's query, so old=1 disappears. Spaces
    // become plus signs, and a real plus is therefore sent as %2B.
    QTest::newRow("get replaces query, keeps fragment")
        << "<form name=f action='/tool/get_mem.php?old=1#frag'><input name=card_id value='A 1+2'></form>"
        << QByteArray("UTF-8") << "" << false << "http://shop.test/tool/get_mem.php?card_id=A+1%2B2#frag"
        << QByteArray() << QByteArray();
    // The comma is escaped in form data, unlike in percentEncode, which leaves it as it is.
    QTest::newRow("post relative action")
        << "<form name=f method=POST action='answer.php'><input name=post_ypid></form>" << QByteArray("UTF-8")
        << "post_ypid=1,2" << true << "http://shop.test/tool/answer.php" << QByteArray("post_ypid=1%2C2") << urlEncoded;
    QTest::newRow("no action: the page itself")
        << "<form name=f method=post><input name=a value=b></form>" << QByteArray("UTF-8") << "" << true
        << "http://shop.test/tool/get_ypxx.htm?x=1" << QByteArray("a=b") << urlEncoded;
    // The base element replaces the page address when the action is resolved, including its host.
    QTest::newRow("base href")
        << "<head><base href='http://other.test/dir/'></head><form name=f action=x.php><input name=a value=1></form>"
        << QByteArray("UTF-8") << "" << false << "http://other.test/dir/x.php?a=1" << QByteArray() << QByteArray();
    // 张 is D5 C5 and 三 is C8 FD in GB18030. The bytes are encoded first and escaped afterwards.
    QTest::newRow("page charset GB18030")
        << QStringLiteral(u"<form name=f method=post action=/s><input name=buyer value='张三'></form>")
        << QByteArray("GB18030") << "" << true << "http://shop.test/s" << QByteArray("buyer=%D5%C5%C8%FD")
        << urlEncoded;
    // The value is filled in as Unicode text and encoded only when the form is submitted, so it
    // gets the same charset as the values from the page.
    QTest::newRow("filled value in GB18030")
        << "<form name=f method=post action=/s><input name=remark value=old></form>" << QByteArray("GB18030")
        << QStringLiteral(u"remark=中文 x") << true << "http://shop.test/s" << QByteArray("remark=%D6%D0%CE%C4+x")
        << urlEncoded;
    // The labels are tried in order: the unknown one is passed over and utf-8 is used, ahead of
    // the page's own charset.
    QTest::newRow("accept-charset utf-8 on a GB18030 page")
        << QStringLiteral(
               u"<form name=f method=post action=/s accept-charset='bogus utf-8'><input name=n value='中'></form>")
        << QByteArray("GB18030") << "" << true << "http://shop.test/s" << QByteArray("n=%E4%B8%AD") << urlEncoded;
    QTest::newRow("accept-charset gb2312 on a UTF-8 page")
        << QStringLiteral(u"<form name=f action=/s accept-charset=gb2312><input name=n value='中'></form>")
        << QByteArray("UTF-8") << "" << false << "http://shop.test/s?n=%D6%D0" << QByteArray() << QByteArray();
    // A label browsers do not know is passed over: the field names stay
    // ASCII and the values go in the page's charset.
    QTest::newRow("accept-charset utf-7 on a GB18030 page")
        << QStringLiteral(u"<form name=f method=post action=/s accept-charset=utf-7><input name=post_ypid "
                          u"value='中+'></form>")
        << QByteArray("GB18030") << "" << true << "http://shop.test/s" << QByteArray("post_ypid=%D6%D0%2B")
        << urlEncoded;
    QTest::newRow("accept-charset ebcdic on a UTF-8 page")
        << "<form name=f method=post action=/s accept-charset='ibm037 cp1026'><input name=a_b value=c></form>"
        << QByteArray("UTF-8") << "" << true << "http://shop.test/s" << QByteArray("a_b=c") << urlEncoded;
    // UTF-16 would put zero bytes into the form data, so UTF-8 takes its place, even though the
    // page itself is GB18030. The next row does the same for a page that is UTF-16.
    QTest::newRow("accept-charset utf-16 sends UTF-8")
        << QStringLiteral(u"<form name=f method=post action=/s accept-charset=utf-16><input name=n value='中'></form>")
        << QByteArray("GB18030") << "" << true << "http://shop.test/s" << QByteArray("n=%E4%B8%AD") << urlEncoded;
    QTest::newRow("page read as UTF-16 sends UTF-8")
        << QStringLiteral(u"<form name=f method=post action=/s><input name=n value='中'></form>")
        << QByteArray("UTF-16LE") << "" << true << "http://shop.test/s" << QByteArray("n=%E4%B8%AD") << urlEncoded;
    // A checked box without a value sends "on". Buttons are left out since none was pressed, as
    // are disabled and nameless controls. A select without a chosen option sends its first enabled
    // one, with white space collapsed, and a multiple select sends one field per choice. The line
    // break of the text area goes out as CR LF.
    QTest::newRow("successful controls only")
        << "<form name=f method=post action=/s>"
           "<input type=checkbox name=c1 checked><input type=checkbox name=c2 value=v>"
           "<input type=radio name=r value=a><input type=radio name=r value=b checked>"
           "<input type=submit name=go value=Go><input type=image name=img><input type=reset name=rs>"
           "<input type=button name=bt value=x><button name=b2 value=y>y</button>"
           "<input name=off value=1 disabled><fieldset disabled><input name=off2 value=1></fieldset>"
           "<input value=nameless><input type=hidden name=h value=hid>"
           "<select name=s1><option value=1>one<option value=2 selected>two</select>"
           "<select name=s2><option disabled>no<option> first  text </select>"
           "<select name=s3 multiple><option selected>m1<option>m2<option selected>m3</select>"
           "<textarea name=t>line1\nline2</textarea>"
           "</form>"
        << QByteArray("UTF-8") << "" << true << "http://shop.test/s"
        << QByteArray("c1=on&r=b&h=hid&s1=2&s2=first+text&s3=m1&s3=m3&t=line1%0D%0Aline2") << urlEncoded;
    // HTML does not allow a form directly inside a table, so the parser leaves the form element
    // empty and remembers it as the owner of the inputs that follow. The end tag ends that, so
    // "after" belongs to no form.
    QTest::newRow("form written around table rows")
        << "<table><form name=f method=post action=/tool/sub.php>"
           "<tr><td><input name=mem_name value=x></td></tr>"
           "<tr><td><input name=mem_tel value=y></td></tr></form>"
           "<tr><td><input name=after value=z></td></tr></table>"
        << QByteArray("UTF-8") << "" << true << "http://shop.test/tool/sub.php" << QByteArray("mem_name=x&mem_tel=y")
        << urlEncoded;
    // The form attribute ties a control to a form by id from anywhere in the page, and an id that
    // does not exist leaves the control without an owner.
    QTest::newRow("form attribute") << "<form name=f id=fid method=post action=/s><input name=in value=1></form>"
                                       "<input name=out value=2 form=fid><input name=other value=3 form=nothere>"
                                    << QByteArray("UTF-8") << "" << true << "http://shop.test/s"
                                    << QByteArray("in=1&out=2") << urlEncoded;
    // A hidden field of this name carries the charset actually used, whatever its own value. A
    // one-line input cannot hold a line break, so "x", line break, "y" is sent as "xy".
    QTest::newRow("charset field and line breaks in text inputs")
        << "<form name=f method=post action=/s><input type=hidden name=_charset_><input name=a></form>"
        << QByteArray("GB18030") << "a=x\ny" << true << "http://shop.test/s" << QByteArray("_charset_=GB18030&a=xy")
        << urlEncoded;
    // This encoding escapes nothing: the space stays, and each field is a line closed by CR LF.
    QTest::newRow("text/plain")
        << "<form name=f method=post enctype=text/plain action=/s><input name=a value='1 2'></form>"
        << QByteArray("UTF-8") << "" << true << "http://shop.test/s" << QByteArray("a=1 2\r\n")
        << QByteArray("text/plain;charset=UTF-8");
}

void TestHtmlDocument::submission()
{
    QFETCH(QString, html);
    QFETCH(QByteArray, docCharset);
    QFETCH(QString, fill);
    QFETCH(bool, post);
    QFETCH(QString, url);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);

    auto doc = page(html, docCharset);
    // Split at the first equals sign, so the value may contain further ones. Filling must come
    // before submission, which reads the values the controls have at that moment.
    if (!fill.isEmpty()) {
        const qsizetype eq = fill.indexOf(u'=');
        QVERIFY(doc->fillInput(fill.left(eq), fill.mid(eq + 1)));
    }
    const std::optional<HtmlForm> form = doc->findForm(u"f");
    QVERIFY(form);
    const std::optional<FormSubmission> sub = doc->submission(*form);
    QVERIFY(sub);
    QCOMPARE(sub->method == FormSubmission::Method::Post, post);
    QCOMPARE(sub->url, url);
    QCOMPARE(sub->body, body);
    QCOMPARE(sub->contentType, contentType);
}

void TestHtmlDocument::multipartSubmission()
{
    auto doc = page(QStringLiteral(u"<form name=f method=post enctype=multipart/form-data action=/up>"
                                   u"<input name='a\"b' value='中'><input type=file name=file></form>"),
                    "GB18030");
    const std::optional<FormSubmission> sub = doc->submission(*doc->findForm(u"f"));
    QVERIFY(sub);
    QVERIFY(sub->contentType.startsWith("multipart/form-data; boundary="));
    // The boundary is not known beforehand, so it is taken from the content type and the expected
    // body is built around it. This also proves that header and body use the same one.
    const QByteArray boundary = sub->contentType.mid(sub->contentType.indexOf('=') + 1);
    // The quote in the field name becomes %22, as it would end the quoted name too early. The
    // value travels as raw GB18030 bytes, without escapes. A file input with nothing chosen still
    // sends a part, with an empty file name and no content, and two extra dashes close the last
    // boundary.
    const QByteArray expected = "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"a%22b\"\r\n\r\n\xD6\xD0\r\n" + "--" +
                                boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"\"\r\n" +
                                "Content-Type: application/octet-stream\r\n\r\n\r\n" + "--" + boundary + "--\r\n";
    QCOMPARE(sub->body, expected);
}

void TestHtmlDocument::refusedActions_data()
{
    QTest::addColumn<QString>("action");
    // Only web addresses can be submitted to; for other schemes submission returns no value, so
    // the caller has nothing to send.
    QTest::newRow("script") << "javascript:alert(1)";
    QTest::newRow("local file") << "file:///etc/passwd";
    QTest::newRow("mail") << "mailto:a@b.c";
}

void TestHtmlDocument::refusedActions()
{
    QFETCH(QString, action);
    auto doc = page("<form name=f action='" + action + "'><input name=a></form>");
    QVERIFY(!doc->submission(*doc->findForm(u"f")));
    // No form has index 5, and a form handle that matches nothing is answered like a refused
    // action.
    QVERIFY(!doc->submission(HtmlForm{5, "f"}));
}

void TestHtmlDocument::utf16PageWithBadUnit()
{
    // A lone surrogate in the middle of a UTF-16 page costs one character;
    // the marker table written after it is still found.
    const QString before = QStringLiteral("<p>x");
    const QString after = QStringLiteral("</p><table id=get_id><tr><td>版本</td><td>1108</td></tr></table>");
    // The byte-order mark FF FE announces UTF-16 in little-endian order. The content type names no
    // charset, so the mark alone decides.
    QByteArray bytes("\xFF\xFE", 2);
    // Copies the units as they lie in memory, two bytes each; the machine must be little-endian
    // for them to agree with the mark.
    bytes += QByteArray(reinterpret_cast<const char *>(before.utf16()), before.size() * 2);
    // The length is given because the first byte is zero and would end a C string. The two bytes
    // form U+D800, the first half of a pair, and the character after it is no second half.
    bytes += QByteArray("\x00\xD8", 2);
    bytes += QByteArray(reinterpret_cast<const char *>(after.utf16()), after.size() * 2);
    auto doc = HtmlDocument::fromBytes(bytes, "text/html", kPageUrl);
    QCOMPARE(doc->charset(), QByteArray("UTF-16LE"));
    QList<QStringList> rows;
    QVERIFY(doc->readTableCells(u"get_id", false, rows));
    QCOMPARE(rows, (QList<QStringList>{{QStringLiteral("版本"), QStringLiteral("1108")}}));
}

void TestHtmlDocument::actionReadings_data()
{
    // Where a form goes, read as a browser reads its action; "" means the
    // form is not sent. The address sent is the one libcurl reads too.
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("url");
    const QString http = QStringLiteral("http://shop.test/tool/page.htm");
    const QString https = QStringLiteral("https://shop.test/tool/page.htm");
    // With the page's own scheme and fewer than two slashes, the address counts as relative, so
    // what looks like a host is only a path. With one slash the path starts at the root, with none
    // in the directory of the page.
    QTest::newRow("one slash after the page's scheme: a path of the page's host") << http << "http:/evil.example/x"
                                                                                  << "http://shop.test/evil.example/x";
    QTest::newRow("same, in capitals") << http << "HTTP:/evil.example/x"
                                       << "http://shop.test/evil.example/x";
    QTest::newRow("no slash after the page's scheme: a relative path") << http << "http:evil.example/x"
                                                                       << "http://shop.test/tool/evil.example/x";
    // The scheme differs from the page's, so the relative reading does not apply, and the form is
    // not sent.
    QTest::newRow("one slash after another web scheme") << https << "http:/evil.example/x"
                                                        << "";
    QTest::newRow("three slashes") << http << "http:///evil.example/x"
                                   << "";
    QTest::newRow("backslashes") << http << "http:\\\\evil.example\\x"
                                 << "";
    QTest::newRow("scheme-relative address of another host") << http << "//other.test/x"
                                                             << "http://other.test/x";
    // Tabs and line breaks vanish even inside the address, while the space is trimmed only at the
    // ends. "/tool/a", line break, "b.php" thus becomes /tool/ab.php.
    QTest::newRow("white space, tab and line break removed") << https << " \t/tool/a\nb.php\r\n"
                                                             << "https://shop.test/tool/ab.php";
    // A port has 16 bits, so 65535 is the highest and 99999 cannot be one.
    QTest::newRow("bad port") << http << "http://shop.test:99999/x"
                              << "";
    QTest::newRow("two at signs: refused by QUrl") << http << "http://a@b@other.test/x"
                                                   << "";
}

void TestHtmlDocument::actionReadings()
{
    QFETCH(QString, pageUrl);
    QFETCH(QString, action);
    QFETCH(QString, url);
    HtmlDocument doc("<form name=f method=post action='" + action + "'><input name=a value=1></form>", QUrl(pageUrl));
    const std::optional<FormSubmission> sub = doc.submission(*doc.findForm(u"f"));
    // A form that is not sent gives an empty string here, which equals the empty url of the table.
    QCOMPARE(sub ? sub->url : QString(), url);
    if (sub) {
        const std::optional<RequestTarget> target = requestTarget(sub->url);
        QVERIFY(target);
        // requestTarget and QUrl each read the address on their own. If they disagreed, the host
        // that is checked could differ from the host that is contacted.
        QCOMPARE(target->host, QUrl(sub->url).host());
    }
}

void TestHtmlDocument::controlOwnership_data()
{
    // Which controls a form sends, as browsers associate them; the page
    // index answers these without walking the page per control.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("datalist contents are not sent")
        << "<form name=f method=post action=/s><datalist><input name=d value=1></datalist>"
           "<input name=a value=2></form>"
        << QByteArray("a=2");
    QTest::newRow("form= naming an element that is no form")
        << "<div id=x></div><form name=f id=f method=post action=/s><input name=a value=1></form>"
           "<input name=b value=2 form=x><input name=c value=3 form=f>"
        << QByteArray("a=1&c=3");
    // The lookup by id stops at the first element, a div, and does not go on to the form of the
    // same id. Input b thus has no owner.
    QTest::newRow("form= names the first element of that id")
        << "<div id=f></div><form name=f id=f method=post action=/s><input name=a value=1></form>"
           "<input name=b value=2 form=f>"
        << QByteArray("a=1");
    // The attribute overrides the position: naming a missing id takes the input out of the form
    // that surrounds it.
    QTest::newRow("form= naming a missing id, inside the form")
        << "<form name=f method=post action=/s><input name=a value=1 form=missing><input name=b value=2></form>"
        << QByteArray("b=2");
    // The inner start tag is dropped, but the first end tag closes the outer form, so input b is
    // already outside.
    QTest::newRow("a form start tag inside a form is ignored")
        << "<form name=f method=post action=/s><form name=g><input name=a value=1></form><input name=b value=2>"
        << QByteArray("a=1");
    // Each end tag clears the remembered owner, so the next start tag can set a new one. Without
    // that, x2 would still belong to form e.
    QTest::newRow("forms around rows, each closed before the next")
        << "<table><form name=e><tr><td><input name=x1 value=1></td></tr></form>"
           "<form name=f method=post action=/s><tr><td><input name=x2 value=2></td></tr>"
           "<tr><td><input name=x3 value=3></td></tr></form>"
           "<tr><td><input name=x4 value=4></td></tr></table>"
        << QByteArray("x2=2&x3=3");
    // A disabled fieldset switches off the controls at any depth below it, not just its direct
    // children.
    QTest::newRow("disabled fieldset, nested deeper")
        << "<form name=f method=post action=/s><fieldset disabled><div><p><input name=a value=1></p></div></fieldset>"
           "<fieldset><input name=b value=2></fieldset></form>"
        << QByteArray("b=2");
}

void TestHtmlDocument::controlOwnership()
{
    QFETCH(QString, html);
    QFETCH(QByteArray, body);
    auto doc = page(html);
    const std::optional<HtmlForm> form = doc->findForm(u"f");
    QVERIFY(form);
    const std::optional<FormSubmission> sub = doc->submission(*form);
    QVERIFY(sub);
    QCOMPARE(sub->body, body);
}

void TestHtmlDocument::controlsOfRemovedTable()
{
    auto doc = page("<form name=f method=post action=/s><table id=get_id><tr><td><input name=a value=1>"
                    "</td></tr></table><input name=a value=2><input name=b value=3></form>");
    QList<QStringList> rows;
    QVERIFY(doc->readTableCells(u"get_id", true, rows));
    // The first input named a went with its table: filling reaches the next.
    QVERIFY(doc->fillInput(u"a", QStringLiteral("filled")));
    const std::optional<FormSubmission> sub = doc->submission(*doc->findForm(u"f"));
    QVERIFY(sub);
    // The removed input must not be sent either: its a=1 is missing, and the filled value appears
    // once.
    QCOMPARE(sub->body, QByteArray("a=filled&b=3"));
}

namespace {

// A page big enough that gumbo runs on a thread of its own, and long enough
// that it is still running when told to stop.
QString bigPage()
{
    QString html = QStringLiteral("<table id=return_ypxx>");
    const QString row = QStringLiteral("<tr><td>%1|动作|The Long Road|漫长的路|7.5|50|2010-07-16|12.50|1080P MKV|中英|"
                                       "2024-01-02||3,4|0|2</td></tr>\n");
    // Adds numbered rows until the text has 1024 * 1024 UTF-16 units. The get_id table comes last,
    // so finding it proves that the page was read to its end.
    for (int i = 0; html.size() < 1024 * 1024; ++i)
        html += row.arg(i);
    return html + QStringLiteral("</table><table id=get_id><tr><td>x</table>");
}

} // namespace

void TestHtmlDocument::parseStoppedBeforeItBegins()
{
    int asked = 0;
    // The callback is the caller's way to stop a parse: returning true means stop. Counting the
    // calls shows that it was really asked.
    HtmlDocument doc(bigPage(), kPageUrl, "UTF-8", [&] {
        ++asked;
        return true;
    });
    QVERIFY(asked > 0);
    QVERIFY(doc.wasStopped());
    // A stopped document holds no part of the page and answers like an empty one, so wasStopped is
    // what tells the two apart.
    QVERIFY(doc.isEmpty());
    QVERIFY(!doc.hasTable(u"get_id"));
    QVERIFY(!doc.findForm(u"f"));

    // The short page shows that loading from bytes asks the callback as well, and not only for
    // pages of a great size.
    auto fromBytes =
        HtmlDocument::fromBytes("<table id=get_id><tr><td>x</table>", "text/html", kPageUrl, [] { return true; });
    QVERIFY(fromBytes->wasStopped());
    QVERIFY(!fromBytes->hasTable(u"get_id"));
}

void TestHtmlDocument::parseStoppedWhileGumboRuns()
{
    // The count covers the whole process, so it must be 0 here; a parse left over from another
    // test would be taken for this one.
    QCOMPARE(HtmlDocument::parsesRunning(), 0);
    const QString html = bigPage();
    // Stop as soon as gumbo has been handed the page: the document gives up
    // without waiting for it, and the parse finishes and frees itself later.
    bool sawParse = false;
    HtmlDocument doc(html, kPageUrl, "UTF-8", [&] {
        // Once true, the answer stays true. Looking at the count alone could take the stop back if
        // the parse ended between two questions.
        sawParse = sawParse || HtmlDocument::parsesRunning() > 0;
        return sawParse;
    });
    QVERIFY(sawParse);
    QVERIFY(doc.wasStopped());
    QVERIFY(doc.isEmpty());
    QVERIFY(!doc.hasTable(u"get_id"));
    // The abandoned parse still runs and is counted until it ends. Waiting for it, up to two
    // minutes, keeps it out of the count checked at the end of this test.
    QTRY_COMPARE_WITH_TIMEOUT(HtmlDocument::parsesRunning(), 0, 120000);

    // The same page with nobody asking it to stop is read whole.
    HtmlDocument whole(html, kPageUrl, "UTF-8", [] { return false; });
    QVERIFY(!whole.wasStopped());
    QVERIFY(whole.hasTable(u"get_id"));
    // A parse that was not stopped has ended by the time the constructor returns, so nothing is
    // left running.
    QCOMPARE(HtmlDocument::parsesRunning(), 0);
}

void TestHtmlDocument::deepNestingRefused()
{
    QString html;
    // The div elements are never closed, so each lies inside the one before, and the depth passes
    // the limit by at least ten.
    for (int i = 0; i < HtmlDocument::kMaxDepth + 10; ++i)
        html += "<div>";
    html += "<table id=get_id><tr><td>x</td></tr></table>";
    auto doc = page(html);
    // The page is refused as a whole: a document cut off at the limit could lack the marker table
    // without any sign of it.
    QVERIFY(doc->isEmpty());
    QVERIFY(!doc->hasTable(u"get_id"));

    // The same depth written as closed siblings is fine.
    QString flat;
    // As many div elements as above, but each is closed before the next, so it is depth that is
    // limited and not the number of elements.
    for (int i = 0; i < HtmlDocument::kMaxDepth + 10; ++i)
        flat += "<div><b>a</b></div>";
    flat += "<table id=get_id><tr><td>x</td></tr></table>";
    QVERIFY(page(flat)->hasTable(u"get_id"));
}

void TestHtmlDocument::longFlatTableAccepted()
{
    // A catalogue answer: thousands of rows whose cells and rows are never
    // closed, as old pages write them. They do not nest, so nothing is refused.
    QString html = "<table id=return_ypxx>";
    // A new row start tag closes the open list item, paragraph, cell and row by itself, so the
    // depth stays the same over all 5000 rows.
    for (int i = 0; i < 5000; ++i)
        html += QStringLiteral("<tr><td>%1|1|name<p>x<li>y").arg(i);
    html += "</table>";
    auto doc = page(html);
    QVERIFY(!doc->isEmpty());
    QStringList texts;
    QVERIFY(doc->readTableRows(u"return_ypxx", true, texts));
    QCOMPARE(texts.size(), 5000);
    // Only the beginning is compared, because the texts of the paragraph and the list item follow
    // in the same cell.
    QVERIFY(texts.last().startsWith("4999|1|name"));
}

CORVALA_TEST_CLASS(TestHtmlDocument)

#include "test_html_document.moc"
