/*
 * Compares what htmlNestingBound says about a page with the tree gumbo builds from the same bytes,
 * and checks that HtmlDocument comes out empty for pages that nest too deep or cost too much.
 * Small helpers build pages by repeating a piece of markup, and two others run gumbo directly to
 * get the true depth and the attribute names it kept. The bound may be higher than gumbo's depth
 * but not lower, while ordinary pages must still get a small bound and be accepted. Gumbo is
 * called directly on shallow trees only; the very deep pages go through HtmlDocument, on a thread
 * of their own.
 */
#include "core/exchange/html_document.h"
#include "core/exchange/html_nesting_bound.h"
#include "support/test_runner.h"

#include <QTest>

#include <gumbo.h>

#include <thread>
#include <vector>

using namespace corvala;

namespace {

// The deepest element of the tree gumbo builds, walked without recursion.
int gumboDepth(const QByteArray &html)
{
    // A copy of the defaults, because max_errors is changed; at 0 gumbo records no parse errors.
    // The same options must go to gumbo_destroy_output, which frees the tree with the deallocator
    // they hold.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput *out = gumbo_parse_with_options(&options, html.constData(), static_cast<size_t>(html.size()));
    int deepest = 0;
    // The document node counts as 0, so html is 1, body is 2 and a div straight in the body is 3.
    // The order of the visits does not matter, since only the maximum is kept.
    std::vector<std::pair<const GumboNode *, int>> stack{{out->document, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT)
            children = &node->v.document.children;
        else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
            children = &node->v.element.children;
        if (!children)
            continue;
        for (unsigned i = 0; i < children->length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children->data[i]);
            // Text, whitespace and comment nodes are not pushed, so they add no level. A template
            // is a node type of its own in gumbo and has to be named here, or everything below it
            // would be missed.
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                stack.push_back({child, depth + 1});
        }
    }
    // Kept shallow by the callers, so gumbo's own destruction is fine here.
    gumbo_destroy_output(&options, out);
    return deepest;
}

// The names of the attributes gumbo keeps on the first element of the body.
QStringList gumboAttributeNames(const QByteArray &html)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput *out = gumbo_parse_with_options(&options, html.constData(), static_cast<size_t>(html.size()));
    QStringList names;
    // Gumbo adds the missing html, head and body itself, so for input that is a single tag the
    // root's child 0 is the head and child 1 the body. Input with a comment or a frameset before
    // the body would break this fixed index.
    const auto *body = static_cast<const GumboNode *>(out->root->v.element.children.data[1]);
    if (body->v.element.children.length > 0) {
        const auto *first = static_cast<const GumboNode *>(body->v.element.children.data[0]);
        if (first->type == GUMBO_NODE_ELEMENT)
            for (unsigned i = 0; i < first->v.element.attributes.length; ++i)
                names << QString::fromUtf8(
                    static_cast<const GumboAttribute *>(first->v.element.attributes.data[i])->name);
    }
    // The names were copied into QStrings above, so the list stays valid once the tree that owned
    // the characters is freed.
    gumbo_destroy_output(&options, out);
    return names;
}

// Gives head, then unit times times, then tail: "<ul>", "<li>", 2 and "</ul>" make
// "<ul><li><li></ul>". With times 0 only head and tail are left. The size is reserved up front
// because some pages here repeat a unit a million times.
QByteArray repeated(const QByteArray &head, const QByteArray &unit, int times, const QByteArray &tail = {})
{
    QByteArray out = head;
    out.reserve(head.size() + unit.size() * times + tail.size());
    for (int i = 0; i < times; ++i)
        out += unit;
    return out + tail;
}

// head, then unit with "%1" replaced by 0, 1, 2, ... times times, then tail.
QByteArray numbered(const QByteArray &head, const QByteArray &unit, int times, const QByteArray &tail = {})
{
    QByteArray out = head;
    // The unit is copied for each round because replace changes the array in place. Every "%1" in
    // one copy gets the same number, so a table row can use it for its id, its text and its link
    // alike.
    for (int i = 0; i < times; ++i)
        out += QByteArray(unit).replace("%1", QByteArray::number(i));
    return out + tail;
}

// The four ways a page got past the old count, as many levels deep as asked.
QByteArray hostilePage(int kind, int levels)
{
    switch (kind) {
    case 0:
        // The span end tag matches nothing open and gumbo ignores it, so every div stays open. A
        // count that takes one off for each end tag would stay near zero.
        return repeated("", "<div></span>", levels); // stray end tags
    case 1:
        // The comment already ends at the ">" of "<!-->", so the divs are real elements. Whoever
        // looks for the first "-->" finds it only in the tail and takes all of them for comment
        // text.
        return repeated("<!-->", "<div>", levels, "-->"); // empty comment
    case 2:
        // A quote opens a value only after "=". Here it is part of an attribute name and the tag
        // ends at the next ">"; the closing quote in the tail is there to mislead a reader that
        // pairs quotes.
        return repeated("<div \"x>", "<div>", levels, "\">"); // a quote where a name stands
    default:
        // Inside svg a script is an ordinary element and its content is markup, so each g nests in
        // the one before.
        return repeated("<svg><script>", "<g>", levels); // script inside SVG
    }
}

} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without that
// ending runs once for each row, reading the columns with QFETCH. The column names and types must
// agree in both. Q_OBJECT in a source file also needs the moc include at its end.
class TestHtmlNesting : public QObject {
    Q_OBJECT
private slots:
    void boundHoldsGumbosDepth_data();
    void boundHoldsGumbosDepth();
    void ordinaryPagesStayShallow_data();
    void ordinaryPagesStayShallow();
    void hostilePagesRefusedOnWorker_data();
    void hostilePagesRefusedOnWorker();
    void justUnderTheLimitParses();
    void attributesCountedAsGumboKeepsThem_data();
    void attributesCountedAsGumboKeepsThem();
    void costlyAttributeWorkRefused_data();
    void costlyAttributeWorkRefused();
    void attributesOfOrdinaryPagesAccepted_data();
    void attributesOfOrdinaryPagesAccepted();
};

// Each row is a head, written once, and a unit that is repeated. The head usually puts the
// tokenizer into some state, and the unit shows whether tags read in that state become elements.
void TestHtmlNesting::boundHoldsGumbosDepth_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("unit");
    QTest::newRow("divs") << QByteArray() << QByteArray("<div>");
    QTest::newRow("stray end tag") << QByteArray() << QByteArray("<div></span>");
    QTest::newRow("stray formatting end") << QByteArray() << QByteArray("<span></b>");
    QTest::newRow("empty comment") << QByteArray("<!-->") << QByteArray("<div>");
    QTest::newRow("empty comment with dash") << QByteArray("<!--->") << QByteArray("<div>");
    QTest::newRow("comment ends at --!>") << QByteArray("<!-- --!>") << QByteArray("<div>");
    QTest::newRow("quote as attribute name") << QByteArray("<div \"x>") << QByteArray("<div>");
    // Here the single quote does follow "=", so it opens a value that nothing closes. The page
    // ends inside the tag and gumbo makes none of the divs, leaving a depth of 2.
    QTest::newRow("quote inside name") << QByteArray("<div a\"b='>") << QByteArray("<div>");
    QTest::newRow("quote in unquoted value") << QByteArray("<div a=b\"c>") << QByteArray("<div>");
    QTest::newRow("quote in tag name") << QByteArray("<div\"x>") << QByteArray("<div>");
    QTest::newRow("script in svg") << QByteArray("<svg><script>") << QByteArray("<g>");
    QTest::newRow("style in math") << QByteArray("<math><style>") << QByteArray("<mrow>");
    QTest::newRow("title in svg") << QByteArray("<svg><g><title>") << QByteArray("<div>");
    QTest::newRow("textarea in svg") << QByteArray("<svg><textarea>") << QByteArray("<g>");
    // In this row and the next two the inner element switches back to HTML rules, so the next svg
    // or math nests inside it. Each repeat adds two levels: 300 repeats reach 2 + 600 = 602.
    QTest::newRow("foreignObject") << QByteArray() << QByteArray("<svg><foreignObject>");
    QTest::newRow("math text point") << QByteArray() << QByteArray("<math><mi>");
    QTest::newRow("annotation-xml html") << QByteArray() << QByteArray("<math><annotation-xml encoding=text/html>");
    QTest::newRow("breakout") << QByteArray() << QByteArray("<svg><g><b>");
    QTest::newRow("cdata in svg") << QByteArray("<svg><![CDATA[") << QByteArray("<g>");
    // Outside svg and math this is a bogus comment that ends at the first ">", which belongs to
    // the first div. Of 300 divs 299 become elements, for a depth of 301.
    QTest::newRow("bogus cdata in html") << QByteArray("<![CDATA[") << QByteArray("<div>");
    // The inner script tag inside "<!--" makes the first end tag close only that inner one, so the
    // divs stay script text. In the next row there is no inner tag, the end tag closes the script,
    // and the divs are real.
    QTest::newRow("script double escaped") << QByteArray("<script><!--<script></script>") << QByteArray("<div>");
    QTest::newRow("script escaped end") << QByteArray("<script><!--</script>") << QByteArray("<div>");
    // The b is still on gumbo's list of active formatting when its div closes, so the text x
    // reopens it and the next div lands inside it. Depth grows although every div is closed.
    QTest::newRow("reopened formatting") << QByteArray() << QByteArray("<div><b></div>x");
    QTest::newRow("unique formatting") << QByteArray() << QByteArray("<p><font color=1>x");
    QTest::newRow("adoption") << QByteArray() << QByteArray("<a><div></a>");
    QTest::newRow("nested tables") << QByteArray() << QByteArray("<table><tr><td>");
    QTest::newRow("cells straight in table") << QByteArray() << QByteArray("<table><td><div>");
    QTest::newRow("foster parented") << QByteArray("<table>") << QByteArray("<div>");
    QTest::newRow("table closing divs") << QByteArray() << QByteArray("<div><table></div>");
    QTest::newRow("select with style") << QByteArray() << QByteArray("<select><style></select><div>");
    QTest::newRow("templates") << QByteArray() << QByteArray("<template><td>");
    QTest::newRow("lists") << QByteArray() << QByteArray("<ul><li>");
    QTest::newRow("definition lists") << QByteArray() << QByteArray("<dl><dd>");
    QTest::newRow("buttons") << QByteArray() << QByteArray("<button><div>");
    QTest::newRow("objects") << QByteArray() << QByteArray("<object><b>");
    QTest::newRow("framesets") << QByteArray() << QByteArray("<frameset>");
    QTest::newRow("headings") << QByteArray() << QByteArray("<h1><div>");
    QTest::newRow("captions") << QByteArray() << QByteArray("<table><caption><div>");
    QTest::newRow("noscript is markup") << QByteArray("<noscript><!--</noscript>") << QByteArray("<div>");
    QTest::newRow("end tag with quoted >") << QByteArray() << QByteArray("<div></span a='>'>");
    // Found by the fuzzer: a template's first tag decides how its contents
    // are read, so the cell tags later are ignored.
    QTest::newRow("template read as body") << QByteArray() << QByteArray("<template><t></a><b]a><b><td><p><td><e><tr>");
    // Also found by the fuzzer: gumbo closes the nearest element of any
    // unknown name, not the one of the end tag's name.
    QTest::newRow("unknown end tags") << QByteArray("<x-a><p>") << QByteArray("<x-b><x-c></x-a>");
    QTest::newRow("br end tag") << QByteArray("<div><b></div>") << QByteArray("</br><div><i></div>");
}

// Only a bound below gumbo's depth fails; how tight it is gets tested with the ordinary pages. One
// repeat shows an error in the head, 300 an error that grows with each unit. Plain divs 300 times
// give depth 302, counting html and body.
void TestHtmlNesting::boundHoldsGumbosDepth()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, unit);
    for (int times : {1, 7, 300}) {
        const QByteArray html = repeated(head, unit, times);
        // The limit of 1048576 is far above the few thousand tags of the longest page here, so
        // these rows are about the depth alone.
        const HtmlNestingResult bound = htmlNestingBound(html, 1 << 20);
        const int actual = gumboDepth(html);
        if (bound.depth < actual)
            QFAIL(qPrintable(
                QStringLiteral("%1 times: bound %2 below gumbo's depth %3").arg(times).arg(bound.depth).arg(actual)));
    }
}

// Pages whose tags are often left open but which gumbo keeps flat by closing elements implicitly.
// The first row opens six tags per repeat and closes none, 30000 in all, yet a new tr or td ends
// the earlier cell and the tree stays at depth 7.
void TestHtmlNesting::ordinaryPagesStayShallow_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::newRow("catalogue rows left open")
        << repeated("<table id=return_ypxx>", "<tr><td>1|2|name<p>x<li>y<td><b>z", 5000, "</table>");
    QTest::newRow("closed siblings") << repeated("<body>", "<div><b>a</b></div>", 5000);
    QTest::newRow("paragraphs with fonts") << repeated("", "<p><font color=red>x", 5000);
    QTest::newRow("list items") << repeated("<ul>", "<li>x<li><a href=y>z</a>", 5000, "</ul>");
    QTest::newRow("forms around rows") << repeated("<table>", "<form name=f><tr><td><input name=a></td></tr></form>",
                                                   3000, "</table>");
    QTest::newRow("scripts and comments")
        << repeated("", "<script>if (a<b) x='<div>';</script><!-- <div> --><style>p{}</style>", 3000);
    QTest::newRow("options") << repeated("<select>", "<option>a", 5000, "</select>");
}

void TestHtmlNesting::ordinaryPagesStayShallow()
{
    QFETCH(QByteArray, html);
    const HtmlNestingResult bound = htmlNestingBound(html, HtmlDocument::kMaxDepth);
    QVERIFY2(!bound.tooDeep && !bound.tooCostly, qPrintable(QString::number(bound.depth)));
    // Far stricter than the limit: a bound that grew slowly with the number of rows would fail
    // here long before real pages were refused.
    QVERIFY(bound.depth < 20);
    QVERIFY(bound.depth >= gumboDepth(html));
}

void TestHtmlNesting::hostilePagesRefusedOnWorker_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("levels");
    for (int levels : {30000, 1000000})
        for (int kind = 0; kind < 4; ++kind)
            QTest::addRow("pattern %d, %d levels", kind, levels) << kind << levels;
}

void TestHtmlNesting::hostilePagesRefusedOnWorker()
{
    QFETCH(int, kind);
    QFETCH(int, levels);
    // The table at the end is a marker: it could be found only if the page had been parsed in
    // spite of its depth.
    const QString html = QString::fromLatin1(hostilePage(kind, levels) + "<table id=get_id><tr><td>x</table>");
    // Workers parse pages, so the page is parsed on a thread with the
    // ordinary stack size.
    bool empty = false;
    bool found = true;
    std::thread worker([&] {
        HtmlDocument doc(html, QUrl(QStringLiteral("http://shop.test/")));
        empty = doc.isEmpty();
        found = doc.hasTable(u"get_id");
    });
    // The checks come after the join because QVERIFY returns from the function it stands in, which
    // inside the lambda would end only the lambda. The flags start with the opposite of the
    // expected values, so they pass only if the worker has set them.
    worker.join();
    QVERIFY(empty);
    QVERIFY(!found);
}

// The counterpart of the refused pages: a guard that was too strict would fail here. Html, body,
// svg and script add 4 to the g levels, so gumbo's depth is kMaxDepth - 12, which leaves the bound
// 12 levels to overestimate.
void TestHtmlNesting::justUnderTheLimitParses()
{
    // Deep but allowed: parsed, read and freed on a worker thread.
    const int levels = HtmlDocument::kMaxDepth - 16;
    const QString html =
        QString::fromLatin1(repeated("<svg><script>", "<g>", levels, "</svg><table id=get_id><tr><td>x</table>"));
    bool found = false;
    std::thread worker([&] {
        // The document is local to the lambda, so its destructor also runs on the worker and the
        // deep tree is freed on that thread's stack.
        HtmlDocument doc(html, QUrl(QStringLiteral("http://shop.test/")));
        found = doc.hasTable(u"get_id");
    });
    worker.join();
    QVERIFY(found);
}

void TestHtmlNesting::attributesCountedAsGumboKeepsThem_data()
{
    // gumbo drops a repeated name; when no value follows it, the next name
    // continues the dropped one's characters.
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("distinct names") << QByteArray("<i a b c>") << QStringList{"a", "b", "c"};
    QTest::newRow("repeat with a value") << QByteArray("<i a=1 a=2 b=3>") << QStringList{"a", "b"};
    QTest::newRow("repeat carried into the next name") << QByteArray("<i a a b>") << QStringList{"a", "ab"};
    // The first a is kept and the second dropped; the third continues it as "aa", which is kept.
    // Then a and "aa" are dropped in turn and the sixth gives "aaa". The nth name uses up n
    // repeats, so 100000 of them leave just 446 names.
    QTest::newRow("carried names repeated again") << QByteArray("<i a a a a a a>") << QStringList{"a", "aa", "aaa"};
    QTest::newRow("carry across a slash") << QByteArray("<i a/a/a/a>") << QStringList{"a", "aa"};
    QTest::newRow("carry after a quoted value") << QByteArray("<i a=\"1\" a b>") << QStringList{"a", "ab"};
    QTest::newRow("carried name takes a value") << QByteArray("<i a a a=1 b>") << QStringList{"a", "aa", "b"};
    // The value belongs to the dropped a and clears its characters, so b starts afresh instead of
    // becoming "ab".
    QTest::newRow("repeat then = ends the carry") << QByteArray("<i a a =1 b>") << QStringList{"a", "b"};
    QTest::newRow("carry case-folded") << QByteArray("<i a A B>") << QStringList{"a", "ab"};
    QTest::newRow("repeat at the tag's end") << QByteArray("<i a b a>") << QStringList{"a", "b"};
}

void TestHtmlNesting::attributesCountedAsGumboKeepsThem()
{
    QFETCH(QByteArray, tag);
    QFETCH(QStringList, kept);
    QCOMPARE(gumboAttributeNames(tag), kept);
    // The guard counts a node per attribute kept.
    const std::int64_t bare = htmlNestingBound("<i>", HtmlDocument::kMaxDepth).nodes;
    // Subtracting the count for a bare i tag removes the nodes that have nothing to do with
    // attributes. For "<i a b c>" the difference must be exactly 3; this is an equality, not a
    // bound.
    QCOMPARE(htmlNestingBound(tag, HtmlDocument::kMaxDepth).nodes - bare, kept.size());
}

void TestHtmlNesting::costlyAttributeWorkRefused_data()
{
    // Shallow pages on which gumbo's work grows with the square of the
    // attributes, or with elements it has to make up: refused as too costly,
    // so they never reach gumbo.
    QTest::addColumn<QByteArray>("html");
    // Each new name is compared with all those already on the tag: 30000 distinct names take about
    // 450 million comparisons, from a page without any depth.
    QTest::newRow("30 000 attributes on one tag") << numbered("<div", " a%1=1", 30000, "></div>");
    // A repeated body tag makes no element; its new attributes are added to the one body. They
    // pile up as if written on a single tag, so the cost has to be summed across tags.
    QTest::newRow("20 000 repeated body tags") << numbered("<body>", "<body a%1=1>", 20000);
    QTest::newRow("20 000 repeated html tags") << numbered("", "<html a%1=1>", 20000);
    // "/" ends a name and, not followed by ">", starts the next attribute.
    QTest::newRow("30 000 attributes parted by slashes") << numbered("<div", "/a%1", 30000, "></div>");
    // There is no ">" at all, so this is one open tag whose attributes are named "p0<pr&<",
    // "p1<pr&<" and so on. A "<" inside a name does not start a new tag.
    QTest::newRow("one tag of names holding '<' parted by slashes") << numbered("", "<pr&</p%1", 30000);
    // A repeated name without a value is dropped, but the next name
    // continues it ("a a a a" keeps "a" and "aa"): ever longer new names.
    QTest::newRow("one name repeated without a value") << repeated("<div", " a", 100000, "></div>");
    // The length 5 is needed because a QByteArray made from a plain C string would stop at the
    // first NUL and hold only " T".
    QTest::newRow("repeated name holding NULs") << repeated("<fiv2", QByteArray(" T\0\0\0", 5), 40000);
    // No tag is extreme by itself, with 79800 comparisons each, but 300 of them make about 24
    // million. The limit must hold for the page, not per tag.
    QTest::newRow("tags of 400 attributes each") << repeated("", numbered("<i", " a%1=1", 400, "></i>"), 300);
    // The b elements are never closed, and their classes differ, so gumbo keeps all 60 to reopen
    // at every x. The 30000 short paragraphs thus ask for 1.8 million elements.
    QTest::newRow("sixty formatting elements reopened in every paragraph")
        << repeated(numbered("<p>", "<b class=c%1>", 60), "</p><p>x", 30000);
}

void TestHtmlNesting::costlyAttributeWorkRefused()
{
    QFETCH(QByteArray, html);
    const HtmlNestingResult bound = htmlNestingBound(html, HtmlDocument::kMaxDepth);
    // Shows that the refusal comes from the cost alone, so the rows cannot pass through the depth
    // limit by accident.
    QVERIFY(!bound.tooDeep);
    QVERIFY(bound.tooCostly);
    HtmlDocument doc(QString::fromLatin1(html + "<table id=get_id><tr><td>x</table>"),
                     QUrl(QStringLiteral("http://shop.test/")));
    QVERIFY(doc.isEmpty());
    // A page refused for its cost gives an empty document but does not count as stopped, so
    // callers can tell the two apart.
    QVERIFY(!doc.wasStopped());
}

// Near relatives of the costly pages that must get through. The first differs from a refused one
// only by "=1": with a value each repeat is dropped whole, nothing carries over, and one attribute
// is left.
void TestHtmlNesting::attributesOfOrdinaryPagesAccepted_data()
{
    QTest::addColumn<QByteArray>("html");
    // gumbo keeps the first of a repeated name, so this costs it little.
    QTest::newRow("100 000 repeats of one attribute") << repeated("<div", " a=1", 100000, "></div>");
    QTest::newRow("a few names repeated without values") << repeated("<input", " checked disabled", 200, ">");
    QTest::newRow("rows with a few attributes each")
        << numbered("<table id=return_ypxx class=list>",
                    "<tr class=r id=r%1><td align=right width='10%'>%1</td><td><a href='/f.php?id=%1' "
                    "target=_blank title=x>%1|动作|name</a></td></tr>\n",
                    5000, "</table>");
    QTest::newRow("one body tag with a few hundred attributes") << numbered("<body", " on%1=x", 300, ">");
    // Both formatting elements are closed within their paragraph, so none is left to reopen in the
    // next one and the work grows only in step with the page.
    QTest::newRow("formatting with attributes, closed")
        << numbered("", "<p><font color=red face=x size=2>%1</font><b class=c>x</b></p>", 5000);
}

void TestHtmlNesting::attributesOfOrdinaryPagesAccepted()
{
    QFETCH(QByteArray, html);
    const HtmlNestingResult bound = htmlNestingBound(html, HtmlDocument::kMaxDepth);
    // The message gives work, nodes and page size together, which shows how far a refused page was
    // out of proportion.
    QVERIFY2(
        !bound.tooCostly,
        qPrintable(QStringLiteral("work %1 nodes %2 for %3 bytes").arg(bound.work).arg(bound.nodes).arg(html.size())));
    QVERIFY(!bound.tooDeep);
}

CORVALA_TEST_CLASS(TestHtmlNesting)

#include "test_html_nesting.moc"
