#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvala::shopd {

std::string escapeHtml(const std::string &utf8);
void appendEscaped(std::string &out, std::string_view utf8);

// An HTML page the way the shop writes them: a head naming the charset, the
// shop's banner and menu as layout tables, the content, a footer table.
// Built as UTF-8; the server converts it to the page charset on the way out.
class HtmlPage {
public:
    HtmlPage(std::string title, std::string charsetLabel);

    HtmlPage &raw(const std::string &html);
    HtmlPage &heading(const std::string &text);
    HtmlPage &paragraph(const std::string &text);

    // A table a client reads: id is the marker. Header cells (may be empty)
    // go into a header row; every row is a list of cell texts, escaped here.
    HtmlPage &markerTable(const std::string &id, const std::vector<std::string> &header,
                          const std::vector<std::vector<std::string>> &rows);
    // The same table written row by row, for answers too large to gather
    // as cell lists first: open, one row per text, close.
    HtmlPage &openMarkerTable(const std::string &id, const std::vector<std::string> &header);
    HtmlPage &oneCellRow(std::string_view text);
    HtmlPage &closeTable();
    void reserve(size_t bytes);
    // A page for one of the program's small side boxes: no banner, menu or
    // footer, no margins, nothing that would need a scroll bar.
    HtmlPage &compact();
    // A table only people read.
    HtmlPage &infoTable(const std::vector<std::vector<std::string>> &rows);

    std::string html() const;

private:
    void appendCell(std::string_view text);

    std::string title_;
    std::string charset_;
    std::string body_;
    bool compact_ = false;
};

} // namespace corvala::shopd
