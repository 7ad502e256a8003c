// Parse cost must grow in proportion to the page. The input is a head and
// a unit ("<body a#=1>", "<input form=x#>", ...; every "#" becomes the
// repetition's number, so repeated units can differ): the page is the head
// and then the unit repeated to about 64 KiB, and again to four times that.
// Parsing the larger page, finding the marker table and working out a form's
// submission must not take more than eight times as long (square growth
// would take sixteen). Times are the thread's CPU time, the best of two
// runs (of five when the first two look like a finding), and only pages
// whose larger parse takes over 40 ms are judged, so a busy machine does not
// make findings of its own.
//
// Input: head bytes, a 0xFF byte, unit bytes (the whole input is the unit
// when there is no 0xFF).
#include "core/exchange/html_document.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QByteArray page(QByteArrayView head, QByteArrayView unit, qsizetype size)
{
    QByteArray out(head.data(), head.size());
    out.reserve(size + 256);
    for (int i = 0; out.size() < size; ++i)
        out += QByteArray(unit.data(), unit.size()).replace('#', QByteArray::number(i));
    return out + "<table id=get_id><tr><td>x</td></tr></table>";
}

double parseSeconds(const QByteArray &bytes, int runs)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const double start = threadSeconds();
        auto doc = corvala::HtmlDocument::fromBytes(bytes, "text/html; charset=utf-8",
                                                    QUrl(QStringLiteral("http://shop.test/tool/page.htm")));
        doc->hasTable(u"get_id");
        doc->fillInput(u"a1", QStringLiteral("x"));
        if (const auto form = doc->findForm(u"f"))
            doc->submission(*form);
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 512)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\xFF');
    const QByteArrayView head = split >= 0 ? input.first(split) : QByteArrayView();
    const QByteArrayView unit = split >= 0 ? input.sliced(split + 1) : input;
    if (unit.isEmpty())
        return 0;

    constexpr qsizetype kSmall = 64 * 1024;
    const QByteArray smallPage = page(head, unit, kSmall);
    const QByteArray largePage = page(head, unit, 4 * kSmall);
    double small = parseSeconds(smallPage, 2);
    double large = parseSeconds(largePage, 2);
    const auto suspicious = [&] { return large > 0.040 && large > 8 * small; };
    // A page whose parse really grows faster than it does so on every run;
    // one slow run (a fault-in of fresh memory, a neighbour on the core) is
    // measured again before it counts as a finding.
    if (suspicious()) {
        small = std::min(small, parseSeconds(smallPage, 3));
        large = std::min(large, parseSeconds(largePage, 3));
    }
    if (suspicious()) {
        std::fprintf(stderr, "parse time grows faster than the page: %.3f s for 64 KiB, %.3f s for 256 KiB\n", small,
                     large);
        std::abort();
    }
    return 0;
}
