#include "core/exchange/cookie_share.h"

#include <curl/curl.h>

#include <stdexcept>

namespace corvala {

namespace {
void ensureCurlGlobal()
{
    // curl_global_init must run once before any other libcurl call; a
    // function-local static serialises the first callers.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
}
} // namespace

CookieShare::CookieShare()
{
    ensureCurlGlobal();
    CURLSH *share = curl_share_init();
    if (!share)
        throw std::runtime_error("curl_share_init failed");
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CookieShare::lockData);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CookieShare::unlockData);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // Name look-ups and TLS sessions are shared too: the same host is asked
    // by every worker, and resuming a session saves a full handshake.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    m_share = share;
}

CookieShare::~CookieShare()
{
    if (m_share)
        curl_share_cleanup(static_cast<CURLSH *>(m_share));
}

void CookieShare::lockData(void *, int data, int, void *user)
{
    auto *self = static_cast<CookieShare *>(user);
    const auto index = static_cast<size_t>(data) % self->m_locks.size();
    self->m_locks[index].lock();
}

void CookieShare::unlockData(void *, int data, void *user)
{
    auto *self = static_cast<CookieShare *>(user);
    const auto index = static_cast<size_t>(data) % self->m_locks.size();
    self->m_locks[index].unlock();
}

QList<QByteArray> CookieShare::cookieLines() const
{
    QList<QByteArray> lines;
    CURL *curl = curl_easy_init();
    if (!curl)
        return lines;
    curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH *>(m_share));
    curl_slist *list = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist *item = list; item; item = item->next)
            lines.append(QByteArray(item->data));
        curl_slist_free_all(list);
    }
    curl_easy_cleanup(curl);
    return lines;
}

} // namespace corvala
