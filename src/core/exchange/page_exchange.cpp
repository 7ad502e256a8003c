/*
 * Runs one page exchange at a time: a request is recorded for a numbered stage, sent and parsed
 * when that stage is waited for, and the parsed page then serves the form and table calls.
 * LoadPage or SubmitForm must come before WaitForStage, since neither touches the network.
 * SubmitForm builds its request from the current page, so an earlier exchange must have left one.
 * A failed transfer or a stopped parse leaves the previous page in place.
 */
#include "core/exchange/page_exchange.h"

#include <algorithm>
#include <chrono>

namespace corvala {

QString stageMarkerId(int stage)
{
    // Indexed by distance from kStageGetId, so the order here must follow the stage numbers:
    // kStageGetId gives "get_id", kStageGetId + 2 gives "return_ypxx".
    static const char *const markers[] = {
        "get_id",          "get_ypxx",         "return_ypxx",       "get_star",           "return_star",
        "get_shop_info",   "submit_order",     "return_order_num",  "return_order_state", "get_order_info",
        "return_mem_info", "return_pay_state", "return_change_pwd",
    };
    if (stage < kStageGetId || stage > kStageReturnChangePwd)
        return {};
    return QString::fromLatin1(markers[stage - kStageGetId]);
}

PageExchange::PageExchange(HttpClient::Options options) : m_http(std::move(options)) {}

PageExchange::~PageExchange() = default;

void PageExchange::LoadPage(int stage, const QString &url)
{
    m_stage = stage;
    Pending pending;
    pending.stage = stage;
    pending.request.method = FormSubmission::Method::Get;
    pending.request.url = url;
    // Replaces a request that was recorded but not yet waited for; that one is never sent.
    m_pending = std::move(pending);
}

bool PageExchange::SubmitForm(int stage, const HtmlForm &form)
{
    m_stage = stage;
    // Dropped before anything can fail, so after a false return WaitForStage fails at once instead
    // of sending an older request.
    m_pending.reset();
    if (!m_document)
        return false;
    std::optional<FormSubmission> request = m_document->submission(form);
    if (!request)
        return false;
    m_pending = Pending{stage, std::move(*request)};
    return true;
}

bool PageExchange::WaitForStage(int stage, int timeoutMs)
{
    // Only the request made for this stage can complete it; with nothing
    // pending no answer can come, and waiting the time-out out would only
    // hold the worker.
    if (!m_pending || m_pending->stage != stage) {
        m_lastResult = HttpResult{};
        m_lastResult.error = QStringLiteral("no request pending for stage %1").arg(stage);
        return false;
    }
    // Taken out before sending, so each request goes out at most once; a second wait for the same
    // stage fails without repeating a POST.
    const Pending pending = std::move(*m_pending);
    m_pending.reset();

    // The time-out covers the transfer and the parse of the answer both.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1, timeoutMs));
    const FormSubmission &req = pending.request;
    m_lastResult = req.method == FormSubmission::Method::Post
                       ? m_http.post(req.url, req.body, req.contentType, timeoutMs)
                       : m_http.get(req.url, timeoutMs);
    if (!m_lastResult.ok)
        return false;

    // A cancelled exchange or one out of time does not wait for its parse:
    // the parse is told to stop and the answer counts as not arrived.
    const QUrl address(m_lastResult.effectiveUrl.isEmpty() ? req.url : m_lastResult.effectiveUrl);
    auto document = HtmlDocument::fromBytes(m_lastResult.body, m_lastResult.contentType, address, [&] {
        return m_http.isCancelled() || std::chrono::steady_clock::now() >= deadline;
    });
    m_lastResult.body.clear();
    if (document->wasStopped()) {
        m_lastResult.ok = false;
        // Cancellation is tested first, so it is the reported reason even when the deadline has
        // passed too.
        if (m_http.isCancelled()) {
            m_lastResult.cancelled = true;
            m_lastResult.error = QStringLiteral("cancelled");
        } else {
            m_lastResult.timedOut = true;
            m_lastResult.error = QStringLiteral("timed out");
        }
        return false;
    }

    // Publish the answer; the previous page is gone from now on.
    m_document = std::move(document);
    const QString marker = stageMarkerId(stage);
    // False here still leaves the new page published and m_lastResult.ok true: the answer arrived
    // but lacks the stage's marker table.
    return !marker.isEmpty() && m_document->hasTable(marker);
}

bool PageExchange::FillInput(QStringView name, const QString &value)
{
    return m_document && m_document->fillInput(name, value);
}

std::optional<HtmlForm> PageExchange::FindForm(QStringView name) const
{
    if (!m_document)
        return std::nullopt;
    return m_document->findForm(name);
}

bool PageExchange::ReadTableCells(QStringView id, bool remove, QList<QStringList> &rows)
{
    // Cleared first, so a false return for want of a page leaves no rows from an earlier call.
    rows.clear();
    return m_document && m_document->readTableCells(id, remove, rows);
}

bool PageExchange::ReadTableRows(QStringView id, bool remove, QStringList &texts)
{
    texts.clear();
    return m_document && m_document->readTableRows(id, remove, texts);
}

std::map<QString, QString> PageExchange::TableToMap(const QList<QStringList> &rows, int keyColumn, int valueColumn)
{
    std::map<QString, QString> map;
    for (const QStringList &row : rows) {
        if (keyColumn < 0 || keyColumn >= row.size())
            continue;
        // emplace keeps the first row of a duplicate key: with columns 0 and 1, rows (a, 1) and
        // (a, 2) give a = 1. A row too short for valueColumn maps its key to an empty string.
        map.emplace(row[keyColumn], valueColumn >= 0 && valueColumn < row.size() ? row[valueColumn] : QString());
    }
    return map;
}

QString PageExchange::TableValue(const std::map<QString, QString> &map, QStringView key)
{
    const auto it = map.find(key.toString());
    // An absent key and a key with an empty value look the same to the caller.
    return it == map.end() ? QString() : it->second;
}

} // namespace corvala
