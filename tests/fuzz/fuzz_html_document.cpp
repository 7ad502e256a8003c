// Any page, in any charset a server may name: decoding, parsing, reading the
// marker tables, finding and filling a form and working out its submission
// never fail, and a submission goes only to an http or https address that
// libcurl reads as QUrl does, host included (the transfer requests what
// libcurl reads, not what QUrl reads).
#include "core/exchange/html_document.h"
#include "core/exchange/http_client.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    static const char *const types[] = {
        "text/html",
        "text/html; charset=gb18030",
        "text/html; charset=GBK",
        "text/html; charset=gb2312",
        "text/html; charset=utf-8",
        "text/html; charset=UTF-16",
        "text/html; charset=utf-16le",
        "text/html; charset=big5",
        "text/html; charset=iso-8859-1",
        "text/html; charset=windows-1252",
        "text/html; charset=\"shift_jis\"",
        "text/html; charset=x-unknown",
        "text/html;charset=",
        "",
    };
    const char *type = types[data[0] % (sizeof types / sizeof types[0])];
    const QByteArrayView body(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    auto doc = corvala::HtmlDocument::fromBytes(body, type, QUrl(QStringLiteral("http://shop.test/tool/page.htm")));

    for (const char16_t *id : {u"get_id", u"return_ypxx", u"return_star", u"return_mem_info"}) {
        QList<QStringList> cells;
        QStringList rows;
        doc->hasTable(id);
        doc->readTableCells(id, false, cells);
        doc->readTableRows(id, true, rows);
    }
    doc->fillInput(u"post_ypid", QStringLiteral("1,2,3"));
    doc->fillInput(u"vip_card", QStringLiteral("会员卡\r\n"));
    for (const char16_t *name : {u"get_ypxx_form", u"tool_submit_form", u"f"}) {
        const auto form = doc->findForm(name);
        if (!form)
            continue;
        const auto sub = doc->submission(*form);
        if (!sub)
            continue;
        const QUrl url(sub->url);
        const QString scheme = url.scheme().toLower();
        const std::optional<corvala::RequestTarget> target = corvala::requestTarget(sub->url);
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty() || !target ||
            target->host != url.host(QUrl::FullyEncoded).toLower()) {
            std::fprintf(stderr, "form submitted to %s\n", qPrintable(sub->url));
            std::abort();
        }
    }
    return 0;
}
