#pragma once
// The request/answer channel to the shop server.
//
// A request loads a page or submits a form of the page loaded before; every
// answer is a page holding a table whose id names the answer (the marker
// table). Each worker owns its own PageExchange, with its own HTTP session
// and its own loaded document, so two exchanges running at the same time
// never overwrite each other's page. Cookies are shared through the
// CookieShare in the HTTP options.
//
// Usage, as the workers run it:
//     ex.LoadPage(kStageGetId, paths.getId());
//     if (!ex.WaitForStage(kStageGetId)) { ...time-out handling... }
//     QList<QStringList> rows;
//     if (ex.ReadTableCells(u"get_id", true, rows)) { auto map = PageExchange::TableToMap(rows); }
//
// The transfer itself runs inside WaitForStage, bounded by its time-out. A
// page that arrives without the stage's marker table (an error page, a
// dropped connection) makes WaitForStage return false at once instead of
// after the whole time-out.
#include "core/exchange/html_document.h"
#include "core/exchange/http_client.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <map>
#include <memory>
#include <optional>

namespace corvala {

// Exchange stages and the answers they expect.
enum ExchangeStage : int {
    kStageNone = 1,              // nothing expected yet
    kStageGetId = 2,             // "get_id"
    kStageGetYpxx = 3,           // "get_ypxx"
    kStageReturnYpxx = 4,        // "return_ypxx"
    kStageGetStar = 5,           // "get_star"
    kStageReturnStar = 6,        // "return_star"
    kStageGetShopInfo = 7,       // "get_shop_info"
    kStageSubmitOrder = 8,       // "submit_order"
    kStageReturnOrderNum = 9,    // "return_order_num"
    kStageReturnOrderState = 10, // "return_order_state"
    kStageGetOrderInfo = 11,     // "get_order_info"
    kStageReturnMemInfo = 12,    // "return_mem_info"
    kStageReturnPayState = 13,   // "return_pay_state"
    kStageReturnChangePwd = 14,  // "return_change_pwd"
};

// The marker table id of a stage (2 to 14), empty for any other value.
QString stageMarkerId(int stage);

class PageExchange {
public:
    static constexpr int kPageTimeoutMs = 15000;        // pages and most answers
    static constexpr int kFormAnswerTimeoutMs = 120000; // catalogue and star form answers

    explicit PageExchange(HttpClient::Options options = {});
    ~PageExchange();
    PageExchange(const PageExchange &) = delete;
    PageExchange &operator=(const PageExchange &) = delete;

    // Sets the stage and requests the page at url (GET).
    void LoadPage(int stage, const QString &url);

    // Sets the stage and submits the form of the current document as the
    // page defines it. False when the form cannot be submitted (not of the
    // current document, or an action that is not http or https).
    bool SubmitForm(int stage, const HtmlForm &form);

    // Runs the pending request of this stage and parses the answer, both
    // within timeoutMs, and publishes the answer. True when the answer holds
    // the stage's marker table; false on time-out, failure, cancellation
    // (during the transfer or the parse: neither is waited for), a page
    // without the marker, or when no request of this stage is pending.
    bool WaitForStage(int stage, int timeoutMs = kPageTimeoutMs);

    // Operations on the published document (false / nothing without one).
    bool FillInput(QStringView name, const QString &value);
    std::optional<HtmlForm> FindForm(QStringView name) const;
    bool ReadTableCells(QStringView id, bool remove, QList<QStringList> &rows);
    bool ReadTableRows(QStringView id, bool remove, QStringList &texts);

    // Key/value view of a cell table: keyColumn's text to valueColumn's
    // text; the first row of a key wins. Rows without the key column are
    // skipped; a row without the value column maps its key to "".
    static std::map<QString, QString> TableToMap(const QList<QStringList> &rows, int keyColumn = 0,
                                                 int valueColumn = 1);
    // The value of key in such a map, "" when the table had no such key.
    static QString TableValue(const std::map<QString, QString> &map, QStringView key);

    int stage() const { return m_stage; }

    // The published document; null before the first answer or after
    // withdrawDocument().
    std::shared_ptr<HtmlDocument> document() const { return m_document; }
    void withdrawDocument() { m_document.reset(); }

    // How the last request ended (status, time-out, error text).
    const HttpResult &lastResult() const { return m_lastResult; }

    // Thread-safe: cancels the running transfer or parse (see
    // HttpClient::cancel()).
    void cancel() { m_http.cancel(); }

    HttpClient &http() { return m_http; }

private:
    struct Pending {
        int stage = 0;
        FormSubmission request;
    };

    HttpClient m_http;
    int m_stage = kStageNone;
    std::optional<Pending> m_pending;
    std::shared_ptr<HtmlDocument> m_document;
    HttpResult m_lastResult;
};

} // namespace corvala
