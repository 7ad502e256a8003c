/*
 * Builds a page in two stages: the content methods append finished HTML to one body string, and
 * html() later wraps that string in the head, styles, banner and footer. Text is escaped at the
 * moment it is appended, so the body is never escaped again and its pieces appear in call order.
 * The methods return the page itself to allow chaining. A table written row by row needs its open
 * call before the rows and its close call after them, since nothing tracks whether a table is
 * open.
 */
#include "shopd/html_page.h"

#include "shopd/demo_pictures.h"

namespace corvala::shopd {

// Appends to out without clearing it, so callers can write straight into a larger text. Looking at
// single bytes is enough for UTF-8, because the bytes of multi-byte characters are all 0x80 or
// above and cannot equal one of these four characters.
void appendEscaped(std::string &out, std::string_view utf8)
{
    // Copy the runs between special characters in one piece: a catalogue
    // answer passes megabytes through here.
    size_t from = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char *entity;
        switch (utf8[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            // Continues the for loop, not the switch: an ordinary byte only lengthens the current
            // run.
            continue;
        }
        // For a<b this appends a, then the entity, and moves from to 2; the append after the loop
        // adds the b.
        out.append(utf8, from, i - from);
        out += entity;
        from = i + 1;
    }
    out.append(utf8, from, utf8.size() - from);
}

std::string escapeHtml(const std::string &utf8)
{
    std::string out;
    // The 16 spare bytes leave room for a few entities before the string has to grow.
    out.reserve(utf8.size() + 16);
    appendEscaped(out, utf8);
    return out;
}

HtmlPage::HtmlPage(std::string title, std::string charsetLabel)
    : title_(std::move(title)), charset_(std::move(charsetLabel))
{}

// The one content method that does not escape: html must already be valid markup, with any text in
// it passed through escapeHtml by the caller.
HtmlPage &HtmlPage::raw(const std::string &html)
{
    body_ += html;
    return *this;
}

HtmlPage &HtmlPage::heading(const std::string &text)
{
    body_ += "<h2 class=\"title\">" + escapeHtml(text) + "</h2>\n";
    return *this;
}

HtmlPage &HtmlPage::paragraph(const std::string &text)
{
    body_ += "<p>" + escapeHtml(text) + "</p>\n";
    return *this;
}

// Rows may differ in length; each gets exactly the cells it lists. An empty rows list still yields
// the table with its id, so a reader can tell an empty answer from a missing table.
HtmlPage &HtmlPage::markerTable(const std::string &id, const std::vector<std::string> &header,
                                const std::vector<std::vector<std::string>> &rows)
{
    openMarkerTable(id, header);
    for (const auto &row : rows) {
        body_ += "<tr>";
        for (const std::string &cell : row)
            appendCell(cell);
        body_ += "</tr>\n";
    }
    return closeTable();
}

HtmlPage &HtmlPage::openMarkerTable(const std::string &id, const std::vector<std::string> &header)
{
    // The id goes into the attribute unescaped, so it must not contain quotes or markup.
    body_ += "<table id=\"" + id + "\" class=\"data\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n";
    if (!header.empty()) {
        body_ += "<tr class=\"head\">";
        for (const std::string &h : header) {
            body_ += "<th>";
            appendEscaped(body_, h);
            body_ += "</th>";
        }
        body_ += "</tr>\n";
    }
    return *this;
}

HtmlPage &HtmlPage::oneCellRow(std::string_view text)
{
    body_ += "<tr>";
    appendCell(text);
    body_ += "</tr>\n";
    return *this;
}

HtmlPage &HtmlPage::closeTable()
{
    body_ += "</table>\n";
    return *this;
}

void HtmlPage::appendCell(std::string_view text)
{
    body_ += "<td>";
    appendEscaped(body_, text);
    body_ += "</td>";
}

// Sets the capacity for the whole body, not for an addition to it, and leaves out the frame that
// html() adds. It changes no content.
void HtmlPage::reserve(size_t bytes)
{
    body_.reserve(bytes);
}

HtmlPage &HtmlPage::infoTable(const std::vector<std::vector<std::string>> &rows)
{
    body_ += "<table class=\"info\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">\n";
    for (const auto &row : rows) {
        body_ += "<tr>";
        for (const std::string &cell : row)
            appendCell(cell);
        body_ += "</tr>\n";
    }
    body_ += "</table>\n";
    return *this;
}

// Only sets a flag that html() reads, so it may be called before or after the content is added.
HtmlPage &HtmlPage::compact()
{
    compact_ = true;
    return *this;
}

// Leaves the object unchanged, so it can be called again, also after more content was appended.
std::string HtmlPage::html() const
{
    std::string page;
    page.reserve(body_.size() + 2048);
    page += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n";
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset_ + "\">\n";
    page += "<title>" + escapeHtml(title_) + " - Corvala高清影视</title>\n";
    page +=
        "<style type=\"text/css\">body{font:13px/1.6 \"Microsoft YaHei\",SimSun,sans-serif;margin:0;"
        "background:#f4f4f4}#banner{background:#1d3557;color:#fff}#banner td{padding:6px 12px}"
        "#banner a{color:#fff;text-decoration:none}.main{background:#fff;margin:8px auto;width:96%;"
        "padding:8px}table.data th{background:#e9eef5}.title{color:#1d3557}#footer td{color:#777;"
        "text-align:center;padding:8px}"
        "table{font-size:inherit}h3{color:#1d3557;border-bottom:1px solid #dde3ea;padding-bottom:2px;margin:14px 0 6px}"
        "td.poster{width:196px}td.poster img{border-radius:4px;box-shadow:0 2px 8px rgba(0,0,0,.35)}"
        ".en{color:#666;font-size:13px;margin:-6px 0 8px}table.facts th{text-align:left;color:#555;"
        "font-weight:normal;padding-right:12px;white-space:nowrap}table.facts td{color:#222}"
        ".shelf a.cover{display:inline-block;width:128px;margin:0 8px 10px 0;text-align:center;"
        "color:#1d3557;text-decoration:none;vertical-align:top}.shelf img{border-radius:3px;"
        "box-shadow:0 1px 5px rgba(0,0,0,.3)}.qr{text-align:center;padding:12px}.qr svg{border:1px solid"
        " #ddd;padding:6px;background:#fff}.qrname{font-size:15px;font-weight:bold;margin-top:6px}"
        ".hint{color:#888}table.steps td{border-bottom:1px dashed #e3e8ee}</style>\n";
    if (compact_) {
        // This second style block has to follow the first: where selectors are equally specific
        // the later rule wins, so the white body background replaces the grey one.
        page += "<style type=\"text/css\">body{background:#fff;overflow:hidden;font-size:12px;line-height:1.45}"
                "h2.title{font-size:13px;margin:2px 0 3px}.box{padding:2px 4px}.box p{margin:0}"
                ".qr{padding:2px}.qr svg{border:0;padding:0}.hint{font-size:11px}</style>\n";
        page += "</head>\n<body>\n<div class=\"box\">\n";
        page += body_;
        page += "</div>\n</body>\n</html>\n";
        return page;
    }
    page += "</head>\n<body>\n";
    page += "<table id=\"banner\" width=\"100%\" cellspacing=\"0\"><tr><td>";
    page += shopLogoSvg(28);
    page += " <b style=\"font-size:15px\">Corvala高清影视</b> 硬盘电影专卖</td><td align=\"right\"><a "
            "href=\"/\">首页</a> | <a href=\"/viphelp.htm\">会员特权</a> | "
            "<a href=\"/qubrahelp.htm\">帮助</a> | <a href=\"/tool/lxr.htm\">联系我们</a></td></tr></table>\n";
    page += "<div class=\"main\">\n";
    page += body_;
    page += "</div>\n";
    page += "<table id=\"footer\" width=\"100%\"><tr><td>Copyright &copy; 2026 Corvala高清影视 "
            "版权所有</td></tr></table>\n";
    page += "</body>\n</html>\n";
    return page;
}

} // namespace corvala::shopd
