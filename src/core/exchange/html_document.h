#pragma once
// One loaded server page, parsed with gumbo, with the few DOM operations the
// page exchange needs: reading a table by id, removing it, filling an input,
// finding a form and working out what submitting it sends.
//
// gumbo has no mutation, so a removed table is remembered in a set and every
// search skips it and everything inside it; filled values are kept in a map
// from input element to value. Input larger than kMaxBytes, nested deeper
// than kMaxDepth, or costing the parser more work or nodes than its size
// allows (html_nesting_bound.h), is not handed to gumbo (it degrades badly
// on such input): the document is then empty and holds no table and no form.
// Everything after the parse (finding tables, forms and inputs, working out
// a submission) takes time in proportion to the page.
//
// A parse can be told to stop (the exchange is cancelled, or its time is
// up): it then gives up at its next look, within a few milliseconds, and
// leaves an empty document that says it was stopped.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace corvala {

// A form of a document, as FindForm returns it. Valid only with the document
// it came from.
struct HtmlForm {
    int index = -1; // position among the document's form elements
    QString name;
};

// What submitting a form sends.
struct FormSubmission {
    enum class Method {
        Get,
        Post
    };
    Method method = Method::Get;
    QString url;            // action resolved against the document's address
    QByteArray body;        // POST only
    QByteArray contentType; // POST only
    QByteArray charset;     // charset the values were encoded in
};

class HtmlDocument {
public:
    static constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;
    static constexpr int kMaxDepth = 2048;

    // An empty document (no tables, no forms).
    HtmlDocument();
    // Parses html. address is the document's own address (used to resolve a
    // form's action); charset is what the page was decoded with and what its
    // forms are submitted in unless they say otherwise. stopRequested, when
    // given, is asked now and then (from this thread) whether to give up.
    HtmlDocument(const QString &html, const QUrl &address, const QByteArray &charset = "UTF-8",
                 const std::function<bool()> &stopRequested = {});
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument &) = delete;
    HtmlDocument &operator=(const HtmlDocument &) = delete;

    // Decodes a page's bytes by its charset rules (page_charset.h) and parses it.
    static std::unique_ptr<HtmlDocument> fromBytes(QByteArrayView body, QByteArrayView contentType, const QUrl &address,
                                                   const std::function<bool()> &stopRequested = {});

    bool isEmpty() const;    // nothing parsed (no input, input refused, or stopped)
    bool wasStopped() const; // stopRequested said stop before the document was whole

    // Parses under way in this process, those left to finish on their own
    // after they were told to stop included.
    static int parsesRunning();
    const QUrl &address() const { return m_address; }
    const QByteArray &charset() const { return m_charset; }

    // The first table, in document order and nested tables included, whose id
    // equals id ignoring case; removed tables do not count.
    bool hasTable(QStringView id) const;

    // Cell table: rows of the table model (head rows, body rows, foot rows;
    // rows of nested tables excluded), each row the inner HTML of its td and
    // th cells. Element names come out in capitals, so a line break reads
    // "<BR>". False when there is no such table; rows is cleared either way.
    bool readTableCells(QStringView id, bool remove, QList<QStringList> &rows);

    // Row texts: one text per row, the row's rendered text with markup
    // removed and its cells' texts run together.
    bool readTableRows(QStringView id, bool remove, QStringList &texts);

    // Removes the table so that later searches do not find it.
    bool removeTable(QStringView id);

    // Sets the value of the first input element (not textarea or select) whose
    // name equals name exactly. False when there is none.
    bool fillInput(QStringView name, const QString &value);

    // The first form whose name equals name exactly.
    std::optional<HtmlForm> findForm(QStringView name) const;

    // What submitting the form sends: its own action, method, enctype and
    // accept-charset, the successful controls as a browser collects them (no
    // submit button: like form.submit()), filled values replacing the
    // inputs' own. Empty when the form is not of this document or its action
    // is not an http or https address.
    std::optional<FormSubmission> submission(const HtmlForm &form) const;

private:
    struct Parsed;
    static bool runGumbo(Parsed &p, const std::function<bool()> &stopRequested);
    std::unique_ptr<Parsed> m_parsed;
    QUrl m_address;
    QByteArray m_charset;
};

} // namespace corvala
