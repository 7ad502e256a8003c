/*
 * Parses a web page with gumbo, reads its tables by id and builds the request a browser would send
 * for one of its forms. The page is decoded, refused when too large, too deep or too costly,
 * parsed, then walked once to fill the lookups in Parsed that later calls share. Removing a table
 * or filling an input is recorded beside the tree and leaves gumbo's nodes alone, so node pointers
 * hold as long as the document. Both change what submission() collects, so they belong before it.
 * A document without a tree finds nothing.
 */
#include "core/exchange/html_document.h"

#include "core/exchange/gumbo_arena.h"
#include "core/exchange/html_nesting_bound.h"
#include "core/exchange/http_client.h"
#include "core/exchange/page_charset.h"

#include <QRandomGenerator>

#include <gumbo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvala {

namespace {

// Null for node types that hold no children, such as text and comments. Callers that already know
// the node is an element use the result without a null check, so element and template nodes must
// keep returning their vector.
const GumboVector *childrenOf(const GumboNode *node)
{
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    return nullptr;
}

bool isElement(const GumboNode *node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// The namespace counts too: an element inside SVG or MathML that shares its name with an HTML one
// does not match.
bool isTag(const GumboNode *node, GumboTag tag)
{
    return isElement(node) && node->v.element.tag == tag && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// Null means the attribute is absent; one written without a value, like "checked", gives an empty
// string. hasAttribute() depends on that difference. The pointer is into the parse's memory and
// lasts as long as the arena.
const char *attribute(const GumboNode *node, const char *name)
{
    if (!isElement(node))
        return nullptr;
    const GumboAttribute *attr = gumbo_get_attribute(&node->v.element.attributes, name);
    return attr ? attr->value : nullptr;
}

QString attributeText(const GumboNode *node, const char *name)
{
    const char *value = attribute(node, name);
    return value ? QString::fromUtf8(value) : QString();
}

bool hasAttribute(const GumboNode *node, const char *name)
{
    return attribute(node, name) != nullptr;
}

// The node must be an element, since v.element is read unchecked. For a tag gumbo does not know,
// the normalised name is empty, so the name is cut from the source text: "<My-Box a=1>" gives
// "my-box". The piece is a copy because gumbo_tag_from_original_text() narrows it in place. The
// source buffer must still be alive here.
QByteArray tagName(const GumboNode *node)
{
    const GumboElement &el = node->v.element;
    if (el.tag != GUMBO_TAG_UNKNOWN)
        return QByteArray(gumbo_normalized_tagname(el.tag));
    GumboStringPiece piece = el.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QByteArray(piece.data, static_cast<qsizetype>(piece.length)).toLower();
}

// innerHtml() writes no end tag for these and does not descend into them.
bool isVoidTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_FRAME:
        return true;
    default:
        return false;
    }
}

// The text inside these is not entity-decoded by an HTML parser, so innerHtml() writes it back
// unescaped; escaping would turn "a<b" in a script into "a&lt;b".
bool isRawTextTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
        return true;
    default:
        return false;
    }
}

// --- Serialising and rendering ----------------------------------------------

void appendEscaped(QString &out, const QString &text, bool attributeMode)
{
    // The two modes escape different characters: a<"b" becomes a&lt;"b" as text and
    // a<&quot;b&quot; as an attribute value. Ampersands and no-break spaces are escaped in both.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case 0xA0:
            out += QLatin1String("&nbsp;");
            break;
        case '"':
            if (attributeMode)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        case '<':
            if (!attributeMode)
                out += QLatin1String("&lt;");
            else
                out += c;
            break;
        case '>':
            if (!attributeMode)
                out += QLatin1String("&gt;");
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

// A lone CR, a lone LF and a CR LF pair each become one CR LF, so "a\rb\nc\r\nd" ends up with
// three equal breaks. Skipping the LF after a CR is what keeps a pair from being doubled, and
// makes a second pass harmless.
QString normaliseNewlines(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += QLatin1String("\r\n");
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

// Form encoding of bytes that are already in the form's charset: "a b&c" becomes "a+b%26c", and
// the UTF-8 bytes C3 A9 become "%C3%A9". Because "&", "=" and "+" in the data are escaped, the
// separators submission() adds stay unambiguous.
QByteArray urlEncodeBytes(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2);
    for (char ch : bytes) {
        // Plain char may be signed; without the cast a byte above 0x7F could be negative, and the
        // shift below would index before the table.
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ')
            out += '+';
        else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' ||
                 c == '.' || c == '_')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// An attribute's address as browsers take it: C0 controls and spaces around
// it dropped, and tabs and line breaks inside it too.
QString browserUrlText(const QString &text)
{
    // Text made up of nothing but controls and spaces ends with from equal to to and gives an
    // empty string, which submission() treats like a missing action. Spaces in the middle are
    // kept.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].unicode() <= 0x20)
        ++from;
    while (to > from && text[to - 1].unicode() <= 0x20)
        --to;
    QString out = text.sliced(from, to - from);
    out.remove(u'\t');
    out.remove(u'\n');
    out.remove(u'\r');
    return out;
}

// Browsers read "http:/x/y" and "http:x/y" on an http page as paths on the
// page's own host: a reference that repeats the base's web scheme without
// "//" after it is relative. QUrl would take it as an address without a host,
// and libcurl would send it to the host "x".
QString sameSchemeReference(const QString &reference, const QUrl &base)
{
    const qsizetype colon = reference.indexOf(u':');
    if (colon <= 0)
        return reference;
    const QString scheme = reference.first(colon).toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || scheme != base.scheme().toLower())
        return reference;
    const QStringView rest = QStringView(reference).sliced(colon + 1);
    // Browsers read a backslash in a web address as a slash, so "http:\\host" also counts as a
    // full address.
    auto isSlash = [](QChar c) { return c == u'/' || c == u'\\'; };
    if (rest.size() >= 2 && isSlash(rest[0]) && isSlash(rest[1]))
        return reference;
    return rest.toString();
}

// The name goes between quotes in a header line, where a quote would end it and a line break would
// start a new header. It runs on the encoded bytes, after line breaks were made uniform, so a
// break in a name comes out as "%0D%0A".
QByteArray multipartEscape(QByteArray name)
{
    name.replace("\"", "%22");
    name.replace("\r", "%0D");
    name.replace("\n", "%0A");
    return name;
}

} // namespace

// ---------------------------------------------------------------------------

struct HtmlDocument::Parsed {
    QByteArray source;                 // gumbo points into this buffer
    std::unique_ptr<GumboArena> arena; // owns every node of output
    GumboOutput *output = nullptr;
    // Kept apart from a null output: a page refused for its size or its nesting leaves this false,
    // so wasStopped() can tell it from a walk that was cut short.
    bool stopped = false;
    // Every element in document order (template contents left out), and
    // where each one's subtree ends in that order: [index, end).
    std::vector<const GumboNode *> elements;
    // Ends are filled in when the walk leaves an element, so a span can be relied on once the
    // constructor is done. An element at index 3 with four elements below it has [3, 8).
    std::unordered_map<const GumboNode *, std::pair<std::uint32_t, std::uint32_t>> spans;
    std::vector<const GumboNode *> tables;
    std::vector<const GumboNode *> forms;
    // Looked up once per page rather than by walking all elements for each
    // control: a page of many forms and inputs would otherwise cost their
    // product.
    QHash<QByteArray, const GumboNode *> firstWithId;
    // Keys are names exactly as written, so the lookup is case-sensitive. The lists are in
    // document order, which lets fillInput() and findForm() take the first entry that is not
    // removed. formsByName holds indexes into forms.
    QHash<QString, std::vector<const GumboNode *>> inputsByName;
    QHash<QString, std::vector<int>> formsByName;
    std::vector<const GumboNode *> pointerForms; // forms written with a start tag, tree order
    std::vector<size_t> pointerFormReach;        // largest start offset among pointerForms[0..i]
    std::vector<qsizetype> formEnds;             // source offsets of "</form", ascending
    QUrl baseUrl;
    // Tables hidden by remove(). Their nodes stay in the tree and in the lookups above, so whoever
    // reads those has to ask isRemoved() or skip members of this set.
    std::set<const GumboNode *> removed;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> removedSpans;
    // Values given to fillInput(), keyed by node; an entry wins over the input's own value
    // attribute, even when it is empty.
    std::map<const GumboNode *, QString> filled;

    void remove(const GumboNode *table)
    {
        // A repeated removal ends here, so no span is listed twice.
        if (!removed.insert(table).second)
            return;
        const auto span = spans.find(table);
        if (span != spans.end())
            removedSpans.push_back(span->second);
    }

    // Whether the node lies inside a removed table: a look at each removed
    // table's span, not a walk up the node's ancestors.
    bool isRemoved(const GumboNode *node) const
    {
        if (removed.empty())
            return false;
        const auto span = spans.find(node);
        // A node the index leaves out, such as one inside a template, has no span; for it the
        // ancestors are walked after all.
        if (span == spans.end()) {
            for (const GumboNode *n = node; n; n = n->parent)
                if (removed.count(n))
                    return true;
            return false;
        }
        // An element lies inside a table exactly when its own index falls in the table's span.
        // With a removed table at [3, 8), indexes 3 to 7 are hidden, the table itself included,
        // and 8 is the first element after it.
        const std::uint32_t at = span->second.first;
        for (const auto &[from, to] : removedSpans)
            if (at >= from && at < to)
                return true;
        return false;
    }

    // The first match in document order that is not removed, with the id compared without regard
    // to case. Of two tables sharing an id, the second becomes reachable once the first is
    // removed. A table nested in a removed one is not found either.
    const GumboNode *findTable(QStringView id) const
    {
        for (const GumboNode *table : tables) {
            const char *value = attribute(table, "id");
            if (value && QString::fromUtf8(value).compare(id, Qt::CaseInsensitive) == 0 && !isRemoved(table))
                return table;
        }
        return nullptr;
    }

    // The rows of a table: head rows, then body rows (direct or in tbody),
    // then foot rows, each group in tree order.
    std::vector<const GumboNode *> rowsOf(const GumboNode *table) const
    {
        // Rows are collected per group because a tfoot may be written before the tbody, yet
        // belongs last. Only direct children and the direct children of sections are looked at, so
        // the rows of a table nested in a cell do not mix with these.
        std::vector<const GumboNode *> head, body, foot;
        const GumboVector *children = childrenOf(table);
        for (unsigned i = 0; i < children->length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children->data[i]);
            if (removed.count(child))
                continue;
            if (isTag(child, GUMBO_TAG_TR)) {
                body.push_back(child);
                continue;
            }
            std::vector<const GumboNode *> *group = isTag(child, GUMBO_TAG_THEAD)   ? &head
                                                    : isTag(child, GUMBO_TAG_TBODY) ? &body
                                                    : isTag(child, GUMBO_TAG_TFOOT) ? &foot
                                                                                    : nullptr;
            if (!group)
                continue;
            const GumboVector *rows = childrenOf(child);
            for (unsigned r = 0; r < rows->length; ++r) {
                const auto *row = static_cast<const GumboNode *>(rows->data[r]);
                if (isTag(row, GUMBO_TAG_TR) && !removed.count(row))
                    group->push_back(row);
            }
        }
        head.insert(head.end(), body.begin(), body.end());
        head.insert(head.end(), foot.begin(), foot.end());
        return head;
    }

    // Direct td and th children in tree order. A cell spanning several columns is one entry, so
    // positions count cells as written and not visual columns.
    std::vector<const GumboNode *> cellsOf(const GumboNode *row) const
    {
        std::vector<const GumboNode *> cells;
        const GumboVector *children = childrenOf(row);
        for (unsigned i = 0; i < children->length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children->data[i]);
            if ((isTag(child, GUMBO_TAG_TD) || isTag(child, GUMBO_TAG_TH)) && !removed.count(child))
                cells.push_back(child);
        }
        return cells;
    }

    // Inner HTML with element names in capitals, the way the old engine
    // serialised it ("a<BR>b").
    QString innerHtml(const GumboNode *element) const
    {
        QString out;
        // An explicit stack in place of recursion, so deep markup costs heap and not the thread's
        // stack. next is the child to visit when the walk comes back to this node.
        struct Frame {
            const GumboNode *node;
            unsigned next;
        };
        std::vector<Frame> stack{{element, 0}};
        while (!stack.empty()) {
            // This reference dies with any push or pop on the stack, which is why the node is
            // copied out before the pop below and the frame is not used after a push.
            Frame &frame = stack.back();
            const GumboVector *children = childrenOf(frame.node);
            if (!children || frame.next >= children->length) {
                const GumboNode *done = frame.node;
                stack.pop_back();
                // The starting element gets no tags of its own, since inner HTML is wanted. A cell
                // holding a<b>x</b><br>c gives a<B>x</B><BR>c.
                if (done != element && !isVoidTag(done->v.element.tag))
                    out += QLatin1String("</") + QString::fromUtf8(tagName(done).toUpper()) + u'>';
                continue;
            }
            const auto *child = static_cast<const GumboNode *>(children->data[frame.next++]);
            // A nested table that was removed earlier is left out of the cell around it.
            if (removed.count(child))
                continue;
            switch (child->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                out += u'<' + QString::fromUtf8(tagName(child).toUpper());
                const GumboVector &attrs = child->v.element.attributes;
                for (unsigned a = 0; a < attrs.length; ++a) {
                    const auto *attr = static_cast<const GumboAttribute *>(attrs.data[a]);
                    out += u' ' + QString::fromUtf8(attr->name) + QLatin1String("=\"");
                    appendEscaped(out, QString::fromUtf8(attr->value), true);
                    out += u'"';
                }
                out += u'>';
                // A void element gets no frame, and so no end tag either.
                if (!isVoidTag(child->v.element.tag))
                    stack.push_back({child, 0});
                break;
            }
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE: {
                const QString text = QString::fromUtf8(child->v.text.text);
                const GumboNode *parent = child->parent;
                if (parent && isElement(parent) && isRawTextTag(parent->v.element.tag))
                    out += text;
                else
                    appendEscaped(out, text, false);
                break;
            }
            case GUMBO_NODE_CDATA:
                out += QLatin1String("<![CDATA[") + QString::fromUtf8(child->v.text.text) + QLatin1String("]]>");
                break;
            case GUMBO_NODE_COMMENT:
                out += QLatin1String("<!--") + QString::fromUtf8(child->v.text.text) + QLatin1String("-->");
                break;
            default:
                break;
            }
        }
        return out;
    }

    // The text a cell shows: markup removed, white space collapsed as it is
    // rendered, a line break element as a line break, no leading or trailing
    // space.
    QString renderedText(const GumboNode *element) const
    {
        QString out;
        // Remembers white space that was seen but not yet written. It is shared by all text nodes
        // of the element, so "a <b> b</b>" has one space. At the start and after a line break it
        // is dropped, and at the end it is never written: " a  b<br> c " gives "a b", a break,
        // then "c".
        bool pendingSpace = false;
        auto appendText = [&](const char *utf8) {
            const QString text = QString::fromUtf8(utf8);
            for (QChar c : text) {
                if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                    pendingSpace = true;
                    continue;
                }
                if (pendingSpace && !out.isEmpty() && !out.endsWith(u'\n'))
                    out += u' ';
                pendingSpace = false;
                // A no-break space shows as a plain space but is not collapsed: two in a row stay
                // two, and one at the start is kept.
                out += (c.unicode() == 0xA0) ? QChar(u' ') : c;
            }
        };
        std::vector<const GumboNode *> stack{element};
        while (!stack.empty()) {
            const GumboNode *node = stack.back();
            stack.pop_back();
            if (node != element && removed.count(node))
                continue;
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                node->type == GUMBO_NODE_CDATA) {
                appendText(node->v.text.text);
                continue;
            }
            if (!isElement(node))
                continue;
            const GumboTag tag = node->v.element.tag;
            // The contents of these are not shown on the page.
            if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || node->type == GUMBO_NODE_TEMPLATE ||
                tag == GUMBO_TAG_NOSCRIPT)
                continue;
            if (tag == GUMBO_TAG_BR) {
                out += u'\n';
                pendingSpace = false;
                continue;
            }
            const GumboVector *children = childrenOf(node);
            // Pushed from last to first, so that popping visits the children in document order.
            for (unsigned i = children->length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
        }
        return out;
    }

    // The form a control belongs to, as a browser associates them: its form
    // attribute, else its form ancestor (ancestorForm, known to the caller's
    // walk), else the form whose start tag the parser saw last before it
    // with no "</form>" in between (forms put around table rows end up empty
    // in the tree, yet own the inputs of the rows they were written around).
    const GumboNode *ownerForm(const GumboNode *control, const GumboNode *ancestorForm) const
    {
        // A form attribute settles the matter even when it names nothing usable: the control then
        // has no owner, and the ancestor is not tried.
        if (const char *formId = attribute(control, "form")) {
            const GumboNode *el = firstWithId.value(QByteArray(formId), nullptr);
            return el && isTag(el, GUMBO_TAG_FORM) ? el : nullptr;
        }
        if (ancestorForm)
            return ancestorForm;
        // The last form before the first one that starts at or after the
        // control: the first reach at or past it marks that form.
        const size_t at = control->v.element.start_pos.offset;
        const auto past = std::lower_bound(pointerFormReach.begin(), pointerFormReach.end(), at);
        if (past == pointerFormReach.begin())
            return nullptr;
        // With forms starting at 100 and 500 and a control at 300, the search stops at 500 and the
        // candidate is the form at 100. If no form starts before the control, the search stops at
        // the beginning and there is no owner.
        const GumboNode *candidate = pointerForms[static_cast<size_t>(past - pointerFormReach.begin()) - 1];
        const auto from = static_cast<qsizetype>(candidate->v.element.start_pos.offset);
        // The first "</form" after the candidate's start decides. For a form at 100 and a control
        // at 300, one at 200 closes the form before the control, while one at 400 leaves the
        // control inside.
        const auto end = std::upper_bound(formEnds.begin(), formEnds.end(), from);
        if (end != formEnds.end() && *end < static_cast<qsizetype>(at))
            return nullptr;
        return candidate;
    }

    // The form's controls that can be sent, in document order: inputs,
    // selects and text areas it owns, not disabled (by themselves or a
    // disabled fieldset around them), not in a datalist and not in a removed
    // table. One walk of the tree that carries what the ancestors decide,
    // instead of a walk up the ancestors of every control.
    std::vector<const GumboNode *> controlsOf(const GumboNode *form) const
    {
        struct Context {
            bool removed = false;
            bool disabled = false;
            bool datalist = false;
            const GumboNode *form = nullptr;
        };
        struct Frame {
            const GumboNode *node;
            unsigned next;
            Context context;
        };
        std::vector<const GumboNode *> controls;
        // The walk starts at the document and not at the form, because a control can belong to a
        // form it is not inside. Calling this needs a parsed tree; submission() gets here only
        // with a form taken from one.
        std::vector<Frame> stack{{output->document, 0, {}}};
        while (!stack.empty()) {
            Frame &frame = stack.back();
            const GumboVector *children = frame.node->type == GUMBO_NODE_TEMPLATE ? nullptr : childrenOf(frame.node);
            if (!children || frame.next >= children->length) {
                stack.pop_back();
                continue;
            }
            const auto *el = static_cast<const GumboNode *>(children->data[frame.next++]);
            if (!isElement(el))
                continue;
            const Context &around = frame.context;
            const GumboTag tag = el->v.element.tag;
            // The context is that of the ancestors; what the element itself contributes is added
            // afterwards and reaches its children alone.
            if (el->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
                (tag == GUMBO_TAG_INPUT || tag == GUMBO_TAG_SELECT || tag == GUMBO_TAG_TEXTAREA) && !around.removed &&
                !around.disabled && !around.datalist && !hasAttribute(el, "disabled") &&
                ownerForm(el, around.form) == form)
                controls.push_back(el);
            // A copy, not a reference: the push below may move the stack's storage, and with it
            // the frame that around points into.
            Context inside = around;
            inside.removed = inside.removed || removed.count(el) > 0;
            inside.disabled = inside.disabled || (isTag(el, GUMBO_TAG_FIELDSET) && hasAttribute(el, "disabled"));
            inside.datalist = inside.datalist || tag == GUMBO_TAG_DATALIST;
            // The nearest form wins over one further out.
            if (isTag(el, GUMBO_TAG_FORM))
                inside.form = el;
            stack.push_back({el, 0, inside});
        }
        return controls;
    }
};

namespace {

// Elements walked between two looks at whether the parse is to stop.
constexpr std::size_t kStopCheckElements = 64 * 1024;
// Pages up to this size are parsed on the calling thread even when the
// parse may be stopped: they take a few milliseconds at most.
constexpr qsizetype kInlineParseBytes = 256 * 1024;

// Counts live GumboJob objects, not callers waiting. A parse left behind by a stop stays counted
// until its thread lets go of the job.
std::atomic_int g_parsesRunning{0};

// One gumbo parse, shared between the thread that runs it and the thread
// that waits for it; whichever lets go last frees it.
struct GumboJob {
    GumboJob() { ++g_parsesRunning; }
    ~GumboJob() { --g_parsesRunning; }
    GumboJob(const GumboJob &) = delete;
    GumboJob &operator=(const GumboJob &) = delete;

    QByteArray source;
    // Held by pointer because the arena must not move: gumbo's blocks link back to the list head
    // inside it. Handing the pointer over leaves the arena where it is.
    std::unique_ptr<GumboArena> arena = std::make_unique<GumboArena>();
    GumboOutput *output = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    void run()
    {
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0; // the errors are of no use here and cost memory
        options.allocator = &GumboArena::allocate;
        options.deallocator = &GumboArena::deallocate;
        options.userdata = arena.get();
        GumboOutput *parsed =
            gumbo_parse_with_options(&options, source.constData(), static_cast<size_t>(source.size()));
        // The parse itself runs without the lock, so the waiting thread can keep polling. The lock
        // covers just the handover of the result, with output set before done can be seen.
        const std::lock_guard lock(mutex);
        output = parsed;
        done = true;
        finished.notify_all();
    }
};

} // namespace

// gumbo cannot be stopped once it runs. A parse that may have to stop runs
// on a thread of its own while this thread watches stopRequested; when it
// says stop, this thread returns at once and leaves the parse to finish and
// free itself. The work check before bounds how long that takes.
bool HtmlDocument::runGumbo(Parsed &p, const std::function<bool()> &stopRequested)
{
    auto job = std::make_shared<GumboJob>();
    // Both byte arrays share one buffer, as Qt copies on write. gumbo's pointers into the source
    // therefore stay good in Parsed after the job is gone, as long as neither copy is modified.
    job->source = p.source;
    if (!stopRequested || p.source.size() <= kInlineParseBytes) {
        job->run();
    } else {
        try {
            // The thread holds its own reference to the job, so source and arena outlive this call
            // when it returns early.
            std::thread([job] { job->run(); }).detach();
        } catch (const std::system_error &) {
            job->run(); // no thread to be had: parse here
        }
        // Taken only after the parse was started: run() locks the same mutex, and the fallback
        // above would deadlock if this thread already held it.
        std::unique_lock lock(job->mutex);
        while (!job->done) {
            if (stopRequested())
                return false;
            // The wait gives up the mutex so that run() can finish. It ends at once when the parse
            // is done, and otherwise after 20 ms to ask about stopping again. The loop tests done
            // itself, so a notification sent before the wait or a spurious wake does no harm.
            job->finished.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    // For a parse on the calling thread this is the first look at the stop request since the parse
    // began.
    if (stopRequested && stopRequested())
        return false;
    // The worker may still hold the job at this point, but run() touches neither arena nor output
    // once done is set.
    p.arena = std::move(job->arena);
    p.output = job->output;
    return p.output != nullptr;
}

// An empty document: no tree, so lookups find nothing and isEmpty() is true.
HtmlDocument::HtmlDocument() : m_parsed(std::make_unique<Parsed>()), m_charset("UTF-8") {}

HtmlDocument::HtmlDocument(const QString &html, const QUrl &address, const QByteArray &charset,
                           const std::function<bool()> &stopRequested)
    : m_parsed(std::make_unique<Parsed>()), m_address(address), m_charset(charset)
{
    // The charset the page was read with; a label is taken as the list of
    // labels takes it, and anything else as UTF-8.
    if (!isCanonicalCharset(m_charset))
        m_charset = canonicalCharset(m_charset);
    if (m_charset.isEmpty())
        m_charset = "UTF-8";
    Parsed &p = *m_parsed;
    p.source = html.toUtf8();
    // The limit applies to the UTF-8 form of the page. A page over it is refused whole and not
    // cut, so no table can come out incomplete.
    if (p.source.isEmpty() || p.source.size() > kMaxBytes) {
        p.source.clear();
        return;
    }
    const HtmlNestingResult nesting = htmlNestingBound(p.source, kMaxDepth, stopRequested);
    if (nesting.stopped) {
        p.stopped = true;
        p.source.clear();
        return;
    }
    if (nesting.tooDeep || nesting.tooCostly) {
        p.source.clear();
        return;
    }
    if (!runGumbo(p, stopRequested)) {
        p.stopped = true;
        return;
    }

    // One walk with a frame per open element, so that each element's span
    // (its subtree's place in document order) is known when it closes.
    struct Frame {
        const GumboNode *node;
        unsigned next;
    };
    std::vector<Frame> stack{{p.output->document, 0}};
    std::size_t nextCheck = kStopCheckElements;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        // Template contents are inert: no tables or forms from there.
        const GumboVector *children = frame.node->type == GUMBO_NODE_TEMPLATE ? nullptr : childrenOf(frame.node);
        if (!children || frame.next >= children->length) {
            // The document node is the one frame without a span. All descendants were appended
            // while this element was open, so the current element count is the end of its subtree.
            if (isElement(frame.node))
                p.spans[frame.node].second = static_cast<std::uint32_t>(p.elements.size());
            stack.pop_back();
            continue;
        }
        const auto *node = static_cast<const GumboNode *>(children->data[frame.next++]);
        if (!isElement(node))
            continue;
        // Must come before the append: the count at this moment is the index the element is about
        // to get. The end stays 0 until the element closes.
        p.spans.emplace(node, std::pair<std::uint32_t, std::uint32_t>(p.elements.size(), 0));
        p.elements.push_back(node);
        if (stopRequested && p.elements.size() >= nextCheck) {
            if (stopRequested()) {
                // Nothing half-indexed may stay behind.
                m_parsed = std::make_unique<Parsed>();
                // The old Parsed is gone now, and p, stack and frame refer to it or to its nodes,
                // so nothing but the return may follow.
                m_parsed->stopped = true;
                return;
            }
            nextCheck += kStopCheckElements;
        }
        // When an id is used more than once the first element keeps it, as in a browser's lookup
        // by id.
        if (const char *id = attribute(node, "id")) {
            const QByteArray key(id);
            if (!p.firstWithId.contains(key))
                p.firstWithId.insert(key, node);
        }
        if (isTag(node, GUMBO_TAG_TABLE)) {
            p.tables.push_back(node);
        } else if (isTag(node, GUMBO_TAG_FORM)) {
            const int index = static_cast<int>(p.forms.size());
            p.forms.push_back(node);
            if (const char *name = attribute(node, "name"))
                p.formsByName[QString::fromUtf8(name)].push_back(index);
            if (node->v.element.original_tag.length > 0) {
                const size_t offset = node->v.element.start_pos.offset;
                p.pointerForms.push_back(node);
                // A running maximum, because tree order can differ from source order where the
                // parser moved content out of a table. Starts at 100, 50 and 500 are stored as
                // 100, 100 and 500, which stays ascending as the binary search in ownerForm()
                // requires.
                p.pointerFormReach.push_back(p.pointerFormReach.empty() ? offset
                                                                        : std::max(p.pointerFormReach.back(), offset));
            }
        } else if (isTag(node, GUMBO_TAG_INPUT)) {
            if (const char *name = attribute(node, "name"))
                p.inputsByName[QString::fromUtf8(name)].push_back(node);
        } else if (isTag(node, GUMBO_TAG_BASE) && p.baseUrl.isEmpty() && hasAttribute(node, "href")) {
            p.baseUrl = m_address.resolved(QUrl(attributeText(node, "href").trimmed()));
        }
        stack.push_back({node, 0});
    }
    // Positions are found in rising order, which the binary search in ownerForm() relies on. The
    // comparison ignores case and stops at the byte array's terminating zero, so a "</" at the
    // very end is not read past.
    for (qsizetype pos = 0; (pos = p.source.indexOf("</", pos)) >= 0; pos += 2)
        if (qstrnicmp(p.source.constData() + pos, "</form", 6) == 0)
            p.formEnds.push_back(pos);
}

HtmlDocument::~HtmlDocument() = default;

std::unique_ptr<HtmlDocument> HtmlDocument::fromBytes(QByteArrayView body, QByteArrayView contentType,
                                                      const QUrl &address, const std::function<bool()> &stopRequested)
{
    // The charset found here serves twice: it decodes the body, and it is kept so that
    // submission() can encode the form's data to match the page.
    const QByteArray charset = pageCharset(body, contentType);
    if (stopRequested && stopRequested()) {
        auto stopped = std::make_unique<HtmlDocument>();
        stopped->m_parsed->stopped = true;
        return stopped;
    }
    return std::make_unique<HtmlDocument>(decodeLenient(body, charset), address, charset, stopRequested);
}

bool HtmlDocument::isEmpty() const
{
    // True for a default-constructed document, a refused page and a stopped one alike;
    // wasStopped() helps tell them apart.
    return m_parsed->output == nullptr;
}

int HtmlDocument::parsesRunning()
{
    return g_parsesRunning.load();
}

bool HtmlDocument::wasStopped() const
{
    return m_parsed->stopped;
}

bool HtmlDocument::hasTable(QStringView id) const
{
    return m_parsed->findTable(id) != nullptr;
}

// Gives one list per row and the inner HTML of one cell per entry. A row without cells still adds
// an empty list, so list positions match the table's rows. rows is cleared even when the table is
// not found. With remove set, the table is hidden from later lookups and from form submissions.
bool HtmlDocument::readTableCells(QStringView id, bool remove, QList<QStringList> &rows)
{
    rows.clear();
    const GumboNode *table = m_parsed->findTable(id);
    if (!table)
        return false;
    for (const GumboNode *row : m_parsed->rowsOf(table)) {
        QStringList cells;
        for (const GumboNode *cell : m_parsed->cellsOf(row))
            cells.append(m_parsed->innerHtml(cell));
        rows.append(cells);
    }
    if (remove)
        m_parsed->remove(table);
    return true;
}

bool HtmlDocument::readTableRows(QStringView id, bool remove, QStringList &texts)
{
    texts.clear();
    const GumboNode *table = m_parsed->findTable(id);
    if (!table)
        return false;
    for (const GumboNode *row : m_parsed->rowsOf(table)) {
        QString text;
        // Cell texts are joined with nothing between them: cells "1" and "2" give "12".
        for (const GumboNode *cell : m_parsed->cellsOf(row))
            text += m_parsed->renderedText(cell);
        texts.append(text);
    }
    if (remove)
        m_parsed->remove(table);
    return true;
}

bool HtmlDocument::removeTable(QStringView id)
{
    const GumboNode *table = m_parsed->findTable(id);
    if (!table)
        return false;
    m_parsed->remove(table);
    return true;
}

// Sets the first input of that name that is not in a removed table, and a later call with the same
// name replaces the value. False means there is no such input. Select boxes and text areas are not
// reached, and filling a checkbox does not check it.
bool HtmlDocument::fillInput(QStringView name, const QString &value)
{
    const auto inputs = m_parsed->inputsByName.constFind(name.toString());
    if (inputs == m_parsed->inputsByName.cend())
        return false;
    for (const GumboNode *el : *inputs) {
        if (!m_parsed->isRemoved(el)) {
            m_parsed->filled[el] = value;
            return true;
        }
    }
    return false;
}

std::optional<HtmlForm> HtmlDocument::findForm(QStringView name) const
{
    const auto forms = m_parsed->formsByName.constFind(name.toString());
    if (forms == m_parsed->formsByName.cend())
        return std::nullopt;
    for (int i : *forms)
        if (!m_parsed->isRemoved(m_parsed->forms[static_cast<size_t>(i)]))
            return HtmlForm{i, name.toString()};
    return std::nullopt;
}

// Builds the request without sending it. The order is: charset, target address, method and
// encoding, the controls' entries, the encoded body, then the final address check. No value comes
// back for an unknown or removed form, or for an address that is not a web address with a host.
std::optional<FormSubmission> HtmlDocument::submission(const HtmlForm &form) const
{
    const Parsed &p = *m_parsed;
    if (form.index < 0 || static_cast<size_t>(form.index) >= p.forms.size())
        return std::nullopt;
    const GumboNode *formNode = p.forms[static_cast<size_t>(form.index)];
    if (p.isRemoved(formNode))
        return std::nullopt;

    FormSubmission sub;

    const char *accept = attribute(formNode, "accept-charset");
    const QByteArray charset = formCharset(accept ? QByteArrayView(accept) : QByteArrayView(), m_charset);
    sub.charset = charset;

    // Action, resolved against the document's base address as a browser
    // resolves it; refused unless it names a host.
    const QUrl base = p.baseUrl.isValid() && !p.baseUrl.isEmpty() ? p.baseUrl : m_address;
    const QString action = browserUrlText(attributeText(formNode, "action"));
    const QUrl target = action.isEmpty() ? m_address : base.resolved(QUrl(sameSchemeReference(action, base)));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;

    const QString method = attributeText(formNode, "method").trimmed().toLower();
    // Whatever is not "post", a missing method included, is sent as GET.
    sub.method = method == QLatin1String("post") ? FormSubmission::Method::Post : FormSubmission::Method::Get;
    const QString enctype = attributeText(formNode, "enctype").trimmed().toLower();
    enum class Encoding {
        UrlEncoded,
        Multipart,
        TextPlain
    };
    // enctype matters for POST alone; GET data goes into the address and is therefore URL-encoded
    // whatever the form says.
    Encoding encoding = Encoding::UrlEncoded;
    if (sub.method == FormSubmission::Method::Post) {
        if (enctype == QLatin1String("multipart/form-data"))
            encoding = Encoding::Multipart;
        else if (enctype == QLatin1String("text/plain"))
            encoding = Encoding::TextPlain;
    }

    // The successful controls, in document order.
    struct Entry {
        QString name;
        QString value;
        bool isFile = false;
    };
    std::vector<Entry> entries;
    for (const GumboNode *el : p.controlsOf(formNode)) {
        const GumboTag tag = el->v.element.tag;
        const QString name = attributeText(el, "name");
        // Controls without a name are not part of a submission.
        if (name.isEmpty())
            continue;

        if (tag == GUMBO_TAG_INPUT) {
            const QString type = attributeText(el, "type").trimmed().toLower();
            // A button is sent only when it is the one pressed, and here no button is pressed.
            if (type == QLatin1String("submit") || type == QLatin1String("reset") || type == QLatin1String("button") ||
                type == QLatin1String("image"))
                continue;
            const auto filled = p.filled.find(el);
            QString value = filled != p.filled.end() ? filled->second : attributeText(el, "value");
            if (type == QLatin1String("checkbox") || type == QLatin1String("radio")) {
                if (!hasAttribute(el, "checked"))
                    continue;
                // A checked box without a value attribute sends "on", while value="" sends an
                // empty value. A filled value is kept in either case.
                if (filled == p.filled.end() && !hasAttribute(el, "value"))
                    value = QStringLiteral("on");
            } else if (type == QLatin1String("file")) {
                // No file is ever chosen, so the entry has an empty value, and isFile makes the
                // multipart body add an empty file name.
                entries.push_back({name, QString(), true});
                continue;
            } else if (type == QLatin1String("hidden") &&
                       name.compare(QLatin1String("_charset_"), Qt::CaseInsensitive) == 0) {
                // By convention this field tells the server which charset the data is in, so it
                // overrides both the page's value and a filled one.
                value = QString::fromLatin1(charset);
            } else if (type.isEmpty() || type == QLatin1String("text") || type == QLatin1String("search") ||
                       type == QLatin1String("tel") || type == QLatin1String("password") ||
                       type == QLatin1String("url") || type == QLatin1String("email")) {
                // Single-line fields cannot hold a line break.
                value.remove(u'\r');
                value.remove(u'\n');
            }
            entries.push_back({name, value});
        } else if (tag == GUMBO_TAG_TEXTAREA) {
            QString value;
            const GumboVector *children = childrenOf(el);
            for (unsigned i = 0; i < children->length; ++i) {
                const auto *child = static_cast<const GumboNode *>(children->data[i]);
                if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
                    value += QString::fromUtf8(child->v.text.text);
            }
            entries.push_back({name, value});
        } else { // select
            std::vector<const GumboNode *> options;
            // Options are taken from the select itself and from option groups, in document order;
            // other elements are not entered. Children are pushed in reverse for the same reason
            // as in renderedText().
            std::vector<const GumboNode *> stack;
            const GumboVector *children = childrenOf(el);
            for (unsigned i = children->length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
            while (!stack.empty()) {
                const GumboNode *n = stack.back();
                stack.pop_back();
                if (!isElement(n))
                    continue;
                if (n->v.element.tag == GUMBO_TAG_OPTION) {
                    options.push_back(n);
                    continue;
                }
                if (n->v.element.tag == GUMBO_TAG_OPTGROUP) {
                    const GumboVector *kids = childrenOf(n);
                    for (unsigned i = kids->length; i > 0; --i)
                        stack.push_back(static_cast<const GumboNode *>(kids->data[i - 1]));
                }
            }
            // Without a value attribute the option's visible text is sent, with runs of white
            // space reduced to single spaces. An empty value attribute counts as a value.
            auto optionValue = [&](const GumboNode *option) {
                if (hasAttribute(option, "value"))
                    return attributeText(option, "value");
                return p.renderedText(option).simplified();
            };
            auto optionDisabled = [&](const GumboNode *option) {
                return hasAttribute(option, "disabled") ||
                       (option->parent && isTag(option->parent, GUMBO_TAG_OPTGROUP) &&
                        hasAttribute(option->parent, "disabled"));
            };
            const bool multiple = hasAttribute(el, "multiple");
            std::vector<const GumboNode *> selected;
            for (const GumboNode *option : options)
                if (hasAttribute(option, "selected"))
                    selected.push_back(option);
            if (!multiple) {
                // One choice shows: the last marked one, else the first
                // option that can be chosen (a drop-down always shows one).
                if (selected.size() > 1)
                    selected.erase(selected.begin(), selected.end() - 1);
                // A select with size 5, say, is a list that may show no choice, so the first
                // option is not assumed for it. A size that is not a number reads as 0 and counts
                // as a drop-down.
                const QString size = attributeText(el, "size").trimmed();
                if (selected.empty() && (size.isEmpty() || size.toInt() <= 1)) {
                    for (const GumboNode *option : options)
                        if (!optionDisabled(option)) {
                            selected.push_back(option);
                            break;
                        }
                }
            }
            // A multiple select adds one entry per chosen option, all under the same name.
            for (const GumboNode *option : selected)
                if (!optionDisabled(option))
                    entries.push_back({name, optionValue(option)});
        }
    }

    // Done once for every encoding, and before the text is turned into bytes and escaped.
    for (Entry &e : entries) {
        e.name = normaliseNewlines(e.name);
        e.value = normaliseNewlines(e.value);
    }

    QByteArray body;
    if (encoding == Encoding::UrlEncoded) {
        for (const Entry &e : entries) {
            // An entry adds at least its "=" to the body, so a body that is still empty means this
            // is the first entry and needs no separator.
            if (!body.isEmpty())
                body += '&';
            body +=
                urlEncodeBytes(encodeForForm(e.name, charset)) + '=' + urlEncodeBytes(encodeForForm(e.value, charset));
        }
    } else if (encoding == Encoding::TextPlain) {
        // One "name=value" line per entry, with nothing escaped.
        for (const Entry &e : entries)
            body += encodeForForm(e.name, charset) + '=' + encodeForForm(e.value, charset) + "\r\n";
    } else {
        // The alphabet has 62 characters, and the bound of the random pick below must match that
        // number. With 16 picks a clash with the data is vanishingly unlikely.
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray boundary = "----CorvalaFormBoundary";
        for (int i = 0; i < 16; ++i)
            boundary += alphabet[QRandomGenerator::global()->bounded(62)];
        for (const Entry &e : entries) {
            // In the body each boundary has two more dashes in front than in the Content-Type
            // header, and the last one also has two behind it. A form without entries gives just
            // that closing line.
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                    multipartEscape(encodeForForm(e.name, charset)) + '"';
            if (e.isFile)
                body += "; filename=\"\"\r\nContent-Type: application/octet-stream";
            body += "\r\n\r\n" + encodeForForm(e.value, charset) + "\r\n";
        }
        body += "--" + boundary + "--\r\n";
        sub.contentType = "multipart/form-data; boundary=" + boundary;
    }

    if (sub.method == FormSubmission::Method::Get) {
        // The form's data replaces the action's query; a fragment stays.
        QString url = target.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded);
        url += u'?' + QString::fromLatin1(body);
        if (target.hasFragment())
            url += u'#' + target.fragment(QUrl::FullyEncoded);
        sub.url = url;
    } else {
        // For POST the action's own query stays in the address. The multipart content type was set
        // along with its boundary, so only the other encodings are named below.
        sub.url = target.toString(QUrl::FullyEncoded);
        sub.body = body;
        if (encoding == Encoding::UrlEncoded)
            sub.contentType = "application/x-www-form-urlencoded";
        else if (encoding == Encoding::TextPlain)
            sub.contentType = "text/plain;charset=" + charset;
    }
    // What is checked here is what the transfer will request: the address
    // must read the same to QUrl and to libcurl, host included.
    const std::optional<RequestTarget> checked = requestTarget(sub.url);
    if (!checked || checked->host != target.host(QUrl::FullyEncoded).toLower())
        return std::nullopt;
    return sub;
}

} // namespace corvala
