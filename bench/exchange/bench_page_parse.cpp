// Parse time per megabyte of page for shapes a hostile server could send,
// each side by side with a plain shop page of the same size: decoding, the
// nesting and work check, the HTML tree, the marker table looked up, and for
// pages with forms, a form found, filled and its submission worked out.
//
// Every iteration parses the shape's page and then the plain page, so a
// change of load on the shared machine weighs on both alike. Times are the
// worker thread's CPU time per megabyte (wall time is in the _wall
// counters); `work` and `nodes` are the check's counts of parser steps and
// of nodes per byte, `refused`
// 1 when the page was refused as too deep or too costly (its document is
// then empty and costs only the check). Run by hand:
//   build-release/bench/exchange/bench_page_parse --benchmark_min_time=1
#include "core/exchange/html_document.h"
#include "core/exchange/html_nesting_bound.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <string>

using namespace corvala;

namespace {

constexpr qsizetype kPageBytes = 1 << 20;
const QUrl kAddress(QStringLiteral("http://shop.test/tool/page.htm"));

QByteArray number(int i)
{
    return QByteArray::number(i);
}

// head, then unit(i) for i = 0, 1, ... until the page holds size bytes,
// then tail.
QByteArray fill(const QByteArray &head, const std::function<QByteArray(int)> &unit, const QByteArray &tail = {},
                qsizetype size = kPageBytes)
{
    QByteArray page = head;
    page.reserve(size + tail.size() + 256);
    for (int i = 0; page.size() + tail.size() < size; ++i)
        page += unit(i);
    return page + tail;
}

const QByteArray kMarker = "<table id=get_id><tr><td>版本</td><td>1108</td></tr></table>";
const QByteArray kHead = "<html><head><meta http-equiv=Content-Type content='text/html; charset=utf-8'>"
                         "<title>影片</title></head><body>";

// A shop page: a film table of rows with links and a few attributes, and a
// form of a dozen fields, the way the shop's pages are written.
QByteArray plainPage(qsizetype size = kPageBytes)
{
    const QByteArray form = "<form name=tool_submit_form method=post action=/tool/submit.php>"
                            "<input type=hidden name=post_ypid><input name=mem_name size=20>"
                            "<input name=mem_tel><input name=mem_addr><input type=password name=mem_pwd>"
                            "<select name=hd_type><option value=1>1T<option value=2 selected>2T</select>"
                            "<textarea name=remark></textarea><input type=submit value=提交></form>";
    return fill(
        kHead + form + kMarker + "<table id=return_ypxx class=list border=0>",
        [](int i) {
            return "<tr class=r" + number(i % 2) + "><td><a href='/film.php?id=" + number(i) + "' target=_blank>" +
                   number(i) +
                   "|动作|The Long Road|漫长的路|7.5|50|2010-07-16|12.50|1080P MKV DTS|中英|2024-01-02"
                   "||3,4|0|2</a></td><td align=right>" +
                   number(i % 97) + "</td></tr>\n";
        },
        "</table></body></html>", size);
}

QByteArray manyAttributesOnOneTag()
{
    return fill(
        kHead + kMarker + "<div", [](int i) { return " a" + number(i) + "=1"; }, "></div>");
}

QByteArray repeatedBodyTags()
{
    return fill(kHead + kMarker, [](int i) { return "<body a" + number(i) + "=1>"; });
}

QByteArray repeatedHtmlTags()
{
    return fill(kHead + kMarker, [](int i) { return "<html a" + number(i) + "=1>"; });
}

// Nothing but elements: the most nodes per byte a page can hold without
// attributes or clones.
QByteArray tagsOnly()
{
    return fill(kHead + kMarker, [](int) { return QByteArray("<br>"); });
}

// Short attributes without values: the most attributes per byte.
QByteArray valuelessAttributes()
{
    return fill(kHead + kMarker, [](int) { return QByteArray("<i a b c d e f g h>"); });
}

QByteArray duplicateAttributes()
{
    return fill(
        kHead + kMarker + "<div", [](int) { return QByteArray(" a=1"); }, "></div>");
}

// Tags as wide as the work budget lets through: the costliest page that is
// still parsed.
QByteArray wideTags(int attributes)
{
    QByteArray tag = "<i";
    for (int a = 0; a < attributes; ++a)
        tag += " a" + number(a) + "=1";
    tag += "></i>";
    return fill(kHead + kMarker, [tag](int) { return tag; });
}

QByteArray formsBeforeInputs()
{
    // Half the page forms, the other half inputs, every form before every
    // input (the inputs belong to the last form by the parser's form
    // pointer).
    return fill(fill(
                    kHead + kMarker, [](int i) { return "<form name=f" + number(i) + "></form>"; }, {}, kPageBytes / 2),
                [](int i) { return "<input name=i" + number(i) + " value=v>"; });
}

QByteArray formAttributeNamingNothing()
{
    return fill(kHead + kMarker + "<form name=f id=f method=post action=/s><input name=in value=1></form>",
                [](int i) { return "<input name=o" + number(i) + " form=missing" + number(i) + ">"; });
}

QByteArray deepNestingWithInputs()
{
    QByteArray head = kHead + kMarker + "<form name=f method=post action=/s>";
    for (int i = 0; i < 2000; ++i)
        head += "<div>";
    return fill(head, [](int i) { return "<input name=i" + number(i) + " value=v>"; });
}

QByteArray longFormattingList()
{
    // Sixty formatting elements left open, reopened in every paragraph.
    QByteArray head = kHead + kMarker + "<p>";
    for (int i = 0; i < 60; ++i)
        head += "<b class=c" + number(i) + ">";
    return fill(head, [](int) { return QByteArray("</p><p>x"); });
}

QByteArray equalFormattingElements()
{
    // Formatting elements of one name and attribute count, compared with
    // each other attribute by attribute.
    QByteArray attributes;
    for (int a = 0; a < 30; ++a)
        attributes += " a" + number(a) + "=1";
    return fill(kHead + kMarker, [attributes](int i) { return "<b" + attributes + " z=" + number(i) + ">x</b>"; });
}

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// What the exchange does with an answer: parse, find the marker, and where
// the page has a form, fill it and work out its submission.
bool parseLikeTheExchange(const QByteArray &page)
{
    auto doc = HtmlDocument::fromBytes(page, "text/html; charset=utf-8", kAddress);
    benchmark::DoNotOptimize(doc->hasTable(u"get_id"));
    for (const char16_t *name : {u"f", u"tool_submit_form"}) {
        if (const auto form = doc->findForm(name)) {
            doc->fillInput(u"mem_name", QStringLiteral("张三"));
            benchmark::DoNotOptimize(doc->submission(*form));
        }
    }
    return doc->isEmpty();
}

void runShape(benchmark::State &state, const QByteArray &page)
{
    static const QByteArray plain = plainPage();
    double shapeCpu = 0, plainCpu = 0, shapeWall = 0, plainWall = 0;
    bool refused = false;
    QElapsedTimer clock;
    for (auto _ : state) {
        double cpu = threadSeconds();
        clock.start();
        refused = parseLikeTheExchange(page);
        shapeWall += double(clock.nsecsElapsed()) / 1e9;
        shapeCpu += threadSeconds() - cpu;
        cpu = threadSeconds();
        clock.start();
        if (parseLikeTheExchange(plain))
            state.SkipWithError("the plain page was refused");
        plainWall += double(clock.nsecsElapsed()) / 1e9;
        plainCpu += threadSeconds() - cpu;
    }
    const double n = double(state.iterations());
    const double shapeMb = double(page.size()) / double(1 << 20);
    const double plainMb = double(plain.size()) / double(1 << 20);
    state.counters["s_per_MB"] = shapeCpu / n / shapeMb;
    state.counters["plain_s_per_MB"] = plainCpu / n / plainMb;
    state.counters["ratio"] = plainCpu > 0 ? (shapeCpu / shapeMb) / (plainCpu / plainMb) : 0.0;
    state.counters["s_per_MB_wall"] = shapeWall / n / shapeMb;
    state.counters["plain_s_per_MB_wall"] = plainWall / n / plainMb;
    const HtmlNestingResult check = htmlNestingBound(page, HtmlDocument::kMaxDepth);
    state.counters["work"] = double(check.work) / double(page.size());
    state.counters["nodes"] = double(check.nodes) / double(page.size());
    state.counters["refused"] = refused ? 1 : 0;
}

#define CORVALA_SHAPE(name, page)                                                                                      \
    void BM_##name(benchmark::State &state)                                                                            \
    {                                                                                                                  \
        static const QByteArray bytes = page;                                                                          \
        runShape(state, bytes);                                                                                        \
    }                                                                                                                  \
    BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()

CORVALA_SHAPE(PlainPage, plainPage());
CORVALA_SHAPE(ManyAttributesOnOneTag, manyAttributesOnOneTag());
CORVALA_SHAPE(DuplicateAttributes, duplicateAttributes());
CORVALA_SHAPE(TagsOnly, tagsOnly());
CORVALA_SHAPE(ValuelessAttributes, valuelessAttributes());
CORVALA_SHAPE(RepeatedBodyTags, repeatedBodyTags());
CORVALA_SHAPE(RepeatedHtmlTags, repeatedHtmlTags());
CORVALA_SHAPE(WideTags50, wideTags(50));
CORVALA_SHAPE(WideTags400, wideTags(400));
CORVALA_SHAPE(FormsBeforeInputs, formsBeforeInputs());
CORVALA_SHAPE(FormAttributeNamingNothing, formAttributeNamingNothing());
CORVALA_SHAPE(DeepNestingWithInputs, deepNestingWithInputs());
CORVALA_SHAPE(LongFormattingList, longFormattingList());
CORVALA_SHAPE(EqualFormattingElements, equalFormattingElements());

} // namespace

BENCHMARK_MAIN();
