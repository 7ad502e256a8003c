#pragma once
// How deep the tree gumbo would build from a page can nest, worked out
// before gumbo sees the page.
//
// gumbo spends time proportional to the depth of its open elements on many
// tokens, so a page that nests thousands of levels deep takes seconds to
// minutes to parse. This check reads the page the way the HTML tokenizer does
// (tags, attributes and their quoting, comments including "<!-->" and
// "<!--->", doctypes, CDATA in foreign content, and the raw-text, RCDATA and
// script contents of script, style, textarea, title and their kin, which are
// raw only outside SVG and MathML) and follows the tree builder's stack of
// open elements closely enough to give an upper bound: elements the parser
// closes implicitly are closed here only where the parser certainly closes
// them, end tags the parser ignores change nothing, and formatting elements
// the parser may reopen are counted as open.
//
// The same reading counts the work the parser will do (stack walks, and
// the attribute comparisons and copies that grow with the square of an
// element's attributes: a tag with tens of thousands of them, thousands of
// repeated <body a1=1> tags, long lists of formatting elements with many
// attributes), and gives up once that exceeds a budget proportional to the
// page, so that whatever is handed to the parser is parsed in time
// proportional to its size.
#include <QByteArrayView>

#include <cstdint>
#include <functional>

namespace corvala {

// The work budget: this many steps per byte of the page, plus a constant
// for small pages.
inline constexpr std::int64_t kHtmlWorkPerByte = 64;
inline constexpr std::int64_t kHtmlWorkBase = 1 << 20;
// The node budget: one node (attribute, text, comment; an element counts
// two) per this many bytes of the page, plus a constant for small pages.
// Shop pages need about one per fifteen bytes, markup as dense as old pages
// write it ("<p><font color=red>x" over and over, formatting reopened in
// every paragraph) about one per two; what exceeds it are pages the parser
// has to fill with elements it makes up or clones (sixty formatting
// elements reopened in every paragraph), or pages of nothing but tags.
inline constexpr std::int64_t kHtmlBytesPerNode = 2;
inline constexpr std::int64_t kHtmlNodesBase = 1 << 16;

struct HtmlNestingResult {
    int depth = 0;          // upper bound of the nesting depth (stops growing past the limit)
    bool tooDeep = false;   // depth exceeded the limit
    bool tooCostly = false; // following the page needed more steps than its size allows
    bool stopped = false;   // stopRequested said so before the end
    std::int64_t work = 0;  // steps counted (up to where it stopped)
    std::int64_t nodes = 0; // nodes counted (up to where it stopped)
};

// Bound of the nesting depth of the tree built from html (UTF-8). Stops as
// soon as the bound exceeds limit, the work exceeds the budget, or
// stopRequested (asked every 64 KiB of the page) returns true.
HtmlNestingResult htmlNestingBound(QByteArrayView html, int limit, const std::function<bool()> &stopRequested = {});

} // namespace corvala
