#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corvala::shopd {

// One request as the shop received it. Query and form values are UTF-8:
// query values as the URL carried them, form values decoded from the page's
// charset. Order and duplicates are kept.
struct LoggedRequest {
    long long sequence = 0;
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::pair<std::string, std::string>> form;
    std::string contentType;
    std::string cookie; // the Cookie header as sent
    std::string userAgent;
};

std::string jsonString(const std::string &utf8);

// Kept in memory only, for the integration tests to read back through the
// control endpoint.
class RequestLog {
public:
    void add(LoggedRequest request);
    void clear();
    // JSON array of the requests, oldest first; only those whose path equals
    // pathFilter when it is not empty.
    std::string toJson(const std::string &pathFilter) const;

private:
    mutable std::mutex mutex_;
    std::vector<LoggedRequest> requests_;
    long long next_ = 1;
};

} // namespace corvala::shopd
