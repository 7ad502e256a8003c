#pragma once

#include "shopd/charset_codec.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace corvala::shopd {

// The rows of a marker-table answer (one film line or star line a row),
// escaped and already in the page charset, kept per film id. A first start
// asks for every film at once; with the rows ready, the answer is a copy of
// bytes instead of a database pass, a text per field and a charset
// conversion of megabytes. The whole set is built again on the first
// request after the catalogue changed (the database's catalogue
// generation moved on).
class AnswerRowCache
{
public:
    // Fills rows (id -> row text in UTF-8, one table cell, unescaped) for
    // the whole catalogue.
    using Builder = std::function<void(std::map<int, std::string> &rows)>;

    AnswerRowCache(PageCharset charset, Builder builder);

    // The rows of the known ids among ids, in id order, as "<tr><td>...
    // </td></tr>\n" in the page charset; *count: how many.
    std::string rows(const std::set<int> &ids, long long generation, size_t *count);

private:
    void rebuild(long long generation);

    PageCharset charset_;
    Builder builder_;
    std::mutex mutex_;
    long long generation_ = -1;
    std::map<int, std::string> rows_;
};

} // namespace corvala::shopd
