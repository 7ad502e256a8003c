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
#include <QByteArrayView>

namespace corvala {

struct HtmlNestingResult {
    int depth = 0;          // upper bound of the nesting depth (stops growing past the limit)
    bool tooDeep = false;   // depth exceeded the limit
    bool tooCostly = false; // following the page needed more steps than its size allows
};

// Bound of the nesting depth of the tree built from html (UTF-8). Stops as
// soon as the bound exceeds limit.
HtmlNestingResult htmlNestingBound(QByteArrayView html, int limit);

} // namespace corvala
