#pragma once
// Blocking HTTP(S) transfers on libcurl, one client per worker thread.
//
// What every transfer does, so the program always sees what the shop server
// has now: caching proxies are told not to answer from their cache, redirects
// are followed (http and https only), certificates are checked against the
// system's store (there is deliberately no switch to turn that off), the
// proxy variables of the environment (http_proxy, https_proxy, no_proxy) are
// honoured, and cookies go to the CookieShare given in the options.
//
// A transfer can be cancelled from any thread: cancel() or raising the
// shared abort flag makes the running transfer stop within about a second and
// every later one fail at once, so closing the window does not wait for the
// network.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace corvala {

class CookieShare;

struct HttpResult {
    bool ok = false; // the whole answer arrived with a 2xx status
    int status = 0;  // final HTTP status, 0 when no answer came
    bool timedOut = false;
    bool cancelled = false;
    QString error;          // why ok is false, for diagnostics
    QByteArray body;        // the answer's body (empty for downloads)
    QByteArray contentType; // Content-Type of the final answer
    QString effectiveUrl;   // address of the final answer, after redirects
};

struct HttpOptions {
    QString userAgent;                           // see userAgentFor()
    std::shared_ptr<CookieShare> cookies;        // null: cookies kept per client
    std::shared_ptr<std::atomic_bool> abortFlag; // null: a private flag
    int connectTimeoutMs = 15000;                // capped by each transfer's time-out
    qint64 maxBodyBytes = 64 * 1024 * 1024;      // pages larger than this fail
    QString extraCaFile;                         // CA bundle file used instead of the system bundle file (the system
                                                 // certificate folder still counts); for private deployments and tests
};

// Where a request for url goes, as libcurl reads the address (the reading
// the transfer itself uses) and as QUrl reads it (the reading the form and
// page code works with).
struct RequestTarget {
    QString scheme; // "http" or "https"
    QString host;   // lower case; an IPv6 address without its brackets
};

// The target of url when both readings agree on an http or https address
// with a host; nothing when either refuses it, it has no host, or the two
// name different schemes or hosts ("http:/evil.example/x" has no host for
// QUrl, while libcurl would send it to evil.example). Every transfer is
// refused unless its address passes this check, and it then requests the
// very address libcurl read here.
std::optional<RequestTarget> requestTarget(const QString &url);

class HttpClient {
public:
    using Options = HttpOptions;

    using Progress = std::function<void(qint64 received, qint64 total)>;

    explicit HttpClient(Options options = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // "Corvala/<version>": the User-Agent naming the program and its version.
    static QString userAgentFor(int programVersion);

    // GET; the body is kept in memory. timeoutMs bounds the whole transfer.
    HttpResult get(const QString &url, int timeoutMs);

    // POST with the given body and Content-Type.
    HttpResult post(const QString &url, const QByteArray &body, const QByteArray &contentType, int timeoutMs);

    // GET into a file. The answer goes to a temporary file beside filePath
    // that replaces filePath only when everything arrived with a 2xx status;
    // on any failure filePath is left as it was. maxBytes > 0 fails an
    // answer larger than that (files read whole into memory afterwards);
    // 0 takes any size (the program download).
    HttpResult download(const QString &url, const QString &filePath, int timeoutMs, const Progress &progress = {},
                        qint64 maxBytes = 0);

    // Thread-safe. Stops the running transfer and fails every later one.
    void cancel();
    bool isCancelled() const;

    const Options &options() const { return m_options; }

private:
    struct Transfer;
    HttpResult perform(Transfer &transfer);

    Options m_options;
    void *m_curl = nullptr;
};

} // namespace corvala
