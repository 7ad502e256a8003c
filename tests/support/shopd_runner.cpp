/*
 * Runs corvala-shopd as a child process and talks to it over HTTP with curl. start() launches it
 * on a free loopback port and waits for the line that names its address; every member request is
 * then built on that address, so it has to come after a successful start(). The setters send a
 * POST to a /_control path through control(), requests() reads the server's log back as JSON, and
 * all traffic, the static calls included, passes through perform(). stop() ends the process and
 * forgets the address.
 */
#include "support/shopd_runner.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

namespace corvala::testing {

namespace {

// curl calls this once for each piece that arrives, hence the append. It must return the full byte
// count, as any other number makes curl abort the transfer.
size_t appendBody(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// curl hands over one header line per call, including the status line and the blank line at the
// end; neither of those two is stored.
size_t appendHeader(char *data, size_t size, size_t count, void *target)
{
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    auto *headers = static_cast<QList<QByteArray> *>(target);
    if (line.startsWith("HTTP/"))
        headers->clear(); // a new answer (after a 100 Continue, for one)
    else if (!line.isEmpty())
        headers->append(line);
    return size * count;
}

// Blocks until the answer is complete or the time is up. A null postBody makes a GET, while a
// pointer to an empty array still makes a POST. ok tells only that the transfer worked: a 404
// comes back with ok true and status 404, so callers check both.
ShopdReply perform(const QString &url, const QByteArray *postBody, const QByteArray &contentType, int timeoutMs,
                   const QList<QByteArray> &extraHeaders = {}, const QString &caFile = QString())
{
    // A static local is initialised once, even when several threads arrive together, and its
    // result is remembered for later calls.
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    ShopdReply result;
    if (!initialised) {
        result.error = QStringLiteral("curl cannot start");
        return result;
    }
    CURL *curl = curl_easy_init();
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    // curl_easy_setopt() takes variable arguments and reads a long here, so the cast is needed.
    // The limit covers the whole transfer, not just connecting.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    // Turns proxies off for every host, so that proxy settings in the environment cannot divert
    // requests meant for the loopback server.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Keeps curl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const QByteArray caBytes = caFile.toLocal8Bit();
    // Certificate checking stays on. Naming the file lets curl accept a server whose certificate
    // is not in the default store; with no file the default store applies.
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caBytes.constData());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    curl_slist *headers = nullptr;
    for (const QByteArray &h : extraHeaders)
        headers = curl_slist_append(headers, h.constData());
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps this pointer and does not copy the body, so the caller's array has to live
        // until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->constData());
        // The explicit size lets a body hold zero bytes; without it curl would stop at the first
        // one.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
        // curl_slist_append() copies the text, so the temporary string may go at once.
        headers = curl_slist_append(headers, ("Content-Type: " + contentType).constData());
        // A header name with nothing after the colon removes curl's own header. Without this, curl
        // may hold back a larger body while it waits for a 100 Continue.
        headers = curl_slist_append(headers, "Expect:");
    }
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    CURLcode code = curl_easy_perform(curl);
    // Stays 0 when no answer arrived, for example when the connection was refused.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    // The text belongs to the curl handle and is null when the answer had no content type, so it
    // is taken over before the cleanup below.
    char *type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type)
        result.contentType = type;
    result.ok = code == CURLE_OK;
    if (!result.ok)
        result.error = QString::fromUtf8(curl_easy_strerror(code));
    // The handle refers to this list during the transfer, so it can be freed only now.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

// Encodes everything except letters, digits and "-._~", so a value cannot end its own query field:
// "/a b&c" becomes "%2Fa%20b%26c".
QString percent(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The set makes the ids ascending and free of duplicates: 7 and 3 give "3,7". An empty set gives
// an empty string.
QString idList(const std::set<int> &ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

// Order and repeated names are kept. An entry that is not an array, or is too short, yields empty
// strings instead of an error.
QList<QPair<QString, QString>> pairsFrom(const QJsonArray &array)
{
    QList<QPair<QString, QString>> out;
    for (const QJsonValue &v : array) {
        const QJsonArray pair = v.toArray();
        out.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return out;
}

// The first match wins and case counts. A missing name and an empty value look the same here;
// hasForm() tells them apart for form fields.
QString valueIn(const QList<QPair<QString, QString>> &pairs, const QString &name)
{
    for (const auto &p : pairs)
        if (p.first == name)
            return p.second;
    return QString();
}

} // namespace

QByteArray ShopdReply::header(const QByteArray &name) const
{
    for (const QByteArray &line : headers) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QString ShopdRequest::queryValue(const QString &name) const
{
    return valueIn(query, name);
}

QString ShopdRequest::formValue(const QString &name) const
{
    return valueIn(form, name);
}

bool ShopdRequest::hasForm(const QString &name) const
{
    for (const auto &p : form)
        if (p.first == name)
            return true;
    return false;
}

ShopdRunner::ShopdRunner() = default;

ShopdRunner::ShopdRunner(Options options) : m_options(std::move(options)) {}

ShopdRunner::~ShopdRunner()
{
    stop();
}

QString ShopdRunner::programPath()
{
    return QStringLiteral(CORVALA_SHOPD_PROGRAM);
}

// Can be called again: a running server is stopped first. On failure nothing is left running and
// error, if given, holds the reason.
bool ShopdRunner::start(QString *error)
{
    // The message is complete before this runs, so stop() may drop the process whose errorString()
    // went into it.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    stop();
    m_databasePath = m_options.databasePath;
    if (m_databasePath.isEmpty()) {
        // Each start() without a databasePath gets a new folder and so a new database; the
        // previous folder is removed with its object, after its server has ended. With a path of
        // the test's own, the data lasts across restarts.
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid())
            return fail(QStringLiteral("cannot create a temporary folder"));
        m_databasePath = m_tempDir->filePath(QStringLiteral("shop.db"));
    }
    // Port 0 lets the system choose a free port, so several runners can work side by side; the
    // real number is read from the output below.
    QStringList args{QStringLiteral("--listen"),  QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--db"),      m_databasePath,
                     QStringLiteral("--charset"), m_options.charset,
                     QStringLiteral("--control")};
    if (m_options.catalogue > 0)
        args << QStringLiteral("--catalogue") << QString::number(m_options.catalogue);
    if (!m_options.programFile.isEmpty())
        args << QStringLiteral("--program") << m_options.programFile;
    if (!m_options.tlsCertificate.isEmpty())
        args << QStringLiteral("--tls-cert") << m_options.tlsCertificate << QStringLiteral("--tls-key")
             << m_options.tlsPrivateKey;
    args << m_options.extraArguments;

    m_process = std::make_unique<QProcess>();
    // Error output goes straight to the test's own, leaving standard output to be searched for the
    // address line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(programPath(), args);
    if (!m_process->waitForStarted(10000))
        return fail(QStringLiteral("cannot start %1: %2").arg(programPath(), m_process->errorString()));

    static const QRegularExpression line(QStringLiteral("^listening on (https?://127\\.0\\.0\\.1:(\\d+))\\s*$"));
    QByteArray output;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Buffered lines are looked at first, because waitForReadyRead() waits for new data and
        // would miss a line already here. The wait uses what is left of the 60 seconds, at least 1
        // ms.
        if (m_process->canReadLine() ||
            m_process->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            while (m_process->canReadLine()) {
                const QString text = QString::fromUtf8(m_process->readLine());
                const auto match = line.match(text);
                if (match.hasMatch()) {
                    m_baseUrl = match.captured(1);
                    m_port = match.captured(2).toInt();
                    return true;
                }
                // Other lines are kept for the error message in case the server ends early.
                output += text.toUtf8();
            }
        }
        // Comes after the reading, so that lines printed before an early exit are in the message.
        if (m_process->state() != QProcess::Running)
            return fail(QStringLiteral("corvala-shopd ended before listening: %1").arg(QString::fromUtf8(output)));
    }
    return fail(QStringLiteral("corvala-shopd did not report listening in time"));
}

// Returns the server's exit code, or -1 when it crashed or had to be killed. 0 also means that
// nothing was running, which includes a server that had already ended by itself.
int ShopdRunner::stop()
{
    int code = 0;
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            // Asks first, so the server can close down in order, and forces it after 15 seconds.
            m_process->terminate();
            if (!m_process->waitForFinished(15000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
                code = -1;
            } else {
                code = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
            }
        }
        m_process.reset();
    }
    // Without an address, later requests fail instead of reaching whatever may use the port next.
    // The temporary folder stays until the next start() or the end of the runner.
    m_baseUrl.clear();
    m_port = 0;
    return code;
}

bool ShopdRunner::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

// Sends a POST even when the body is empty, since the pointer passed on is never null. Only status
// 200 counts as success, but answer is filled in either way, so a refusal can be read.
bool ShopdRunner::control(const QString &pathAndQuery, const QByteArray &body, QByteArray *answer) const
{
    ShopdReply r =
        perform(m_baseUrl + pathAndQuery, &body, "application/octet-stream", 30000, {}, m_options.tlsCertificate);
    if (answer)
        *answer = r.body;
    return r.ok && r.status == 200;
}

bool ShopdRunner::setFault(const QString &path, const QString &kind, int value, int count)
{
    // Concatenated, not arg()-ed: the encoded path holds "%2F", which a
    // later arg() would take for a placeholder.
    QString q = QStringLiteral("/_control/fault?path=") + percent(path) + QStringLiteral("&kind=") + percent(kind) +
                QStringLiteral("&value=") + QString::number(value);
    // Zero or less leaves the count out of the request altogether.
    if (count > 0)
        q += QStringLiteral("&count=") + QString::number(count);
    return control(q);
}

bool ShopdRunner::clearFaults()
{
    return control(QStringLiteral("/_control/fault/clear"));
}

// An empty list can mean that nothing matched or that the request failed. A field missing from the
// JSON becomes empty or 0.
QList<ShopdRequest> ShopdRunner::requests(const QString &path) const
{
    QList<ShopdRequest> out;
    QString q = QStringLiteral("/_control/requests");
    if (!path.isEmpty())
        q += QStringLiteral("?path=") + percent(path);
    ShopdReply r = get(q);
    if (!r.ok || r.status != 200)
        return out;
    const QJsonArray array = QJsonDocument::fromJson(r.body).array();
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        ShopdRequest req;
        req.sequence = o.value(QStringLiteral("seq")).toInteger();
        req.method = o.value(QStringLiteral("method")).toString();
        req.path = o.value(QStringLiteral("path")).toString();
        req.contentType = o.value(QStringLiteral("contentType")).toString();
        req.cookie = o.value(QStringLiteral("cookie")).toString();
        req.userAgent = o.value(QStringLiteral("userAgent")).toString();
        req.query = pairsFrom(o.value(QStringLiteral("query")).toArray());
        req.form = pairsFrom(o.value(QStringLiteral("form")).toArray());
        out.append(req);
    }
    return out;
}

bool ShopdRunner::clearRequests()
{
    return control(QStringLiteral("/_control/requests/clear"));
}

bool ShopdRunner::overridePath(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    return control(QStringLiteral("/_control/override?path=") + percent(path) + QStringLiteral("&type=") +
                       percent(QString::fromLatin1(contentType)),
                   body);
}

// Uses the override address with an empty body. perform() does not follow redirects, so a get() of
// this path shows the redirect itself, with its status and Location header.
bool ShopdRunner::redirectPath(const QString &path, const QString &location, int status)
{
    return control(QStringLiteral("/_control/override?path=") + percent(path) + QStringLiteral("&type=text%2Fhtml") +
                   QStringLiteral("&status=") + QString::number(status) + QStringLiteral("&location=") +
                   percent(location));
}

bool ShopdRunner::clearOverrides()
{
    return control(QStringLiteral("/_control/override/clear"));
}

bool ShopdRunner::setMeta(const QString &key, const QString &value)
{
    return control(QStringLiteral("/_control/meta?key=") + percent(key) + QStringLiteral("&value=") + percent(value));
}

bool ShopdRunner::setShopField(int proxyId, const QString &field, const QString &value)
{
    return control(QStringLiteral("/_control/shop?proxy_id=") + QString::number(proxyId) + QStringLiteral("&field=") +
                   percent(field) + QStringLiteral("&value=") + percent(value));
}

bool ShopdRunner::bumpFilms(const std::set<int> &ids)
{
    return control(QStringLiteral("/_control/film/bump?ids=") + idList(ids));
}

// An answer of "1201,1202" gives the set 1201 and 1202. A failed request gives an empty set.
std::set<int> ShopdRunner::addFilms(int count)
{
    QByteArray answer;
    std::set<int> ids;
    if (!control(QStringLiteral("/_control/film/add?count=%1").arg(count), QByteArray(), &answer))
        return ids;
    // Splitting an empty answer still yields one empty part, which would otherwise go into the set
    // as id 0.
    for (const QByteArray &part : answer.trimmed().split(','))
        if (!part.isEmpty())
            ids.insert(part.toInt());
    return ids;
}

bool ShopdRunner::removeFilms(const std::set<int> &ids)
{
    return control(QStringLiteral("/_control/film/remove?ids=") + idList(ids));
}

bool ShopdRunner::setOrderState(const QString &orderNumber, int state)
{
    return control(QStringLiteral("/_control/order/state?order=") + percent(orderNumber) + QStringLiteral("&state=") +
                   QString::number(state));
}

// The path is put directly after the base address, which has no slash at its end, so it must start
// with "/".
ShopdReply ShopdRunner::get(const QString &pathAndQuery, int timeoutMs) const
{
    return perform(m_baseUrl + pathAndQuery, nullptr, QByteArray(), timeoutMs, {}, m_options.tlsCertificate);
}

ShopdReply ShopdRunner::getWithHeaders(const QString &pathAndQuery, const QList<QByteArray> &headers,
                                       int timeoutMs) const
{
    return perform(m_baseUrl + pathAndQuery, nullptr, QByteArray(), timeoutMs, headers, m_options.tlsCertificate);
}

ShopdReply ShopdRunner::post(const QString &pathAndQuery, const QByteArray &body, const QByteArray &contentType,
                             int timeoutMs) const
{
    return perform(m_baseUrl + pathAndQuery, &body, contentType, timeoutMs, {}, m_options.tlsCertificate);
}

// Takes a full address and uses no runner state, so it also works without a started server object.
ShopdReply ShopdRunner::httpGet(const QString &url, int timeoutMs, const QString &caFile)
{
    return perform(url, nullptr, QByteArray(), timeoutMs, {}, caFile);
}

// Passes no certificate file, so an https address is checked against curl's default store.
ShopdReply ShopdRunner::httpPost(const QString &url, const QByteArray &body, const QByteArray &contentType,
                                 int timeoutMs)
{
    return perform(url, &body, contentType, timeoutMs);
}

} // namespace corvala::testing
