#include "core/workflows/upgrade_download.h"

#include "core/shell/upgrade_files.h"
#include "core/workflows/upgrade_progress.h"
#include "core/workflows/upgrade_signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace corvala::upgrade {

namespace {

using Clock = std::chrono::steady_clock;

// The largest signature file read; a real one is 64 bytes.
constexpr qint64 kSignatureLimit = 4096;

struct CurlHandle {
    CURL *curl = curl_easy_init();
    curl_slist *headers = nullptr;
    ~CurlHandle()
    {
        if (curl)
            curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }
};

struct Transfer {
    int fd = -1;                  // the temporary file, or
    QByteArray *memory = nullptr; // the signature in memory
    qint64 limit = 0;             // memory only
    bool writeFailed = false;
    int writeErrno = 0;
    bool deadlinePassed = false;
    Clock::time_point deadline;
    const std::atomic_bool *abortFlag = nullptr;
    const UpgradeProgress *progress = nullptr;
};

struct TransferResult {
    CURLcode code = CURLE_OK;
    QString text;
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    if (t->memory) {
        if (t->memory->size() + qint64(bytes) > t->limit)
            return 0;
        t->memory->append(data, qsizetype(bytes));
        return bytes;
    }
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(t->fd, data + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            t->writeFailed = true;
            t->writeErrno = errno;
            return 0;
        }
        done += size_t(n);
    }
    return bytes;
}

int onProgress(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    // The deadline counts whether or not data is still arriving: a trickle
    // must not hold the upgrade open for ever.
    if (Clock::now() > t->deadline) {
        t->deadlinePassed = true;
        return 1;
    }
    if (t->abortFlag && t->abortFlag->load())
        return 1;
    if (t->progress && *t->progress)
        (*t->progress)(qint64(dlnow), qint64(dltotal));
    return 0;
}

TransferResult transfer(const QString &url, Transfer &t, const HttpOptions &http)
{
    TransferResult result;
    CurlHandle h;
    if (!h.curl) {
        result.code = CURLE_FAILED_INIT;
        result.text = QString::fromUtf8(curl_easy_strerror(result.code));
        return result;
    }
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray agent = http.userAgent.toUtf8();
    const QByteArray caFile = QFile::encodeName(http.extraCaFile);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL *c = h.curl;
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    // The same transport rules as every other transfer of the program:
    // web addresses only, redirects followed, certificates checked, the
    // environment's proxy honoured, no cached copy.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    if (!agent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    h.headers = curl_slist_append(h.headers, "Cache-Control: no-cache");
    h.headers = curl_slist_append(h.headers, "Pragma: no-cache");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);
    // An error status is a failed download, not a file to check.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.deadline - Clock::now()).count();
    // libcurl calls the progress function at least once a second, which
    // enforces the deadline; its own time-outs are only a backstop.
    const long backstop = long(std::max<long long>(left, 1) + 2000);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, backstop);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(backstop, std::max(1, http.connectTimeoutMs)));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    result.code = curl_easy_perform(c);
    if (result.code == CURLE_OPERATION_TIMEDOUT && Clock::now() > t.deadline)
        t.deadlinePassed = true;
    if (result.code != CURLE_OK) {
        if (t.writeFailed)
            result.text = QString::fromLocal8Bit(std::strerror(t.writeErrno));
        else if (errorBuffer[0])
            result.text = QString::fromUtf8(errorBuffer);
        else
            result.text = QString::fromUtf8(curl_easy_strerror(result.code));
    }
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    return result;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens path as a new file of our own: whatever was left under that name
// (an earlier attempt's file, or a link) is removed first, and O_EXCL with
// O_NOFOLLOW makes sure we write into the file we created.
int createFresh(const QByteArray &path)
{
    ::unlink(path.constData());
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

UpgradeOutcome runUpgradeDownload(const QString &target, const UpgradeSettings &settings,
                                  const UpgradeProgress &progress)
{
    static const CURLcode curlInit = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)curlInit;

    UpgradeOutcome outcome;
    const QString installedPath = installTarget(target);
    // Nothing named: no folder to work in, and nothing is ever deleted.
    const QString folder = installedPath.isEmpty() ? QString() : QFileInfo(installedPath).absolutePath();
    const QString tempPath = folder.isEmpty() ? QString() : QDir(folder).filePath(tempFileName());
    const QByteArray tempBytes = QFile::encodeName(tempPath);
    const QString url = downloadUrl(settings.baseUrl, settings.proxyId, settings.mainShopId);

    Transfer t;
    t.deadline = Clock::now() + std::chrono::milliseconds(std::max(0, settings.deadlineMs));
    t.abortFlag = settings.http.abortFlag.get();
    t.progress = &progress;

    auto fail = [&](const QString &message) {
        if (t.fd >= 0) {
            ::close(t.fd);
            t.fd = -1;
        }
        ::unlink(tempBytes.constData());
        outcome.installed = false;
        outcome.timedOut = t.deadlinePassed;
        outcome.message = message;
        return outcome;
    };

    // A build without the shop's key can never verify a download, so it does
    // not fetch one.
    const std::optional<QByteArray> key = publicKeyFromHex(settings.publicKeyHex);
    if (!key || installedPath.isEmpty())
        return fail(failedText());

    t.fd = createFresh(tempBytes);
    if (t.fd < 0) {
        const int error = errno;
        return fail(failedText(quint32(error), errnoText(error)));
    }

    // 1. The build itself, into the temporary file.
    TransferResult got =
        settings.baseUrl.isEmpty()
            ? TransferResult{CURLE_URL_MALFORMAT, QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT))}
            : transfer(url, t, settings.http);
    if (got.code != CURLE_OK)
        return fail(failedText(quint32(got.code), got.text));
    // Written through before anything relies on the file's contents.
    if (::fsync(t.fd) != 0 || ::close(t.fd) != 0) {
        const int error = errno;
        t.fd = -1;
        return fail(failedText(quint32(error), errnoText(error)));
    }
    t.fd = -1;

    // 2. Too small to be a build: an error page or a cut-off file.
    struct stat st {};
    if (::lstat(tempBytes.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= kSmallestRejectedSize)
        return fail(failedText());

    // 3. Its signature, under the same deadline.
    QByteArray signature;
    Transfer sigTransfer;
    sigTransfer.memory = &signature;
    sigTransfer.limit = kSignatureLimit;
    sigTransfer.deadline = t.deadline;
    sigTransfer.abortFlag = t.abortFlag;
    got = transfer(signatureUrl(url), sigTransfer, settings.http);
    t.deadlinePassed = sigTransfer.deadlinePassed;
    if (got.code != CURLE_OK)
        return fail(failedText(quint32(got.code), got.text));
    if (!verifyFileSignature(tempPath, signature, *key))
        return fail(failedText());

    // 4. Executable like the file it replaces, then one rename over it.
    mode_t mode = 0755;
    struct stat installed {};
    if (::stat(QFile::encodeName(installedPath).constData(), &installed) == 0)
        mode = installed.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID);
    if (::chmod(tempBytes.constData(), mode) != 0) {
        const int error = errno;
        return fail(failedText(quint32(error), errnoText(error)));
    }
    if (::rename(tempBytes.constData(), QFile::encodeName(installedPath).constData()) != 0) {
        const int error = errno;
        return fail(failedText(quint32(error), errnoText(error)));
    }
    syncFolder(folder);
    outcome.installed = true;
    outcome.message = succeededText();
    return outcome;
}

} // namespace corvala::upgrade
