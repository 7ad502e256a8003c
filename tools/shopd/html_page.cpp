#include "shopd/html_page.h"

namespace corvala::shopd {

std::string escapeHtml(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size() + 16);
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

HtmlPage::HtmlPage(std::string title, std::string charsetLabel)
    : title_(std::move(title)), charset_(std::move(charsetLabel))
{
}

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

HtmlPage &HtmlPage::markerTable(const std::string &id, const std::vector<std::string> &header,
                                const std::vector<std::vector<std::string>> &rows)
{
    body_ += "<table id=\"" + id + "\" class=\"data\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n";
    if (!header.empty()) {
        body_ += "<tr class=\"head\">";
        for (const std::string &h : header)
            body_ += "<th>" + escapeHtml(h) + "</th>";
        body_ += "</tr>\n";
    }
    for (const auto &row : rows) {
        body_ += "<tr>";
        for (const std::string &cell : row)
            body_ += "<td>" + escapeHtml(cell) + "</td>";
        body_ += "</tr>\n";
    }
    body_ += "</table>\n";
    return *this;
}

HtmlPage &HtmlPage::infoTable(const std::vector<std::vector<std::string>> &rows)
{
    body_ += "<table class=\"info\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">\n";
    for (const auto &row : rows) {
        body_ += "<tr>";
        for (const std::string &cell : row)
            body_ += "<td>" + escapeHtml(cell) + "</td>";
        body_ += "</tr>\n";
    }
    body_ += "</table>\n";
    return *this;
}

std::string HtmlPage::html() const
{
    std::string page;
    page += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n";
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset_ + "\">\n";
    page += "<title>" + escapeHtml(title_) + " - Corvala高清影视</title>\n";
    page += "<style type=\"text/css\">body{font:12px/1.6 \"Microsoft YaHei\",SimSun,sans-serif;margin:0;"
            "background:#f4f4f4}#banner{background:#1d3557;color:#fff}#banner td{padding:6px 12px}"
            "#banner a{color:#fff;text-decoration:none}.main{background:#fff;margin:8px auto;width:96%;"
            "padding:8px}table.data th{background:#e9eef5}.title{color:#1d3557}#footer td{color:#777;"
            "text-align:center;padding:8px}</style>\n";
    page += "</head>\n<body>\n";
    page += "<table id=\"banner\" width=\"100%\" cellspacing=\"0\"><tr><td><b>Corvala高清影视</b> 硬盘电影专卖"
            "</td><td align=\"right\"><a href=\"/\">首页</a> | <a href=\"/viphelp.htm\">会员特权</a> | "
            "<a href=\"/qubrahelp.htm\">帮助</a> | <a href=\"/tool/lxr.htm\">联系我们</a></td></tr></table>\n";
    page += "<div class=\"main\">\n" + body_ + "</div>\n";
    page += "<table id=\"footer\" width=\"100%\"><tr><td>Copyright &copy; 2026 Corvala高清影视 "
            "版权所有</td></tr></table>\n";
    page += "</body>\n</html>\n";
    return page;
}

} // namespace corvala::shopd
