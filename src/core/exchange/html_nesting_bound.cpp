/*
 * Estimates, from a page's raw bytes and without building a tree, how deep gumbo's stack of open
 * elements would get and how much work and how many nodes the page would cost it. htmlNestingBound
 * sets the budgets and runs a Scanner, which splits the bytes into tokens and hands them to a
 * TreeModel. The model keeps the open elements and the list of active formatting elements, two
 * vectors that point into each other by index. What startTag returns tells the scanner how to read
 * the bytes that follow. Once a limit is passed or the caller asks to stop, the model reports
 * stopped and the scan ends early.
 */
#include "core/exchange/html_nesting_bound.h"

#include <gumbo.h>

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace corvala {

namespace {

// html and body always sit below everything; a "</p>" without an open p
// opens and closes one for a moment.
constexpr int kBaseDepth = 3;

// What an element counts against the node budget (an attribute, a text or
// a comment counts one).
constexpr std::int64_t kElement = 2;

// Namespace of an open element. Scope checks and the insertion mode look at it before the tag
// number, since one number can stand for an HTML and a foreign element: a title in SVG is an
// integration point, a title in HTML holds only text.
enum class Ns : std::uint8_t {
    Html,
    Svg,
    Math
};

// A vertical tab is not in the set, so it stays part of a tag or attribute name, where the C
// library's isspace would split it.
bool isSpace(char c)
{
    // The input stream turns CR into LF before the tokenizer sees it.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// ASCII only, whatever the locale. Decides whether "<" or "</" opens a tag: "<b" does, "<3" is
// text, and "</3" is skipped to the next ">".
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Folds A to Z and leaves every other byte alone, so the bytes of a UTF-8 sequence pass through
// unchanged.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// One step of a running hash. The cast keeps bytes from 0x80 up from being sign-extended where
// char is signed, and the unsigned product wraps at 32 bits, so the result does not depend on the
// platform.
std::uint32_t hashBytes(std::uint32_t h, char c)
{
    return (h ^ static_cast<unsigned char>(c)) * 16777619u;
}

// One tag as the scanner read it, or one the model makes up itself (pushImplied, reconstruct),
// which fills in just what push looks at. Tag and hash go together: names gumbo does not know
// share one tag number, and the hash tells them apart where that matters.
struct Token {
    bool end = false;
    // Has an effect on SVG and MathML elements alone: "<g/>" in SVG opens nothing, while "<div/>"
    // in HTML leaves a div open.
    bool selfClosing = false;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    std::uint32_t hash = 2166136261u;                  // of the lower-case name
    // Equal for the same pairs in any order, since tag() sorts them by name first.
    std::uint64_t attributes = 0;                      // of the set of name/value pairs
    bool fontBreakout = false;                         // a font with color, face or size
    bool htmlEncoding = false;                         // encoding="text/html" or "application/xhtml+xml"
    char name[16] = {};                                // lower-case name, for raw-text end tags
    int nameLength = 0;                                // full length (may exceed the buffer)
    int attributeCount = 0;                            // attributes the parser keeps (repeated names dropped)
    // Points at the scanner's own list, which the next tag overwrites, so it must be used before
    // then. Null in tokens the model makes up.
    const std::vector<std::uint32_t> *names = nullptr; // their name hashes
};

// How the scanner must read on after a start tag. Data means ordinary markup; RcData and RawText
// skip to the matching end tag, Script does so with its own comment rules, and PlainText ends the
// scan, because no later byte can be markup.
enum class TextMode {
    Data,
    RcData,
    RawText,
    Script,
    PlainText
};

// The insertion mode. It is derived from the stack by mode() and not stored, so popping an element
// brings back the mode that held before it. Template holds until the template's first deciding
// tag; from then on the template acts as one of the others.
enum class Mode {
    Body,
    Table,
    TableBody,
    Row,
    Cell,
    Caption,
    ColumnGroup,
    Template,
    Select
};

// Which elements end a search down the stack, see isBoundary. Select works the other way round
// from the rest: everything but optgroup and option ends it.
enum class Scope {
    Default,
    ListItem,
    Button,
    Table,
    Select
};

// One open element. The html and body elements themselves are not put on the stack; kBaseDepth
// counts them.
struct Node {
    GumboTag tag;
    std::uint32_t hash;
    Ns ns;
    bool htmlIntegration; // content is parsed as HTML
    bool mathText;        // MathML text integration point
    // Set on a select opened somewhere in a table. A table tag then closes the select and is
    // handled again, where it would otherwise be ignored.
    bool selectInTable;
    // Kept in step with Formatting::node: if stack entry n has afe a, then formatting entry a has
    // node n. Code that moves or removes an entry on one side must mend the other.
    int afe;           // index in the formatting list, or -1
    // Copied from the element below unless this one decides the mode itself, so mode() needs no
    // walk. With table, tbody, tr, td and b open, the b holds 3, the index of the td.
    int modeNode;      // nearest node at or below that decides the insertion mode
    Mode templateMode; // a template's contents: Template until the first tag decides
};

// An entry outlives its element: when the element is popped, node becomes -1 and reconstruct can
// open a copy later. Markers fence off the contents of cells, captions, templates and objects, so
// that formatting from outside is not reopened in them.
struct Formatting {
    bool marker;
    GumboTag tag;
    std::uint32_t hash;
    std::uint64_t attributes;
    int node;           // index in the stack, or -1 when closed
    int attributeCount; // the parser copies this many attributes per clone
};

// Relies on gumbo numbering h1 to h6 one after the other.
bool isHeading(GumboTag t)
{
    return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6;
}

// Elements that enter the formatting list when opened and are closed through endFormatting. In
// "<p><b></p>x" the b is popped with the p but is opened again for the x.
bool isFormattingTag(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
        return true;
    default:
        return false;
    }
}

// Elements without contents. In HTML content they are counted as nodes by the scanner but not put
// on the stack, so they add nothing to the depth. In foreign content this list is not asked; the
// "/" before ">" decides there.
bool isVoidTag(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Start tags that close an open p first.
bool closesParagraph(GumboTag t)
{
    // Headings, list items, pre and form are absent, since bodyStart closes the paragraph for them
    // in their own cases.
    switch (t) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

// End tags that close everything up to the element of their name when it is
// in scope.
bool isBlockEnd(GumboTag t)
{
    // The end tags of p, li, dd, dt and the headings are dealt with in htmlEnd before this is
    // asked, as they need a scope, an exception or a match of their own.
    switch (t) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

bool isTableSection(GumboTag t)
{
    return t == GUMBO_TAG_TBODY || t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TFOOT;
}

// Start tags inside SVG or MathML that leave foreign content.
bool breaksOutOfForeign(const Token &t)
{
    switch (t.tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_I:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_META:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_RUBY:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_VAR:
        return true;
    // Font alone depends on its attributes: one with a size leaves the foreign content, a plain
    // one stays in it as a foreign element.
    case GUMBO_TAG_FONT:
        return t.fontBreakout;
    default:
        return false;
    }
}

// Follows what gumbo's tree construction does to its stack of open elements and counts the cost.
// Greatest depth, work and nodes only grow. Going over a limit just sets a flag: the current call
// runs on, apart from the loops that ask stopped(), and the scanner then ends the scan.
class TreeModel {
public:
    TreeModel(int limit, std::int64_t budget, std::int64_t nodeBudget)
        : m_limit(limit), m_budget(budget), m_nodeBudget(nodeBudget)
    {}

    // Any of the three ends the scan. They are kept apart so that htmlNestingBound can report
    // which it was.
    bool stopped() const { return m_tooDeep || m_tooCostly || m_interrupted; }
    void interrupt() { m_interrupted = true; }
    bool interrupted() const { return m_interrupted; }
    std::int64_t work() const { return m_work; }
    std::int64_t nodes() const { return m_nodes; }

    // n comparisons of attribute names (a string comparison costs the
    // parser a few times a step through its stack).
    void compare(std::int64_t n) { step(kCompareWeight * n); }

    // n nodes the parser allocates: attributes, texts and comments count
    // one each, an element (kElement) two, for it costs about twice as
    // much. Each is an allocation or more, so they are held to a budget of
    // their own.
    void addNodes(std::int64_t n)
    {
        // Using up the budget exactly is still allowed. A start tag "<a x y>" costs 4: two for the
        // element and one for each attribute.
        m_nodes += n;
        if (m_nodes > m_nodeBudget)
            m_tooCostly = true;
    }
    bool tooDeep() const { return m_tooDeep; }
    bool tooCostly() const { return m_tooCostly; }
    int depth() const { return m_maxDepth; }

    // CDATA sections exist only in foreign content.
    bool foreignCurrent() const { return !m_stack.empty() && m_stack.back().ns != Ns::Html; }

    // Decides from the innermost open element whether the tag is read by the HTML rules or belongs
    // to foreign content. In "<svg><g><div>" the div pops g and svg and goes on as HTML; in
    // "<svg><g><rect>" the rect is pushed as an SVG element. The scanner must act on the returned
    // mode before it reads on.
    TextMode startTag(const Token &t)
    {
        // Done before the test for foreign content, so the cost is charged wherever the tag
        // stands.
        if (t.tag == GUMBO_TAG_HTML || t.tag == GUMBO_TAG_BODY)
            mergeAttributes(t);
        if (!m_stack.empty()) {
            const Node &top = m_stack.back();
            const bool html = top.ns == Ns::Html ||
                              (top.mathText && t.tag != GUMBO_TAG_MGLYPH && t.tag != GUMBO_TAG_MALIGNMARK) ||
                              (top.ns == Ns::Math && top.tag == GUMBO_TAG_ANNOTATION_XML && t.tag == GUMBO_TAG_SVG) ||
                              top.htmlIntegration;
            if (!html) {
                if (!breaksOutOfForeign(t)) {
                    if (!t.selfClosing)
                        push(t, top.ns);
                    return TextMode::Data;
                }
                // Stops at an integration point as well as at HTML. In
                // "<svg><foreignObject><svg><div>" the inner svg is popped and the div opens
                // inside the foreignObject.
                while (!m_stack.empty() && m_stack.back().ns != Ns::Html && !m_stack.back().htmlIntegration &&
                       !m_stack.back().mathText)
                    pop();
            }
        }
        return htmlStart(t);
    }

    // With a foreign element innermost, the tag is matched by name against the foreign elements
    // from the top down; if none fits, the HTML rules take over. In "<div><svg><g></div>" neither
    // g nor svg matches, so htmlEnd closes the div and both of them with it.
    void endTag(const Token &t)
    {
        if (!m_stack.empty() && m_stack.back().ns != Ns::Html) {
            for (int i = static_cast<int>(m_stack.size()) - 1; i >= 0; --i) {
                step();
                const Node &n = m_stack[static_cast<size_t>(i)];
                if (n.tag == t.tag && n.hash == t.hash) {
                    popTo(i);
                    return;
                }
                // The element below is HTML, so this run of foreign elements has been searched to
                // its bottom.
                if (i > 0 && m_stack[static_cast<size_t>(i - 1)].ns == Ns::Html)
                    break;
            }
        }
        htmlEnd(t);
    }

    // Counts the text, then reopens closed formatting elements where the parser would, which is
    // how a mere text can deepen the stack. Inside a select it opens nothing. Between the parts of
    // a table white space opens nothing either, while other text is moved out in front of the
    // table and does.
    void text(bool nonSpace)
    {
        addNodes(1);
        if (!m_stack.empty()) {
            const Node &top = m_stack.back();
            if (top.ns != Ns::Html && !top.htmlIntegration && !top.mathText)
                return;
        }
        switch (mode()) {
        case Mode::Select:
            return;
        case Mode::Table:
        case Mode::TableBody:
        case Mode::Row:
            if (nonSpace)
                reconstruct();
            return;
        default:
            reconstruct();
        }
    }

private:
    // A repeated html or body start tag adds its attributes to the element
    // the parser made of the first one, looking each name up among those the
    // element has: counted here as if every such tag were merged, the
    // element's names growing as the parser's would.
    void mergeAttributes(const Token &t)
    {
        // A first body tag with 3 attributes makes 3 * (0 + 1) = 3 comparisons; a second with 3
        // other names makes 3 * (3 + 1) = 12. The names are added after the count, so a tag is not
        // compared with its own.
        std::unordered_set<std::uint32_t> &merged = t.tag == GUMBO_TAG_HTML ? m_htmlNames : m_bodyNames;
        compare(static_cast<std::int64_t>(t.attributeCount) * static_cast<std::int64_t>(merged.size() + 1));
        if (t.names)
            merged.insert(t.names->begin(), t.names->end());
    }

    // --- the stack ----------------------------------------------------------

    void step(std::int64_t n = 1)
    {
        // Work equal to the budget is still accepted. A walk under way when the flag is set
        // finishes; the scanner stops before the next token at the latest.
        m_work += n;
        if (m_work > m_budget)
            m_tooCostly = true;
    }

    // Elements that settle the insertion mode for what is inside them. The tags here and in mode()
    // must match: one missing there would be taken for a template.
    static bool isModeNode(const Node &n)
    {
        if (n.ns != Ns::Html)
            return false;
        switch (n.tag) {
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TEMPLATE:
            return true;
        default:
            return false;
        }
    }

    // Takes constant time, as pushNode has recorded the deciding element. Without such an element
    // the body rules hold.
    Mode mode() const
    {
        if (m_stack.empty())
            return Mode::Body;
        const int at = m_stack.back().modeNode;
        if (at < 0)
            return Mode::Body;
        switch (m_stack[static_cast<size_t>(at)].tag) {
        case GUMBO_TAG_SELECT:
            return Mode::Select;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return Mode::Cell;
        case GUMBO_TAG_TR:
            return Mode::Row;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
            return Mode::TableBody;
        case GUMBO_TAG_CAPTION:
            return Mode::Caption;
        case GUMBO_TAG_COLGROUP:
            return Mode::ColumnGroup;
        case GUMBO_TAG_TABLE:
            return Mode::Table;
        default:
            return m_stack[static_cast<size_t>(at)].templateMode;
        }
    }

    // Elements of all kinds are opened through here, which makes it the place where depth is
    // measured. With kBaseDepth 3 and a limit of 2048, 2045 open elements give depth 2048 and
    // pass; one more gives 2049 and sets m_tooDeep. Testing the limit at a new maximum is enough,
    // since the first depth over it is one.
    void pushNode(Node n)
    {
        const int index = static_cast<int>(m_stack.size());
        n.modeNode = isModeNode(n) ? index : (m_stack.empty() ? -1 : m_stack.back().modeNode);
        m_stack.push_back(n);
        const int depth = index + 1 + kBaseDepth;
        if (depth > m_maxDepth) {
            m_maxDepth = depth;
            if (depth > m_limit)
                m_tooDeep = true;
        }
    }

    void push(const Token &t, Ns ns = Ns::Html)
    {
        // The parser looks each of some seventy SVG and MathML spellings up
        // among a foreign element's attributes.
        if (ns != Ns::Html)
            compare(static_cast<std::int64_t>(t.attributeCount) * 70);
        // The formatting and mode links start at -1. pushNode fills in the second; pushFormatting
        // and reconstruct set the first once the node is on the stack.
        Node n{t.tag, t.hash, ns, false, false, false, -1, -1, Mode::Template};
        // Inside these SVG elements tags follow the HTML rules again, which is why isSpecial and
        // isBoundary look at the same flag.
        if (ns == Ns::Svg)
            n.htmlIntegration = t.tag == GUMBO_TAG_FOREIGNOBJECT || t.tag == GUMBO_TAG_DESC || t.tag == GUMBO_TAG_TITLE;
        if (ns == Ns::Math) {
            n.mathText = t.tag == GUMBO_TAG_MI || t.tag == GUMBO_TAG_MO || t.tag == GUMBO_TAG_MN ||
                         t.tag == GUMBO_TAG_MS || t.tag == GUMBO_TAG_MTEXT;
            n.htmlIntegration = t.tag == GUMBO_TAG_ANNOTATION_XML && t.htmlEncoding;
        }
        if (ns == Ns::Html && t.tag == GUMBO_TAG_SELECT) {
            // Asked before the select is pushed, as afterwards the answer would be Select. A table
            // mode implies a mode node, so the index used below is valid. A template whose
            // contents are read as table parts does not count as a table.
            const Mode m = mode();
            n.selectInTable =
                (m == Mode::Table || m == Mode::TableBody || m == Mode::Row || m == Mode::Cell || m == Mode::Caption) &&
                m_stack[static_cast<size_t>(m_stack.back().modeNode)].tag != GUMBO_TAG_TEMPLATE;
        }
        pushNode(n);
    }

    // An element the parser creates without a tag of its own.
    void pushImplied(GumboTag tag)
    {
        // Counted here because the scanner counts just the tags that stand in the page. In
        // "<table><td>" a tbody and a tr are made up, which adds 4 nodes.
        addNodes(kElement);
        Token t;
        t.tag = tag;
        push(t);
    }

    // The stack must not be empty. The element's formatting entry stays in the list, marked
    // closed, so that reconstruct can open it again.
    void pop()
    {
        const Node &n = m_stack.back();
        if (n.afe >= 0)
            m_afe[static_cast<size_t>(n.afe)].node = -1;
        m_stack.pop_back();
        step();
    }

    // Pops the element at index and everything above it. The index must not be negative: callers
    // first test what inScope returned, as -1 would go on popping an empty stack.
    void popTo(int index)
    {
        while (static_cast<int>(m_stack.size()) > index)
            pop();
    }

    bool topIs(GumboTag tag) const
    {
        return !m_stack.empty() && m_stack.back().ns == Ns::Html && m_stack.back().tag == tag;
    }

    // Whether a search in the given scope ends at n without a match. With Scope::Button a button
    // hides the p around it, so in "<p><button><div>" the div leaves the p open; with
    // Scope::ListItem an ol or ul hides an outer li.
    static bool isBoundary(const Node &n, Scope scope)
    {
        if (scope == Scope::Select)
            return !(n.ns == Ns::Html && (n.tag == GUMBO_TAG_OPTGROUP || n.tag == GUMBO_TAG_OPTION));
        // Table scope looks straight through foreign elements, so a table's end tag reaches its
        // table even with an svg still open inside.
        if (n.ns == Ns::Svg)
            return scope != Scope::Table && n.htmlIntegration;
        if (n.ns == Ns::Math)
            return scope != Scope::Table && (n.mathText || n.tag == GUMBO_TAG_ANNOTATION_XML);
        switch (n.tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TEMPLATE:
            return true;
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_OBJECT:
            return scope != Scope::Table;
        case GUMBO_TAG_OL:
        case GUMBO_TAG_UL:
            return scope == Scope::ListItem;
        case GUMBO_TAG_BUTTON:
            return scope == Scope::Button;
        default:
            return false;
        }
    }

    // Index of the topmost HTML element matching pred that is in scope, or -1.
    template <typename Pred>
    int inScope(Pred pred, Scope scope)
    {
        // The match is tested before the boundary, so an element that is a boundary itself, such
        // as a table in table scope, can be found. Each element looked at costs one step. Running
        // off the bottom means the same as meeting a boundary.
        for (int i = static_cast<int>(m_stack.size()) - 1; i >= 0; --i) {
            step();
            const Node &n = m_stack[static_cast<size_t>(i)];
            if (n.ns == Ns::Html && pred(n.tag))
                return i;
            if (isBoundary(n, scope))
                return -1;
        }
        return -1;
    }

    int inScope(GumboTag tag, Scope scope = Scope::Default)
    {
        return inScope([tag](GumboTag t) { return t == tag; }, scope);
    }

    // Special elements stop the walk for an li, dd or dt to close and the walk in anyOtherEnd, and
    // they are what endFormatting takes as a furthest block. Formatting elements, span and unknown
    // names are not special, so those walks pass through them.
    static bool isSpecial(const Node &n)
    {
        if (n.ns == Ns::Svg)
            return n.htmlIntegration;
        if (n.ns == Ns::Math)
            return n.mathText || n.tag == GUMBO_TAG_ANNOTATION_XML;
        switch (n.tag) {
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_ISINDEX:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_MENUITEM:
        case GUMBO_TAG_META:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_P:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_WBR:
        case GUMBO_TAG_XMP:
            return true;
        default:
            return false;
        }
    }

    // Pops innermost elements whose end tag may be left out, and stops at the first one of another
    // kind, at a foreign element or at except. The default, GUMBO_TAG_LAST, is no element's tag,
    // so nothing is spared.
    void generateImpliedEndTags(GumboTag except = GUMBO_TAG_LAST)
    {
        while (!m_stack.empty() && m_stack.back().ns == Ns::Html && m_stack.back().tag != except) {
            switch (m_stack.back().tag) {
            case GUMBO_TAG_DD:
            case GUMBO_TAG_DT:
            case GUMBO_TAG_LI:
            case GUMBO_TAG_OPTION:
            case GUMBO_TAG_OPTGROUP:
            case GUMBO_TAG_P:
            case GUMBO_TAG_RB:
            case GUMBO_TAG_RP:
            case GUMBO_TAG_RT:
            case GUMBO_TAG_RTC:
                pop();
                continue;
            default:
                return;
            }
        }
    }

    // Closes the nearest p in button scope with all that is open inside it, or does nothing when
    // there is none. The implied end tags spare the p, so the second search is sure to find it.
    void closeParagraph()
    {
        if (inScope(GUMBO_TAG_P, Scope::Button) >= 0) {
            generateImpliedEndTags(GUMBO_TAG_P);
            popTo(inScope(GUMBO_TAG_P, Scope::Button));
        }
    }

    // Pops while the current node is none of the given HTML elements.
    void clearBackTo(std::initializer_list<GumboTag> stops)
    {
        // Empties the stack when none of the stops is open, so callers rely on their mode to have
        // one below. Template is in every list passed, so a tag inside a template does not clear
        // the stack beyond it.
        while (!m_stack.empty()) {
            const Node &n = m_stack.back();
            if (n.ns == Ns::Html && std::find(stops.begin(), stops.end(), n.tag) != stops.end())
                return;
            pop();
        }
    }

    // --- active formatting elements -------------------------------------------

    void insertMarker() { m_afe.push_back({true, GUMBO_TAG_UNKNOWN, 0, 0, -1, 0}); }

    // Takes one entry out of the list, unlinks its element if that is still open, and renumbers
    // the links of the entries behind it. Erasing entry 1 of 4 leaves 3, costs 3 - 1 + 1 = 3
    // steps, and turns links 2 and 3 into 1 and 2.
    void eraseFormatting(size_t at)
    {
        if (m_afe[at].node >= 0)
            m_stack[static_cast<size_t>(m_afe[at].node)].afe = -1;
        m_afe.erase(m_afe.begin() + static_cast<std::ptrdiff_t>(at));
        step(static_cast<std::int64_t>(m_afe.size() - at) + 1);
        for (size_t j = at; j < m_afe.size(); ++j)
            if (m_afe[j].node >= 0)
                m_stack[static_cast<size_t>(m_afe[j].node)].afe = static_cast<int>(j);
    }

    // Drops entries from the end up to and including the last marker, or the whole list when it
    // holds none. Elements still open lose their link, which would otherwise point past the end of
    // the list or at some later entry.
    void clearFormattingToMarker()
    {
        while (!m_afe.empty()) {
            // A copy, since pop_back destroys the entry before its marker flag is read.
            const Formatting f = m_afe.back();
            if (f.node >= 0)
                m_stack[static_cast<size_t>(f.node)].afe = -1;
            m_afe.pop_back();
            step();
            if (f.marker)
                return;
        }
    }

    void pushFormatting(const Token &t)
    {
        // At most three equal entries after the last marker: the earliest
        // of them goes.
        int equal = 0;
        size_t earliest = 0;
        for (size_t i = m_afe.size(); i > 0; --i) {
            step();
            const Formatting &f = m_afe[i - 1];
            if (f.marker)
                break;
            // Entries of the same element and attribute count are compared
            // attribute by attribute, each looked up among the other's.
            if (f.tag == t.tag && f.attributeCount == t.attributeCount)
                compare(static_cast<std::int64_t>(t.attributeCount) * t.attributeCount);
            if (f.tag == t.tag && f.hash == t.hash && f.attributes == t.attributes) {
                ++equal;
                // The walk runs towards the front, so the last assignment leaves the earliest
                // equal entry.
                earliest = i - 1;
            }
        }
        // With four plain b tags in a row the fourth finds three equal entries and entry 0 goes:
        // the list stays at three while the stack holds four. This comes before the push, so that
        // the index stored next is the new entry's.
        if (equal >= 3)
            eraseFormatting(earliest);
        push(t);
        m_stack.back().afe = static_cast<int>(m_afe.size());
        m_afe.push_back({false, t.tag, t.hash, t.attributes, static_cast<int>(m_stack.size()) - 1, t.attributeCount});
    }

    // Reopens the formatting elements closed since the last marker or the last one still open. In
    // "<p><i><b></p>x" both i and b are closed with the p; the walk goes back to the i, and the
    // two are pushed again in their old order. Nothing happens when the latest entry is open or a
    // marker.
    void reconstruct()
    {
        if (m_afe.empty() || m_afe.back().marker || m_afe.back().node >= 0)
            return;
        size_t first = m_afe.size() - 1;
        while (first > 0 && !m_afe[first - 1].marker && m_afe[first - 1].node < 0) {
            --first;
            step();
        }
        // One short text can reopen a long list, and so can the next paragraph's, so the loop
        // watches the limits itself and does not leave that to the scanner.
        for (size_t i = first; i < m_afe.size() && !stopped(); ++i) {
            // The reference stays good while elements are pushed, as push changes the stack and
            // not this list.
            Formatting &f = m_afe[i];
            Token t;
            t.tag = f.tag;
            t.hash = f.hash;
            t.attributeCount = f.attributeCount; // a clone, attributes and all
            addNodes(kElement + f.attributeCount);
            push(t);
            m_stack.back().afe = static_cast<int>(i);
            f.node = static_cast<int>(m_stack.size()) - 1;
        }
    }

    // The end of a formatting element. The parser's adoption agency moves
    // elements around without ever adding to the stack; only the plain case
    // (nothing special opened inside the element) is followed here, the
    // other cases leave the stack as it is.
    void endFormatting(const Token &t)
    {
        // The size of the list stands for not found. The search ends at a marker, so an end tag
        // inside a cell does not take formatting opened outside it off the list.
        size_t at = m_afe.size();
        for (size_t i = m_afe.size(); i > 0; --i) {
            step();
            if (m_afe[i - 1].marker)
                break;
            if (m_afe[i - 1].tag == t.tag && m_afe[i - 1].hash == t.hash) {
                at = i - 1;
                break;
            }
        }
        if (at == m_afe.size()) {
            anyOtherEnd(t);
            return;
        }
        const int node = m_afe[at].node;
        // Listed but no longer open: there is nothing to pop, yet the entry must go, or the
        // element would be opened again at the next text.
        if (node < 0) {
            eraseFormatting(at);
            return;
        }
        // Clones the adoption agency may make: up to eight rounds, each
        // cloning the element and formatting elements between it and the
        // furthest block, with all their attributes.
        std::int64_t clones = kElement + m_afe[at].attributeCount;
        for (int i = static_cast<int>(m_stack.size()) - 1; i > node; --i) {
            step();
            const Node &n = m_stack[static_cast<size_t>(i)];
            if (n.afe >= 0)
                clones += kElement + m_afe[static_cast<size_t>(n.afe)].attributeCount;
            if (isBoundary(n, Scope::Default))
                return; // not in scope: ignored
            if (isSpecial(n)) {
                // In "<b x><div><i></b>" the walk meets the i (2 nodes) and then the div. With the
                // b and its attribute (3) that makes 5 a round and 40 in all. The b stays open and
                // listed here.
                addNodes(8 * clones);
                return; // a furthest block: elements move, none are added
            }
        }
        // popTo marks entries closed but shifts none, so at still names the same entry afterwards.
        // Formatting opened inside stays listed: after "<b><i></b>x" the i is open again, without
        // the b.
        popTo(node);
        eraseFormatting(at);
    }

    // --- start tags ---------------------------------------------------------

    TextMode htmlStart(const Token &t)
    {
        // A token may be handed on a few times (a cell closed, then a row
        // context entered); each hand-over changes the mode.
        for (int pass = 0; pass < 6 && !stopped(); ++pass) {
            // A tbody start tag inside a cell takes four passes: it closes the cell, then the row,
            // then the section, and is pushed in the table. A token that is neither handled nor to
            // be tried again goes to bodyStart; one still unsettled after six passes is dropped.
            bool again = false;
            std::optional<TextMode> handled;
            switch (mode()) {
            case Mode::Select:
                handled = selectStart(t, again);
                break;
            case Mode::Table:
                handled = tableStart(t, again);
                break;
            case Mode::TableBody:
                handled = tableBodyStart(t, again);
                break;
            case Mode::Row:
                handled = rowStart(t, again);
                break;
            case Mode::Cell:
                if (isTableSection(t.tag) || t.tag == GUMBO_TAG_CAPTION || t.tag == GUMBO_TAG_COL ||
                    t.tag == GUMBO_TAG_COLGROUP || t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH ||
                    t.tag == GUMBO_TAG_TR) {
                    const int cell =
                        inScope([](GumboTag g) { return g == GUMBO_TAG_TD || g == GUMBO_TAG_TH; }, Scope::Table);
                    if (cell < 0)
                        return TextMode::Data;
                    generateImpliedEndTags();
                    popTo(cell);
                    // rowStart put a marker into the list when it opened the cell. This takes it
                    // out, with the formatting listed since, so that nothing from this cell is
                    // reopened in the next.
                    clearFormattingToMarker();
                    again = true;
                }
                break;
            case Mode::Caption:
                if (isTableSection(t.tag) || t.tag == GUMBO_TAG_CAPTION || t.tag == GUMBO_TAG_COL ||
                    t.tag == GUMBO_TAG_COLGROUP || t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH ||
                    t.tag == GUMBO_TAG_TR) {
                    const int caption = inScope(GUMBO_TAG_CAPTION, Scope::Table);
                    if (caption < 0)
                        return TextMode::Data;
                    generateImpliedEndTags();
                    popTo(caption);
                    clearFormattingToMarker();
                    again = true;
                }
                break;
            case Mode::ColumnGroup:
                if (t.tag == GUMBO_TAG_COL)
                    return TextMode::Data;
                if (t.tag == GUMBO_TAG_TEMPLATE)
                    break;
                // Something else is innermost, or a template is being read as columns: there is no
                // colgroup to close, and the tag is ignored.
                if (!topIs(GUMBO_TAG_COLGROUP))
                    return TextMode::Data;
                pop();
                again = true;
                break;
            case Mode::Template:
                // The first tag other than a head element decides how the
                // template's contents are read from then on.
                switch (t.tag) {
                case GUMBO_TAG_BASE:
                case GUMBO_TAG_BASEFONT:
                case GUMBO_TAG_BGSOUND:
                case GUMBO_TAG_LINK:
                case GUMBO_TAG_META:
                case GUMBO_TAG_NOFRAMES:
                case GUMBO_TAG_SCRIPT:
                case GUMBO_TAG_STYLE:
                case GUMBO_TAG_TEMPLATE:
                case GUMBO_TAG_TITLE:
                    break;
                default: {
                    Mode decided = Mode::Body;
                    if (t.tag == GUMBO_TAG_CAPTION || t.tag == GUMBO_TAG_COLGROUP || isTableSection(t.tag))
                        decided = Mode::Table;
                    else if (t.tag == GUMBO_TAG_COL)
                        decided = Mode::ColumnGroup;
                    else if (t.tag == GUMBO_TAG_TR)
                        decided = Mode::TableBody;
                    else if (t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH)
                        decided = Mode::Row;
                    // mode() answered Template, so the mode node is the template itself. After
                    // "<template><td>" its contents are read as those of a row, and the next pass
                    // pushes the td.
                    m_stack[static_cast<size_t>(m_stack.back().modeNode)].templateMode = decided;
                    again = true;
                }
                }
                break;
            case Mode::Body:
                break;
            }
            if (handled)
                return *handled;
            if (!again)
                return bodyStart(t);
        }
        return TextMode::Data;
    }

    // A returned text mode settles the tag. nullopt with again set asks htmlStart for another
    // pass, and nullopt alone sends the tag on to bodyStart. tableStart, tableBodyStart and
    // rowStart answer in the same way.
    std::optional<TextMode> selectStart(const Token &t, bool &again)
    {
        switch (t.tag) {
        case GUMBO_TAG_OPTION:
            if (topIs(GUMBO_TAG_OPTION))
                pop();
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_OPTGROUP:
            if (topIs(GUMBO_TAG_OPTION))
                pop();
            if (topIs(GUMBO_TAG_OPTGROUP))
                pop();
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_TEXTAREA: {
            const int select = inScope(GUMBO_TAG_SELECT, Scope::Select);
            if (select < 0)
                return TextMode::Data;
            popTo(select);
            // A select start tag inside a select does no more than close it. An input, keygen or
            // textarea closes it too and is then handled in the mode around it.
            again = t.tag != GUMBO_TAG_SELECT;
            return again ? std::nullopt : std::optional<TextMode>(TextMode::Data);
        }
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_TEMPLATE:
            return std::nullopt; // as in the head
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH: {
            const int select = inScope(GUMBO_TAG_SELECT, Scope::Select);
            // Without a table around the select such tags are ignored and the select stays open.
            if (select < 0 || !m_stack[static_cast<size_t>(select)].selectInTable)
                return TextMode::Data;
            popTo(select);
            again = true;
            return std::nullopt;
        }
        default:
            return TextMode::Data; // ignored
        }
    }

    // Tags directly inside a table. Parts the page left out are supplied step by step: a td gets
    // its tbody here and, on the next pass, its tr from tableBodyStart.
    std::optional<TextMode> tableStart(const Token &t, bool &again)
    {
        switch (t.tag) {
        case GUMBO_TAG_CAPTION:
            clearBackTo({GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE});
            insertMarker();
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_COLGROUP:
            clearBackTo({GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE});
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_COL:
            clearBackTo({GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE});
            // The col itself is void, so the colgroup made for it is all that stays open.
            pushImplied(GUMBO_TAG_COLGROUP);
            return TextMode::Data;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
            clearBackTo({GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE});
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TR:
            clearBackTo({GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE});
            pushImplied(GUMBO_TAG_TBODY);
            again = true;
            return std::nullopt;
        case GUMBO_TAG_TABLE: {
            const int table = inScope(GUMBO_TAG_TABLE, Scope::Table);
            if (table < 0)
                return TextMode::Data;
            // A table cannot stand directly in a table: the open one is closed, and the new one is
            // handled in the mode around it.
            popTo(table);
            again = true;
            return std::nullopt;
        }
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_FORM:
            return TextMode::Data; // hidden inputs stay, a form is closed at once; nothing stays open
        // Wherever the tree puts the element, it goes on the stack above the table and so counts
        // towards the depth.
        default:
            return std::nullopt; // as in the body, the element moved in front of the table
        }
    }

    // Tags directly inside a tbody, thead or tfoot. A tag for another part of the table closes the
    // section first and is handled again; what is not named here is treated as in the table
    // itself.
    std::optional<TextMode> tableBodyStart(const Token &t, bool &again)
    {
        switch (t.tag) {
        case GUMBO_TAG_TR:
            clearBackTo({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TEMPLATE});
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            clearBackTo({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TEMPLATE});
            pushImplied(GUMBO_TAG_TR);
            again = true;
            return std::nullopt;
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD: {
            if (inScope([](GumboTag g) { return isTableSection(g); }, Scope::Table) < 0)
                return TextMode::Data;
            clearBackTo({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TEMPLATE});
            if (!m_stack.empty() && m_stack.back().tag != GUMBO_TAG_TEMPLATE)
                pop();
            again = true;
            return std::nullopt;
        }
        default:
            return tableStart(t, again);
        }
    }

    // Tags directly inside a tr. A cell brings a marker, so formatting opened before the table is
    // not reopened in it. A tag for a part outside the row closes the row first and is handled
    // again.
    std::optional<TextMode> rowStart(const Token &t, bool &again)
    {
        switch (t.tag) {
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            clearBackTo({GUMBO_TAG_TR, GUMBO_TAG_TEMPLATE});
            push(t);
            insertMarker();
            return TextMode::Data;
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR: {
            // A template read as a row has no tr to close, and the tag is dropped.
            if (inScope(GUMBO_TAG_TR, Scope::Table) < 0)
                return TextMode::Data;
            clearBackTo({GUMBO_TAG_TR, GUMBO_TAG_TEMPLATE});
            if (topIs(GUMBO_TAG_TR))
                pop();
            again = true;
            return std::nullopt;
        }
        default:
            return tableStart(t, again);
        }
    }

    // The body rules, which also serve head elements and whatever the other modes pass on. Order
    // matters within a case: an open paragraph is closed before the push, so the new element does
    // not count as nested in it, and closed formatting is reopened before the push, so the new
    // element lands inside the copies.
    TextMode bodyStart(const Token &t)
    {
        switch (t.tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_ISINDEX:
            // Ignored here (a frameset document is bounded by the caller).
            return TextMode::Data;
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
            return TextMode::Data;
        case GUMBO_TAG_TITLE:
            // The contents are skipped as text. The scanner stops at the end tag, which then
            // closes the title through anyOtherEnd.
            push(t);
            return TextMode::RcData;
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_STYLE:
            push(t);
            return TextMode::RawText;
        case GUMBO_TAG_SCRIPT:
            push(t);
            return TextMode::Script;
        case GUMBO_TAG_TEMPLATE:
            push(t);
            insertMarker();
            return TextMode::Data;
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            closeParagraph();
            // Headings do not nest directly: in "<h1><h2>" the h1 is closed. The test looks at the
            // innermost element alone, so "<h1><span><h2>" keeps all three open.
            if (!m_stack.empty() && m_stack.back().ns == Ns::Html && isHeading(m_stack.back().tag))
                pop();
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_FORM:
            closeParagraph();
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT: {
            // Closes the previous item of the same list. In "<ul><li>a<li>" the first li is
            // popped. In "<ul><li><ul><li>" the inner ul is special and ends the walk, so the
            // outer li stays open. Address, div and p are special too, but the walk passes through
            // them.
            for (int i = static_cast<int>(m_stack.size()) - 1; i >= 0; --i) {
                step();
                const Node &n = m_stack[static_cast<size_t>(i)];
                const bool match =
                    n.ns == Ns::Html &&
                    (t.tag == GUMBO_TAG_LI ? n.tag == GUMBO_TAG_LI : (n.tag == GUMBO_TAG_DD || n.tag == GUMBO_TAG_DT));
                if (match) {
                    generateImpliedEndTags(n.tag);
                    popTo(i);
                    break;
                }
                if (isSpecial(n) && !(n.ns == Ns::Html &&
                                      (n.tag == GUMBO_TAG_ADDRESS || n.tag == GUMBO_TAG_DIV || n.tag == GUMBO_TAG_P)))
                    break;
            }
            closeParagraph();
            push(t);
            return TextMode::Data;
        }
        case GUMBO_TAG_PLAINTEXT:
            closeParagraph();
            push(t);
            return TextMode::PlainText;
        case GUMBO_TAG_BUTTON: {
            const int button = inScope(GUMBO_TAG_BUTTON);
            // A button does not nest in a button: the outer one is closed with all it holds.
            if (button >= 0) {
                generateImpliedEndTags();
                popTo(button);
            }
            reconstruct();
            push(t);
            return TextMode::Data;
        }
        case GUMBO_TAG_A:
            // An a listed since the last marker is ended before the new one opens, whether or not
            // it is still on the stack. endFormatting may change the list, so the loop must end
            // right after it.
            for (size_t i = m_afe.size(); i > 0; --i) {
                step();
                if (m_afe[i - 1].marker)
                    break;
                if (m_afe[i - 1].tag == GUMBO_TAG_A) {
                    endFormatting(t);
                    break;
                }
            }
            reconstruct();
            pushFormatting(t);
            return TextMode::Data;
        case GUMBO_TAG_NOBR:
            reconstruct();
            // The reconstruct before this has reopened a nobr that was listed but closed, so it is
            // found here and ended as well.
            if (inScope(GUMBO_TAG_NOBR) >= 0) {
                endFormatting(t);
                reconstruct();
            }
            pushFormatting(t);
            return TextMode::Data;
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_OBJECT:
            reconstruct();
            push(t);
            // Keeps formatting opened outside from being reopened inside the object. The element's
            // end tag takes the marker out again.
            insertMarker();
            return TextMode::Data;
        case GUMBO_TAG_TABLE:
            // Whether an open p is closed depends on the document's mode;
            // leaving it open is the larger count.
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_HR:
            closeParagraph();
            return TextMode::Data;
        case GUMBO_TAG_TEXTAREA:
            push(t);
            return TextMode::RcData;
        case GUMBO_TAG_XMP:
            closeParagraph();
            reconstruct();
            push(t);
            return TextMode::RawText;
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
            push(t);
            return TextMode::RawText;
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_OPTION:
            if (topIs(GUMBO_TAG_OPTION))
                pop();
            reconstruct();
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RT:
            // Inside a ruby, rp and rt leave an open rtc standing, while rb and rtc close it too.
            if (inScope(GUMBO_TAG_RUBY) >= 0)
                generateImpliedEndTags(t.tag == GUMBO_TAG_RP || t.tag == GUMBO_TAG_RT ? GUMBO_TAG_RTC : GUMBO_TAG_LAST);
            push(t);
            return TextMode::Data;
        case GUMBO_TAG_MATH:
        case GUMBO_TAG_SVG:
            reconstruct();
            // The root of foreign content: while it is open, startTag judges what follows by its
            // namespace. A self-closed root has no contents and is not pushed.
            if (!t.selfClosing)
                push(t, t.tag == GUMBO_TAG_SVG ? Ns::Svg : Ns::Math);
            return TextMode::Data;
        default:
            break;
        }
        if (closesParagraph(t.tag)) {
            closeParagraph();
            push(t);
            return TextMode::Data;
        }
        // What is left is void elements, formatting elements, and the plain rest such as span and
        // unknown names. A void one reopens closed formatting too, though it stays off the stack
        // itself.
        reconstruct();
        if (isVoidTag(t.tag))
            return TextMode::Data;
        if (isFormattingTag(t.tag))
            pushFormatting(t);
        else
            push(t);
        return TextMode::Data;
    }

    // --- end tags -----------------------------------------------------------

    void htmlEnd(const Token &t)
    {
        // The mode matters for a select alone. For the others the cases below rely on the scope to
        // find what to close.
        const Mode m = mode();
        if (m == Mode::Select) {
            switch (t.tag) {
            case GUMBO_TAG_OPTGROUP:
                // An option right inside the optgroup is closed along with it. The size test keeps
                // the look below the top within the stack.
                if (topIs(GUMBO_TAG_OPTION) && m_stack.size() >= 2 &&
                    m_stack[m_stack.size() - 2].tag == GUMBO_TAG_OPTGROUP)
                    pop();
                if (topIs(GUMBO_TAG_OPTGROUP))
                    pop();
                return;
            case GUMBO_TAG_OPTION:
                if (topIs(GUMBO_TAG_OPTION))
                    pop();
                return;
            case GUMBO_TAG_SELECT: {
                const int select = inScope(GUMBO_TAG_SELECT, Scope::Select);
                if (select >= 0)
                    popTo(select);
                return;
            }
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH: {
                const int select = inScope(GUMBO_TAG_SELECT, Scope::Select);
                if (select < 0 || !m_stack[static_cast<size_t>(select)].selectInTable ||
                    inScope(t.tag, Scope::Table) < 0)
                    return;
                popTo(select);
                // selectInTable means that a table mode holds below the select, so the second call
                // does not come back to this branch.
                htmlEnd(t);
                return;
            }
            case GUMBO_TAG_TEMPLATE:
                break;
            default:
                return;
            }
        }
        switch (t.tag) {
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_CAPTION: {
            // Closes the part and all that is open inside it: a table's end tag in the middle of a
            // row ends the cell, the row and the section as well. Without a match in table scope
            // the tag is ignored.
            const int at = inScope(t.tag, Scope::Table);
            if (at >= 0) {
                popTo(at);
                if (t.tag == GUMBO_TAG_CAPTION)
                    clearFormattingToMarker();
            }
            return;
        }
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH: {
            const int at = inScope(t.tag, Scope::Table);
            if (at >= 0) {
                generateImpliedEndTags();
                popTo(at);
                clearFormattingToMarker();
            }
            return;
        }
        case GUMBO_TAG_COLGROUP:
            if (topIs(GUMBO_TAG_COLGROUP))
                pop();
            return;
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_COL:
            return;
        case GUMBO_TAG_BR: {
            // The end tag of br is treated as a start tag: it may reopen formatting but leaves no
            // br on the stack.
            Token br = t;
            br.end = false;
            htmlStart(br);
            return;
        }
        case GUMBO_TAG_P: {
            const int at = inScope(GUMBO_TAG_P, Scope::Button);
            if (at >= 0) {
                generateImpliedEndTags(GUMBO_TAG_P);
                popTo(inScope(GUMBO_TAG_P, Scope::Button));
            }
            return;
        }
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT: {
            // An inner list hides the outer item: in "<ul><li><ul></li>" the end tag is ignored.
            const int at = inScope(t.tag, t.tag == GUMBO_TAG_LI ? Scope::ListItem : Scope::Default);
            if (at >= 0) {
                generateImpliedEndTags(t.tag);
                popTo(inScope(t.tag, t.tag == GUMBO_TAG_LI ? Scope::ListItem : Scope::Default));
            }
            return;
        }
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            // Any heading matches, so an h1 is also closed by the end tag of an h2.
            if (inScope(isHeading, Scope::Default) >= 0) {
                generateImpliedEndTags();
                popTo(inScope(isHeading, Scope::Default));
            }
            return;
        case GUMBO_TAG_FORM:
            // The parser removes its form element wherever it stands; only
            // the plain case is followed here.
            if (topIs(GUMBO_TAG_FORM))
                pop();
            return;
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_OBJECT: {
            if (inScope(t.tag) >= 0) {
                generateImpliedEndTags();
                popTo(inScope(t.tag));
                clearFormattingToMarker();
            }
            return;
        }
        case GUMBO_TAG_TEMPLATE:
            // Searches the whole stack without regard to scope, so the template is closed whatever
            // is open inside it, a select included. The marker cleared here is the one its start
            // tag inserted.
            for (int i = static_cast<int>(m_stack.size()) - 1; i >= 0; --i) {
                step();
                if (m_stack[static_cast<size_t>(i)].ns == Ns::Html &&
                    m_stack[static_cast<size_t>(i)].tag == GUMBO_TAG_TEMPLATE) {
                    popTo(i);
                    clearFormattingToMarker();
                    return;
                }
            }
            return;
        default:
            break;
        }
        if (isBlockEnd(t.tag)) {
            // None of the block elements has an implied end tag, so the one found is still there
            // for the second search.
            if (inScope(t.tag) >= 0) {
                generateImpliedEndTags();
                popTo(inScope(t.tag));
            }
            return;
        }
        if (isFormattingTag(t.tag)) {
            endFormatting(t);
            return;
        }
        anyOtherEnd(t);
    }

    // Closes the nearest element of that name unless a special element is open inside it: in
    // "<span><div></span>" the div ends the walk and the tag is ignored.
    void anyOtherEnd(const Token &t)
    {
        for (int i = static_cast<int>(m_stack.size()) - 1; i >= 0; --i) {
            step();
            const Node &n = m_stack[static_cast<size_t>(i)];
            // gumbo tells elements apart by their tag number only, so an end
            // tag of any unknown name closes the nearest unknown element.
            if (n.ns == Ns::Html && n.tag == t.tag) {
                generateImpliedEndTags(t.tag);
                popTo(i);
                return;
            }
            if (isSpecial(n))
                return;
        }
    }

    // In steps per comparison: 100 comparisons use up 800 of the work budget.
    static constexpr std::int64_t kCompareWeight = 8;

    int m_limit;
    std::int64_t m_budget;
    std::int64_t m_nodeBudget;
    std::int64_t m_work = 0;
    std::int64_t m_nodes = 0;
    // Starts at kBaseDepth, so even an empty page reports depth 3.
    int m_maxDepth = kBaseDepth;
    bool m_tooDeep = false;
    bool m_tooCostly = false;
    bool m_interrupted = false;
    // Innermost element last. Links between this and m_afe are indexes and not pointers, since
    // both vectors may move their elements as they grow.
    std::vector<Node> m_stack;
    std::vector<Formatting> m_afe;
    // These two grow over the whole page and are not cleared, for however often the tags recur
    // there is one html and one body element to merge into.
    std::unordered_set<std::uint32_t> m_htmlNames;
    std::unordered_set<std::uint32_t> m_bodyNames;
};

// --- the tokenizer ------------------------------------------------------------

class Scanner {
public:
    // Splits the bytes into tokens by the tokenizer's rules and drives the model with them. It
    // keeps a pointer into html and references to the model and the stop function, so all three
    // must outlive it.
    Scanner(QByteArrayView html, TreeModel &tree, const std::function<bool()> &stopRequested)
        : m_s(html.data()), m_n(static_cast<size_t>(html.size())), m_tree(tree), m_stopRequested(stopRequested)
    {}

    // Each turn takes the text up to the next "<" and then the markup that starts there. i is the
    // next unread byte, or npos once the input has ended inside markup, and then the scan is over.
    void run()
    {
        size_t i = 0;
        // Zero, so the first turn asks at once; after that the stop function is asked whenever 64
        // KiB or more have gone by. The look falls between tokens, so one very long token delays
        // it.
        size_t nextCheck = 0;
        while (i < m_n && !m_tree.stopped()) {
            if (m_stopRequested && i >= nextCheck) {
                if (m_stopRequested()) {
                    m_tree.interrupt();
                    return;
                }
                nextCheck = i + 64 * 1024;
            }
            const void *lt = std::memchr(m_s + i, '<', m_n - i);
            const size_t textEnd = lt ? static_cast<size_t>(static_cast<const char *>(lt) - m_s) : m_n;
            if (textEnd > i)
                m_tree.text(hasNonSpace(i, textEnd));
            if (!lt)
                return;
            i = textEnd;
            if (i + 1 >= m_n) {
                m_tree.text(true);
                return;
            }
            const char c = m_s[i + 1];
            if (c == '!') {
                i = markupDeclaration(i);
                m_tree.addNodes(1); // a comment, a doctype, CDATA text
            } else if (c == '/') {
                if (i + 2 >= m_n) {
                    m_tree.text(true);
                    return;
                }
                if (isLetter(m_s[i + 2])) {
                    Token t;
                    t.end = true;
                    i = tag(i + 2, t);
                    if (i == npos)
                        return;
                    // An end tag's attributes are read and dropped; "</p>"
                    // and "</br>" can make an element.
                    m_tree.addNodes(t.attributeCount +
                                    ((t.tag == GUMBO_TAG_P || t.tag == GUMBO_TAG_BR) ? kElement : 0));
                    m_tree.endTag(t);
                } else if (m_s[i + 2] == '>') {
                    i += 3;
                } else {
                    i = after(i + 2, '>');
                }
            } else if (isLetter(c)) {
                Token t;
                i = tag(i + 1, t);
                if (i == npos)
                    return;
                // Charged for the tag as it stands in the page. Implied elements and reopened
                // formatting are charged by the model itself.
                m_tree.addNodes(kElement + t.attributeCount);
                const TextMode mode = m_tree.startTag(t);
                if (mode == TextMode::PlainText)
                    return;
                // Both searches stop at the "<" of the end tag, so the next turn reads it as an
                // ordinary tag and the model closes the element.
                if (mode == TextMode::RcData || mode == TextMode::RawText)
                    i = rawTextEnd(i, t);
                else if (mode == TextMode::Script)
                    i = scriptEnd(i);
            } else if (c == '?') {
                i = after(i + 1, '>');
            } else {
                // "a<3" is counted as three texts, "a", "<" and "3", so the count here runs high
                // rather than low. Stepping over the "<" is what keeps the loop moving.
                m_tree.text(true);
                i += 1;
            }
            if (i == npos)
                return;
        }
    }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    bool hasNonSpace(size_t from, size_t to) const
    {
        for (size_t k = from; k < to; ++k)
            if (!isSpace(m_s[k]))
                return true;
        return false;
    }

    // Position just after the next c at or after from, or npos.
    size_t after(size_t from, char c) const
    {
        if (from >= m_n)
            return npos;
        const void *p = std::memchr(m_s + from, c, m_n - from);
        return p ? static_cast<size_t>(static_cast<const char *>(p) - m_s) + 1 : npos;
    }

    // Jumps with memchr to the needle's first byte and compares the whole needle there. The length
    // must be at least 1.
    size_t find(size_t from, const char *needle, size_t length) const
    {
        for (size_t k = from; k + length <= m_n;) {
            const void *p = std::memchr(m_s + k, needle[0], m_n - k);
            if (!p)
                return npos;
            k = static_cast<size_t>(static_cast<const char *>(p) - m_s);
            if (k + length <= m_n && std::memcmp(m_s + k, needle, length) == 0)
                return k;
            ++k;
        }
        return npos;
    }

    // The word must be given in lower case, as only the page's side is folded.
    bool matchesNoCase(size_t at, const char *word) const
    {
        const size_t length = std::strlen(word);
        if (at + length > m_n)
            return false;
        for (size_t k = 0; k < length; ++k)
            if (lower(m_s[at + k]) != word[k])
                return false;
        return true;
    }

    // i is at the "<" of "<!". Returns the position after the declaration, or npos when it does
    // not end. What is neither a comment nor a CDATA section runs to the next ">", a doctype
    // included.
    size_t markupDeclaration(size_t i)
    {
        const size_t j = i + 2;
        if (j + 1 < m_n && m_s[j] == '-' && m_s[j + 1] == '-') {
            // "<!-->" and "<!--->" are whole (empty) comments; otherwise the
            // comment runs to the first "-->" or "--!>".
            const size_t body = j + 2;
            if (body < m_n && m_s[body] == '>')
                return body + 1;
            if (body + 1 < m_n && m_s[body] == '-' && m_s[body + 1] == '>')
                return body + 2;
            for (size_t k = body; k < m_n;) {
                const size_t dashes = find(k, "--", 2);
                if (dashes == npos)
                    return npos;
                if (dashes + 2 < m_n && m_s[dashes + 2] == '>')
                    return dashes + 3;
                if (dashes + 3 < m_n && m_s[dashes + 2] == '!' && m_s[dashes + 3] == '>')
                    return dashes + 4;
                // One dash on and not two, so that "<!--a--->" ends: the first pair of dashes is
                // followed by a dash, the second by ">".
                k = dashes + 1;
            }
            return npos;
        }
        if (matchesNoCase(j, "doctype"))
            return after(j, '>');
        // Outside foreign content "<![CDATA[" ends at the first ">" like any unknown declaration.
        // The answer depends on the open elements, so the model must have seen all earlier tags by
        // now.
        if (m_tree.foreignCurrent() && j + 7 <= m_n && std::memcmp(m_s + j, "[CDATA[", 7) == 0) {
            const size_t end = find(j + 7, "]]>", 3);
            return end == npos ? npos : end + 3;
        }
        return after(j, '>');
    }

    // Reads a tag from its name at from to its '>'; the position after it,
    // or npos when the input ends inside the tag (the tag is then dropped).
    size_t tag(size_t from, Token &t)
    {
        // The name runs to white space, "/" or ">", so "<a=b>" is an element named "a=b". All of
        // it goes into the hash, while the buffer keeps the first 16 bytes; a name of 16 bytes or
        // more is taken as unknown without a lookup.
        size_t j = from;
        while (j < m_n && !isSpace(m_s[j]) && m_s[j] != '/' && m_s[j] != '>') {
            const char c = lower(m_s[j]);
            t.hash = hashBytes(t.hash, c);
            if (t.nameLength < static_cast<int>(sizeof t.name))
                t.name[t.nameLength] = c;
            ++t.nameLength;
            ++j;
        }
        // A NUL in a name becomes U+FFFD, so no known element has it (the
        // lookup itself would stop at the NUL).
        const bool hasNul =
            std::memchr(t.name, 0, static_cast<size_t>(std::min<int>(t.nameLength, sizeof t.name))) != nullptr;
        t.tag = t.nameLength < static_cast<int>(sizeof t.name) && !hasNul
                    ? gumbo_tagn_enum(t.name, static_cast<unsigned>(t.nameLength))
                    : GUMBO_TAG_UNKNOWN;

        // Cleared and not created anew, so that the memory is reused from tag to tag.
        std::vector<Attribute> &attributes = m_attributes;
        attributes.clear();
        m_names.clear();
        m_nameSet.reset(); // built only for tags with many attributes
        std::uint32_t name = 0;
        std::uint32_t value = 0;
        bool inAttribute = false;
        bool hasValue = false;
        // A repeated name without a value is dropped, but gumbo keeps its
        // characters and the next name continues them: "<p a a a a>" has
        // "a" and "aa". Names so grown are all new, and gumbo compares each
        // name with every kept one, reading each kept name's length anew.
        bool carried = false;
        std::int64_t keptNameBytes = 0;
        char nameStart[16];
        int nameLength = 0;
        char valueStart[32];
        int valueLength = 0;
        auto beginAttribute = [&] {
            inAttribute = true;
            hasValue = false;
            // Leaving name and nameLength as they are lets the new name continue the dropped one.
            if (carried) {
                carried = false;
            } else {
                name = 2166136261u;
                nameLength = 0;
            }
            value = 2166136261u;
            valueLength = 0;
        };
        auto addNameChar = [&](char c) {
            c = lower(c);
            name = hashBytes(name, c);
            if (nameLength < static_cast<int>(sizeof nameStart))
                nameStart[nameLength] = c;
            ++nameLength;
        };
        auto addValueChar = [&](char c) {
            value = hashBytes(value, c);
            if (valueLength < static_cast<int>(sizeof valueStart))
                valueStart[valueLength] = lower(c);
            ++valueLength;
        };
        // The full length is compared first, so a name or value cut off by its buffer cannot
        // match. The longest name asked for has 8 characters and the longest value 21, which fit
        // the buffers of 16 and 32.
        auto isName = [&](const char *n) {
            return nameLength == static_cast<int>(std::strlen(n)) &&
                   std::memcmp(nameStart, n, static_cast<size_t>(nameLength)) == 0;
        };
        auto isValue = [&](const char *v) {
            return valueLength == static_cast<int>(std::strlen(v)) &&
                   std::memcmp(valueStart, v, static_cast<size_t>(valueLength)) == 0;
        };
        // Does nothing when no attribute is open, so the states can call it freely. With 10 names
        // kept, 160 bytes in all, the next name costs 10 + 160 / 16 = 20 comparisons.
        auto endAttribute = [&] {
            if (!inAttribute)
                return;
            inAttribute = false;
            m_tree.compare(static_cast<std::int64_t>(attributes.size()) + keptNameBytes / 16);
            if (!keepName(name)) {
                // After a repeated name that had a value the next name starts afresh.
                carried = !hasValue;
                return; // a repeated name is dropped
            }
            keptNameBytes += nameLength;
            attributes.push_back({name, value});
            if (t.tag == GUMBO_TAG_FONT && (isName("color") || isName("face") || isName("size")))
                t.fontBreakout = true;
            if (t.tag == GUMBO_TAG_ANNOTATION_XML && isName("encoding") &&
                (isValue("text/html") || isValue("application/xhtml+xml")))
                t.htmlEncoding = true;
        };
        // Ends the last attribute and sums up the tag. Sorting by name makes the hash depend on
        // the set alone, so "<b x y>" and "<b y x>" are equal, as pushFormatting needs. An
        // attribute without a value hashes like one with an empty value.
        auto finish = [&](size_t next) {
            endAttribute();
            std::sort(attributes.begin(), attributes.end(),
                      [](const Attribute &a, const Attribute &b) { return a.name < b.name; });
            std::uint64_t h = 1469598103934665603ull;
            for (const Attribute &a : attributes)
                h = (h ^ ((static_cast<std::uint64_t>(a.name) << 32) | a.value)) * 1099511628211ull;
            t.attributes = h;
            t.attributeCount = static_cast<int>(attributes.size());
            t.names = &m_names;
            return next;
        };

        // Where a state does not advance j, the next turn looks at the same character in the new
        // state. No two states may hand a character back and forth, or the loop would not end.
        enum class State {
            BeforeName,
            Name,
            AfterName,
            BeforeValue,
            Quoted,
            AfterQuoted,
            Unquoted,
            SelfClosing
        };
        State state = State::BeforeName;
        char quote = 0;
        while (j < m_n) {
            const char c = m_s[j];
            switch (state) {
            case State::BeforeName:
                if (isSpace(c)) {
                    ++j;
                } else if (c == '/' || c == '>') {
                    state = State::AfterName;
                } else {
                    // A page refused already need not be read to the end of
                    // a tag of a million attributes.
                    if (m_tree.stopped())
                        return npos;
                    // '=' here starts a name holding it; a quote is part of a name.
                    beginAttribute();
                    addNameChar(c);
                    ++j;
                    state = State::Name;
                }
                break;
            case State::Name:
                if (isSpace(c) || c == '/' || c == '>') {
                    state = State::AfterName;
                } else if (c == '=') {
                    hasValue = true;
                    ++j;
                    state = State::BeforeValue;
                } else {
                    addNameChar(c);
                    ++j;
                }
                break;
            case State::AfterName:
                if (isSpace(c)) {
                    ++j;
                } else if (c == '/') {
                    // A name without a value ends here: "/" not followed by
                    // ">" starts the next attribute (<p a/b/c> has three).
                    endAttribute();
                    ++j;
                    state = State::SelfClosing;
                } else if (c == '=') {
                    hasValue = true;
                    ++j;
                    state = State::BeforeValue;
                } else if (c == '>') {
                    return finish(j + 1);
                } else {
                    // A second name after white space: the first one ends without a value, and c
                    // is taken up as the start of the second in State::Name.
                    endAttribute();
                    beginAttribute();
                    state = State::Name;
                }
                break;
            case State::BeforeValue:
                if (isSpace(c)) {
                    ++j;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                    ++j;
                    state = State::Quoted;
                } else if (c == '>') {
                    return finish(j + 1);
                } else {
                    state = State::Unquoted;
                }
                break;
            case State::Quoted: {
                // A quoted value may hold ">" and "/", so the closing quote is looked for before
                // anything else. Without one the tag does not end, and the scan is over.
                const void *p = std::memchr(m_s + j, quote, m_n - j);
                if (!p)
                    return npos;
                const size_t end = static_cast<size_t>(static_cast<const char *>(p) - m_s);
                for (size_t k = j; k < end; ++k)
                    addValueChar(m_s[k]);
                j = end + 1;
                endAttribute();
                state = State::AfterQuoted;
                break;
            }
            case State::AfterQuoted:
                if (isSpace(c)) {
                    ++j;
                    state = State::BeforeName;
                } else if (c == '/') {
                    ++j;
                    state = State::SelfClosing;
                } else if (c == '>') {
                    return finish(j + 1);
                } else {
                    state = State::BeforeName;
                }
                break;
            case State::Unquoted:
                // A "/" is part of an unquoted value: "<g a=x/>" has the value "x/" and is not
                // self-closing.
                if (isSpace(c)) {
                    ++j;
                    endAttribute();
                    state = State::BeforeName;
                } else if (c == '>') {
                    return finish(j + 1);
                } else {
                    addValueChar(c);
                    ++j;
                }
                break;
            case State::SelfClosing:
                // The "/" closes the element only right before ">"; anywhere else it separates
                // attributes as a space does.
                if (c == '>') {
                    t.selfClosing = true;
                    return finish(j + 1);
                }
                state = State::BeforeName;
                break;
            }
        }
        return npos;
    }

    // "</name" followed by white space, '/' or '>' ends raw text.
    bool isEndTagOf(size_t at, const char *name, int length) const
    {
        // at is the position of the "<". The byte after the name must exist and end it, so neither
        // "</title" at the end of the input nor "</titles>" ends a title.
        const size_t end = at + 2 + static_cast<size_t>(length);
        if (end >= m_n || m_s[at + 1] != '/')
            return false;
        for (int k = 0; k < length; ++k)
            if (lower(m_s[at + 2 + static_cast<size_t>(k)]) != name[k])
                return false;
        return isSpace(m_s[end]) || m_s[end] == '/' || m_s[end] == '>';
    }

    // Returns the position of the "<" of the end tag, or npos when the element does not end. Other
    // tags in the text, such as "</b>" in a title, are passed over one "<" at a time.
    size_t rawTextEnd(size_t from, const Token &t) const
    {
        const int length = std::min(t.nameLength, static_cast<int>(sizeof t.name));
        for (size_t k = from; k < m_n;) {
            const void *p = std::memchr(m_s + k, '<', m_n - k);
            if (!p)
                return npos;
            k = static_cast<size_t>(static_cast<const char *>(p) - m_s);
            if (isEndTagOf(k, t.name, length))
                return k;
            ++k;
        }
        return npos;
    }

    // The end of a script's text, following the tokenizer's escaped and
    // double-escaped states: inside "<!--" a "<script" hides the next
    // "</script>".
    size_t scriptEnd(size_t from) const
    {
        enum class S {
            Data,
            Escaped,
            DoubleEscaped
        };
        // In "<script><!-- <script> </script> --></script>" the inner start tag leads to
        // DoubleEscaped, the first end tag back to Escaped, and "-->" to Data, so the last end tag
        // is the one returned.
        S s = S::Data;
        size_t k = from;
        while (k < m_n) {
            const char c = m_s[k];
            if (s == S::Data) {
                const void *p = std::memchr(m_s + k, '<', m_n - k);
                if (!p)
                    return npos;
                k = static_cast<size_t>(static_cast<const char *>(p) - m_s);
                if (isEndTagOf(k, "script", 6))
                    return k;
                if (k + 3 < m_n && m_s[k + 1] == '!' && m_s[k + 2] == '-' && m_s[k + 3] == '-') {
                    s = S::Escaped;
                    // "<!--" then '-' or '>' can end the escape at once; the
                    // dash-dash state is entered with the second dash.
                    k += 4;
                    if (k < m_n && m_s[k] == '>') {
                        s = S::Data;
                        ++k;
                    } else {
                        while (k < m_n && m_s[k] == '-')
                            ++k;
                        if (k < m_n && m_s[k] == '>') {
                            s = S::Data;
                            ++k;
                        }
                    }
                    continue;
                }
                ++k;
                continue;
            }
            // Escaped or double escaped.
            if (c == '-' && k + 1 < m_n && m_s[k + 1] == '-') {
                // Two or more dashes and then ">" lead straight back to Data, from the
                // double-escaped state as well.
                k += 2;
                while (k < m_n && m_s[k] == '-')
                    ++k;
                if (k < m_n && m_s[k] == '>') {
                    s = S::Data;
                    ++k;
                }
                continue;
            }
            if (c == '<') {
                if (s == S::Escaped) {
                    if (isEndTagOf(k, "script", 6))
                        return k;
                    if (matchesNoCase(k + 1, "script") && k + 7 < m_n &&
                        (isSpace(m_s[k + 7]) || m_s[k + 7] == '/' || m_s[k + 7] == '>')) {
                        s = S::DoubleEscaped;
                        k += 8;
                        continue;
                    }
                } else if (k + 1 < m_n && m_s[k + 1] == '/' && matchesNoCase(k + 2, "script") && k + 8 < m_n &&
                           (isSpace(m_s[k + 8]) || m_s[k + 8] == '/' || m_s[k + 8] == '>')) {
                    s = S::Escaped;
                    // Nine bytes: "</script" and the character that ended the name.
                    k += 9;
                    continue;
                }
            }
            ++k;
        }
        return npos;
    }

    // Whether an attribute name is new in the current tag (and notes it).
    // Looking a name up stays cheap however many attributes a tag has.
    bool keepName(std::uint32_t name)
    {
        // The first 16 names are searched one by one and a set takes over from the 17th on, so a
        // tag with few attributes allocates none. Names are compared by their hashes. m_names is
        // filled in both cases, since it is what Token::names shows the model.
        constexpr size_t kScanLimit = 16;
        if (!m_nameSet) {
            if (std::find(m_names.begin(), m_names.end(), name) != m_names.end())
                return false;
            m_names.push_back(name);
            if (m_names.size() > kScanLimit)
                m_nameSet = std::make_unique<std::unordered_set<std::uint32_t>>(m_names.begin(), m_names.end());
            return true;
        }
        if (!m_nameSet->insert(name).second)
            return false;
        m_names.push_back(name);
        return true;
    }

    // Hashes of one name and its value; the texts themselves are not kept.
    struct Attribute {
        std::uint32_t name;
        std::uint32_t value;
    };

    const char *m_s;
    size_t m_n;
    TreeModel &m_tree;
    // May be an empty function, so run() tests it before each call.
    const std::function<bool()> &m_stopRequested;
    std::vector<Attribute> m_attributes;
    std::vector<std::uint32_t> m_names;
    std::unique_ptr<std::unordered_set<std::uint32_t>> m_nameSet;
};

// A frameset document keeps nothing open but nested framesets.
int framesetCount(QByteArrayView html)
{
    // Counts start tags wherever they appear, in comments and scripts too, and takes none off for
    // end tags, so the count may exceed the real nesting but does not fall short of it.
    // "<frameset" is 9 bytes long, the least that must be left for another match.
    int count = 0;
    const char *s = html.data();
    const size_t n = static_cast<size_t>(html.size());
    for (size_t k = 0; k + 9 <= n;) {
        const void *p = std::memchr(s + k, '<', n - k);
        if (!p)
            break;
        k = static_cast<size_t>(static_cast<const char *>(p) - s);
        if (k + 9 <= n && qstrnicmp(s + k + 1, "frameset", 8) == 0)
            ++count;
        ++k;
    }
    return count;
}

} // namespace

// Runs the scan with budgets made of a share of the page's size and a fixed base, then fills in
// the result. An empty page gives no work, no nodes and depth 3. When the scan ended early, work
// and nodes cover just the part read, so the flags must be looked at before the numbers.
HtmlNestingResult htmlNestingBound(QByteArrayView html, int limit, const std::function<bool()> &stopRequested)
{
    // Following a page costs a few steps per token; a page that needs far
    // more walks long stacks over and over, or makes the parser compare and
    // copy long attribute lists over and over, as the parser would.
    const auto size = static_cast<std::int64_t>(html.size());
    TreeModel tree(limit, kHtmlWorkPerByte * size + kHtmlWorkBase, size / kHtmlBytesPerNode + kHtmlNodesBase);
    Scanner(html, tree, stopRequested).run();
    HtmlNestingResult result;
    result.work = tree.work();
    result.nodes = tree.nodes();
    result.stopped = tree.interrupted();
    // The count is capped at limit + 1, enough to show that it is too many while the reported
    // depth stays small. With a limit of 2048, 5000 framesets give 2049 + 2 = 2051 and are
    // refused, while 2046 give 2048 and pass.
    result.depth = std::max(tree.depth(), std::min(framesetCount(html), limit + 1) + 2);
    result.tooDeep = tree.tooDeep() || result.depth > limit;
    result.tooCostly = tree.tooCostly();
    return result;
}

} // namespace corvala
