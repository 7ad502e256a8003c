#pragma once
// The start-up probe: which form of the shop server's base URL answers.
//
// The secure form ("https://" + host) is tried first, then the plain form
// ("http://" + host); the first that delivers "/tool/get_id.htm" with a 2xx
// status becomes the base URL. When neither does the program starts offline.
// Certificates are checked as for every other transfer, so a secure form
// with a bad certificate falls back to the plain form rather than being
// trusted. Nothing listening fails at once (connection refused); a host that
// swallows packets costs at most connectTimeoutMs per form.
#include "core/exchange/http_client.h"

#include <QString>

namespace corvala {

enum Connectivity : int {
    kConnectivityNotProbed = 0,
    kConnectivityOnline = 1,
    kConnectivityOffline = 2,
};

struct ProbeResult {
    int connectivity = kConnectivityNotProbed;
    QString baseUrl; // without trailing slash; empty when offline

    // 1 when online, 0 when offline.
    int result() const { return connectivity == kConnectivityOnline ? 1 : 0; }
};

struct ProbeOptions {
    int timeoutMs = 15000;       // whole transfer, per form
    int connectTimeoutMs = 5000; // connection set-up, per form
};

// host may carry a port ("shop.example:8080"); no scheme, no trailing slash.
ProbeResult probeServer(const QString &host, const HttpClient::Options &http, const ProbeOptions &options = {});

// The same with both base URLs given in full (tests, or a deployment whose
// two forms differ in port).
ProbeResult probeBaseUrls(const QString &secureBaseUrl, const QString &plainBaseUrl, const HttpClient::Options &http,
                          const ProbeOptions &options = {});

} // namespace corvala
