/*
 * Keeps received requests in a vector and writes them out as JSON by hand. add, clear and toJson
 * take the same mutex, so a dump made while requests arrive shows a consistent list, oldest first.
 * The text that goes into the output passes through jsonString.
 */
#include "shopd/request_log.h"

#include <cstdio>

namespace corvala::shopd {

std::string jsonString(const std::string &utf8)
{
    std::string out = "\"";
    // The byte must be unsigned: as a signed char, a UTF-8 byte such as 0xE4 would be negative,
    // fall under 0x20 and be escaped instead of copied.
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

void RequestLog::add(LoggedRequest request)
{
    std::lock_guard lock(mutex_);
    // Numbered under the lock, so the numbers rise in storage order; clear leaves next_ alone, so
    // a number isn't used twice.
    request.sequence = next_++;
    requests_.push_back(std::move(request));
}

void RequestLog::clear()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

namespace {
std::string pairsJson(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    // An array of [name, value] pairs: names may repeat and order matters.
    std::string out = "[";
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i)
            out += ",";
        out += "[" + jsonString(pairs[i].first) + "," + jsonString(pairs[i].second) + "]";
    }
    return out + "]";
}
} // namespace

std::string RequestLog::toJson(const std::string &pathFilter) const
{
    std::lock_guard lock(mutex_);
    std::string out = "[";
    bool first = true;
    for (const LoggedRequest &r : requests_) {
        if (!pathFilter.empty() && r.path != pathFilter)
            continue;
        // Filtered-out requests are skipped, so the flag, not the position, tells whether a comma
        // is due.
        if (!first)
            out += ",\n";
        first = false;
        out += "{\"seq\":" + std::to_string(r.sequence) + ",\"method\":" + jsonString(r.method) +
               ",\"path\":" + jsonString(r.path) + ",\"query\":" + pairsJson(r.query) +
               ",\"form\":" + pairsJson(r.form) + ",\"contentType\":" + jsonString(r.contentType) +
               ",\"cookie\":" + jsonString(r.cookie) + ",\"userAgent\":" + jsonString(r.userAgent) + "}";
    }
    return out + "]\n";
}

} // namespace corvala::shopd
