/*
 * Tries two base URLs in order, secure form first, by fetching one small page from each, and stops
 * at the first success.
 */
#include "core/exchange/probe.h"

#include <algorithm>

namespace corvala {

namespace {

bool answers(const QString &baseUrl, HttpClient::Options http, const ProbeOptions &options)
{
    // http is this call's own copy, so the caller's settings stay as they are. The lower limit
    // wins: 3000 in http against the default 5000 stays 3000.
    http.connectTimeoutMs = std::min(http.connectTimeoutMs, options.connectTimeoutMs);
    HttpClient client(std::move(http));
    // Only whether the page arrives matters; its body is dropped.
    return client.get(baseUrl + QLatin1String("/tool/get_id.htm"), options.timeoutMs).ok;
}

} // namespace

ProbeResult probeBaseUrls(const QString &secureBaseUrl, const QString &plainBaseUrl, const HttpClient::Options &http,
                          const ProbeOptions &options)
{
    ProbeResult result;
    for (const QString &base : {secureBaseUrl, plainBaseUrl}) {
        if (!base.isEmpty() && answers(base, http, options)) {
            result.connectivity = kConnectivityOnline;
            result.baseUrl = base;
            return result;
        }
    }
    result.connectivity = kConnectivityOffline;
    return result;
}

ProbeResult probeServer(const QString &host, const HttpClient::Options &http, const ProbeOptions &options)
{
    if (host.isEmpty())
        return ProbeResult{kConnectivityOffline, {}};
    return probeBaseUrls(QLatin1String("https://") + host, QLatin1String("http://") + host, http, options);
}

} // namespace corvala
