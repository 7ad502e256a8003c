#pragma once
// The cookie store of one program run. Every HttpClient created with the same
// CookieShare sees the cookies the others received, as the tabs of one browser
// do: a session cookie set by the login page is sent with the order pages a
// different worker loads later. Cookies live in memory only and are never
// written to disk.
#include <QByteArray>
#include <QList>

#include <array>
#include <memory>
#include <mutex>

namespace corvala {

class CookieShare {
public:
    CookieShare();
    ~CookieShare();
    CookieShare(const CookieShare &) = delete;
    CookieShare &operator=(const CookieShare &) = delete;

    // The libcurl share handle (a CURLSH*), for HttpClient only.
    void *handle() const { return m_share; }

    // Cookies currently held, one "Set-Cookie"-style Netscape line each
    // (libcurl's CURLINFO_COOKIELIST format). Reads through a short-lived
    // handle attached to the share; meant for tests and diagnostics.
    QList<QByteArray> cookieLines() const;

private:
    static void lockData(void *handle, int data, int access, void *user);
    static void unlockData(void *handle, int data, void *user);

    void *m_share = nullptr;
    // One mutex per kind of shared data (curl_lock_data has fewer than 16).
    std::array<std::mutex, 16> m_locks;
};

} // namespace corvala
