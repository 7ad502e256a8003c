#pragma once

#include "shopd/charset_codec.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvala::shopd {

// The rows of a marker-table answer (one film line or star line a row),
// escaped and already in the page charset, kept per film id. A first start
// asks for every film at once; with the rows ready, the answer is a copy of
// bytes instead of a database pass, a text per field and a charset
// conversion of megabytes. The whole set is built again on the first
// request after the catalogue changed (the database's catalogue
// generation moved on).
class AnswerRowCache {
public:
    // Fills rows (id -> row text in UTF-8, one table cell, unescaped) for
    // the whole catalogue.
    using Builder = std::function<void(std::map<int, std::string> &rows)>;

    AnswerRowCache(PageCharset charset, Builder builder);

    // The answer page for ids: frame(count of known ids) gives the page in
    // the page charset with mark where the rows go; the rows of the known
    // ids, in id order, as "<tr><td>...</td></tr>\n", take the mark's
    // place. The answer is written once, straight into its buffer.
    std::string answer(const std::set<int> &ids, long long generation,
                       const std::function<std::string(size_t count)> &frame, std::string_view mark);

private:
    void rebuild(long long generation);

    PageCharset charset_;
    Builder builder_;
    std::mutex mutex_;
    long long generation_ = -1;
    std::vector<std::pair<int, std::string>> rows_; // by id
};

} // namespace corvala::shopd
