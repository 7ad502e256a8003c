/*
 * Runs blocking HTTP GETs, POSTs and downloads to a file over one reused libcurl handle. Each
 * public request method fills a Transfer that says where the body goes and how large it may get,
 * and perform() turns it into curl options, runs it and sorts the outcome into an HttpResult. An
 * address goes out only if libcurl and QUrl read the same scheme and host from it, and curl is
 * then given that same parsed handle. The curl handle serves one transfer at a time, so requests
 * on one client must not overlap; cancelling works from another thread because it touches only an
 * atomic flag.
 */
#include "core/exchange/http_client.h"

#include "core/exchange/cookie_share.h"
#include "core/exchange/exchange_log.h"

#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>

namespace corvala {

namespace {

// The function-local static makes the call happen once, even if several threads construct their
// first client together.
void ensureCurlGlobal()
{
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
}

// An address as libcurl parsed it, for CURLOPT_CURLU.
struct ParsedUrl {
    // May be null if allocation fails; checkTarget() tests this before using it. Copying is
    // deleted because two owners would each clean up the same handle.
    CURLU *handle = curl_url();
    ParsedUrl() = default;
    ParsedUrl(const ParsedUrl &) = delete;
    ParsedUrl &operator=(const ParsedUrl &) = delete;
    ~ParsedUrl() { curl_url_cleanup(handle); }

    // A part the address lacks comes back as an empty string. libcurl allocates the text, so it is
    // copied into a QString and then released with curl_free.
    QString part(CURLUPart which) const
    {
        char *text = nullptr;
        if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || !text)
            return {};
        const QString out = QString::fromUtf8(text);
        curl_free(text);
        return out;
    }
};

QString normalisedHost(QString host)
{
    // libcurl keeps the brackets of an IPv6 host and QUrl drops them: "[::1]" and "::1" must both
    // become "::1" to compare equal.
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    // libcurl hands a name in Unicode back as written; QUrl gives its ASCII
    // form. Compare the ASCII forms.
    for (QChar c : host)
        if (c.unicode() > 0x7F)
            return QString::fromLatin1(QUrl::toAce(host)).toLower();
    return host.toLower();
}

// Both readings of url; the libcurl one stays in parsed for the transfer.
std::optional<RequestTarget> checkTarget(const QString &url, ParsedUrl &parsed)
{
    if (!parsed.handle)
        return std::nullopt;
    const QByteArray bytes = url.toUtf8();
    // No flags: no scheme guessed, only the schemes libcurl supports.
    if (curl_url_set(parsed.handle, CURLUPART_URL, bytes.constData(), 0) != CURLUE_OK)
        return std::nullopt;
    RequestTarget curlTarget{parsed.part(CURLUPART_SCHEME).toLower(), normalisedHost(parsed.part(CURLUPART_HOST))};
    if ((curlTarget.scheme != QLatin1String("http") && curlTarget.scheme != QLatin1String("https")) ||
        curlTarget.host.isEmpty())
        return std::nullopt;
    // The second reading. Two parsers can disagree about where the host of an odd address begins
    // or ends; then a caller judging the address by its host could approve a different one from
    // the host curl connects to, so any disagreement rejects the address.
    const QUrl qurl(url);
    if (!qurl.isValid() || qurl.scheme().toLower() != curlTarget.scheme ||
        normalisedHost(qurl.host(QUrl::FullyEncoded)) != curlTarget.host)
        return std::nullopt;
    return curlTarget;
}

// curl_easy_setopt does not copy a header list, so this object has to live until the transfer is
// over. The lines themselves are copied by curl_slist_append.
struct HeaderList {
    curl_slist *list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const char *line) { list = curl_slist_append(list, line); }
};

} // namespace

// Applies the same check perform() makes, so a caller can learn the target without sending
// anything. The parsed handle is dropped on return.
std::optional<RequestTarget> requestTarget(const QString &url)
{
    ParsedUrl parsed;
    return checkTarget(url, parsed);
}

// State of one request, shared by perform() and its two curl callbacks through a raw pointer. It
// lives on the stack of the calling method, which also owns whatever memory, file and progress
// point to.
struct HttpClient::Transfer {
    QByteArray url;
    bool post = false;
    QByteArray postBody;
    QByteArray postContentType;
    int timeoutMs = 0;
    // Where the body goes: memory, or the temporary file of a download.
    QByteArray *memory = nullptr;
    QSaveFile *file = nullptr;
    // Counts each chunk handed to the write callback, including one that is then refused for
    // exceeding the limit.
    qint64 received = 0;
    qint64 limit = 0; // 0: no limit
    bool tooLarge = false;
    bool fileFailed = false;
    const Progress *progress = nullptr;
    const std::atomic_bool *abortFlag = nullptr;
};

HttpClient::HttpClient(Options options) : m_options(std::move(options))
{
    ensureCurlGlobal();
    // After this the flag is never null, so cancel(), isCancelled() and the progress callback use
    // it unchecked. A caller that passes its own flag can stop every client sharing it.
    if (!m_options.abortFlag)
        m_options.abortFlag = std::make_shared<std::atomic_bool>(false);
    m_curl = curl_easy_init();
    if (!m_curl)
        throw std::runtime_error("curl_easy_init failed");
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

QString HttpClient::userAgentFor(int programVersion)
{
    return QStringLiteral("Corvala/%1").arg(programVersion);
}

// Nothing here clears the flag again: a running transfer stops at its next progress callback, and
// later requests return as cancelled until the flag's owner resets it.
void HttpClient::cancel()
{
    m_options.abortFlag->store(true);
}

bool HttpClient::isCancelled() const
{
    return m_options.abortFlag->load();
}

HttpResult HttpClient::get(const QString &url, int timeoutMs)
{
    QByteArray body;
    Transfer t;
    t.url = url.toUtf8();
    t.timeoutMs = timeoutMs;
    t.memory = &body;
    t.limit = m_options.maxBodyBytes;
    // The body is handed over only on success; what arrived before a failure, or with an error
    // status, is discarded.
    HttpResult r = perform(t);
    if (r.ok)
        r.body = std::move(body);
    return r;
}

HttpResult HttpClient::post(const QString &url, const QByteArray &body, const QByteArray &contentType, int timeoutMs)
{
    QByteArray answer;
    Transfer t;
    t.url = url.toUtf8();
    t.post = true;
    t.postBody = body;
    t.postContentType = contentType;
    t.timeoutMs = timeoutMs;
    t.memory = &answer;
    t.limit = m_options.maxBodyBytes;
    HttpResult r = perform(t);
    if (r.ok)
        r.body = std::move(answer);
    return r;
}

HttpResult HttpClient::download(const QString &url, const QString &filePath, int timeoutMs, const Progress &progress,
                                qint64 maxBytes)
{
    // QSaveFile writes beside the target and renames over it on commit(), so
    // a broken transfer never leaves a truncated file in the target's place.
    QSaveFile file(filePath);
    // Opened before any network traffic, so an unwritable target fails without a request.
    if (!file.open(QIODevice::WriteOnly)) {
        HttpResult r;
        r.error = QStringLiteral("cannot write %1: %2").arg(filePath, file.errorString());
        return r;
    }
    Transfer t;
    t.limit = maxBytes;
    t.url = url.toUtf8();
    t.timeoutMs = timeoutMs;
    t.file = &file;
    t.progress = progress ? &progress : nullptr;
    HttpResult r = perform(t);
    // libcurl reports progress at intervals, so the last chunk may go
    // unreported; a finished download always ends at its full size.
    if (r.ok && progress)
        progress(t.received, t.received);
    // Only here does the target file change. A failed commit turns a successful transfer into a
    // failed result.
    if (r.ok && !file.commit()) {
        r.ok = false;
        r.error = QStringLiteral("cannot write %1: %2").arg(filePath, file.errorString());
    }
    if (!r.ok)
        file.cancelWriting();
    return r;
}

HttpResult HttpClient::perform(Transfer &t)
{
    HttpResult result;
    // A request cancelled before it starts touches neither the network nor the exchange log.
    if (isCancelled()) {
        result.cancelled = true;
        result.error = QStringLiteral("cancelled");
        return result;
    }
    t.abortFlag = m_options.abortFlag.get();

    ParsedUrl url;
    if (!checkTarget(QString::fromUtf8(t.url), url)) {
        result.error = QStringLiteral("not a web address with a host: %1").arg(QString::fromUtf8(t.url));
        if (const auto log = ExchangeLog::global())
            log->recordExchange(t.post ? "POST" : "GET", QString::fromUtf8(t.url), 0, t.postBody.size(), 0, 0,
                                result.error);
        return result;
    }

    CURL *curl = static_cast<CURL *>(m_curl);
    // reset keeps the handle's connections and its own cookies, drops options.
    curl_easy_reset(curl);

    // Zeroed so that an empty first character later means libcurl wrote no message of its own.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // The address exactly as it was checked above, not parsed a second time.
    curl_easy_setopt(curl, CURLOPT_CURLU, url.handle);
    // Only web addresses: an action or a redirect naming file:, ftp: or any
    // other scheme is refused instead of followed.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = m_options.extraCaFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    const QByteArray agent = m_options.userAgent.toUtf8();
    if (!agent.isEmpty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());

    if (m_options.cookies)
        curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH *>(m_options.cookies->handle()));
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk

    // Zero would mean no overall timeout to libcurl, so the value is at least 1 ms. The connect
    // timeout never exceeds the whole: 5000 ms overall with 10000 ms to connect gives 5000 for
    // both.
    const long timeout = std::max(1, t.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(timeout, std::max(1, m_options.connectTimeoutMs)));

    HeaderList headers;
    // Intermediate caches must not answer for the server: the version list,
    // the filter list and every answer page change on the server side.
    headers.add("Cache-Control: no-cache");
    headers.add("Pragma: no-cache");
    // A header name with no value removes the header libcurl would add itself, so a larger POST
    // does not wait for a "100 Continue".
    headers.add("Expect:");
    QByteArray contentTypeHeader;
    if (t.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The size has to be set before COPYPOSTFIELDS, which otherwise measures the body with
        // strlen and would cut it at the first zero byte.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postBody.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, t.postBody.constData());
        contentTypeHeader = "Content-Type: " + t.postContentType;
        headers.add(contentTypeHeader.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. Returning fewer bytes than were offered makes libcurl end the
    // transfer with a write error.
    auto write = +[](char *data, size_t size, size_t count, void *user) -> size_t {
        auto *tr = static_cast<Transfer *>(user);
        const size_t bytes = size * count;
        tr->received += static_cast<qint64>(bytes);
        // With a limit of 1000 and 900 bytes received, a chunk of 200 makes 1100: it is refused
        // and none of it stored. A body of exactly 1000 bytes passes.
        if (tr->limit > 0 && tr->received > tr->limit) {
            tr->tooLarge = true;
            return 0;
        }
        if (tr->memory) {
            tr->memory->append(data, static_cast<qsizetype>(bytes));
        } else if (tr->file) {
            if (tr->file->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
                tr->fileFailed = true;
                return 0;
            }
        }
        return bytes;
    };
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

    auto progress = +[](void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) -> int {
        auto *tr = static_cast<Transfer *>(user);
        // A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK.
        if (tr->abortFlag->load())
            return 1;
        if (tr->progress)
            (*tr->progress)(static_cast<qint64>(dlnow), static_cast<qint64>(dltotal));
        return 0;
    };
    // libcurl calls the progress function only with NOPROGRESS off; without this line a running
    // transfer could not be cancelled.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

    const CURLcode code = curl_easy_perform(curl);

    // Stays 0 if no response arrived. After redirects it is the status of the last response.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    char *contentType = nullptr;
    // The string belongs to the curl handle, so it is copied before the handle is used again.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.contentType = QByteArray(contentType);
    char *effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.effectiveUrl = QString::fromUtf8(effective);
    curl_off_t elapsedMicroseconds = 0;
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &elapsedMicroseconds);

    // The handle must not keep pointers into this frame.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_SHARE, nullptr);
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);

    if (code != CURLE_OK) {
        // Cancellation is tested first, so a transfer that fails for another reason while the flag
        // is set still counts as cancelled. One that completed keeps its result even if the flag
        // was set at the last moment.
        if (code == CURLE_ABORTED_BY_CALLBACK || t.abortFlag->load()) {
            result.cancelled = true;
            result.error = QStringLiteral("cancelled");
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            result.timedOut = true;
            result.error = QStringLiteral("timed out");
        } else if (t.tooLarge) {
            // An oversized body and a failed file write both reach here as the same curl write
            // error; the flags set in the write callback tell them apart.
            result.error = QStringLiteral("answer larger than %1 bytes").arg(t.limit);
        } else if (t.fileFailed) {
            result.error = QStringLiteral("cannot write the downloaded file");
        } else {
            result.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        }
    } else if (status < 200 || status > 299) {
        result.error = QStringLiteral("HTTP status %1").arg(status);
    } else {
        result.ok = true;
    }
    if (const auto log = ExchangeLog::global())
        log->recordExchange(t.post ? "POST" : "GET", QString::fromUtf8(t.url), result.status, t.postBody.size(),
                            t.received, elapsedMicroseconds / 1000, result.error);
    return result;
}

} // namespace corvala
