#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvala::shopd {

// What the server does wrong on purpose, so that a client's failure branches
// can be reached: per path, for a number of requests or until cleared.
enum class FaultKind {
    Delay,     // answer normally after value milliseconds
    NoAnswer,  // accept the request and never answer (until value ms or shutdown), then close
    Drop,      // close the connection without sending a byte
    Truncate,  // announce the full length, send half the body, close
    HttpError, // answer with status value (default 500) and an error page
    NoMarker,  // the normal page with its marker tables renamed
    Slow,      // the full length announced, the body sent in 16 pieces value ms apart
    NoLength,  // the body sent chunked, without announcing its length
    Charset,   // an HTML page in the shop's other charset, the header naming it
    Oversize,  // the body padded with spaces to value bytes (default 65 MiB)
};

struct FaultRule {
    std::string path; // exact request path, or a prefix ending in '*'
    FaultKind kind = FaultKind::HttpError;
    int value = 0;
    int remaining = -1; // requests still to hit; -1 = every request
};

std::optional<FaultKind> parseFaultKind(const std::string &name);
const char *faultKindName(FaultKind kind);

// Parses the command-line form "PATH=KIND[:VALUE][xCOUNT]",
// e.g. "/tool/get_id.htm=delay:2000" or "/tool/*=http:503x2".
std::optional<FaultRule> parseFaultSpec(const std::string &spec, std::string *error);

class FaultPlan {
public:
    void add(const FaultRule &rule);
    void clear();
    // The first rule matching the path, its count taken; empty when none.
    std::optional<FaultRule> take(const std::string &path);
    std::vector<FaultRule> rules() const;

private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
};

} // namespace corvala::shopd
