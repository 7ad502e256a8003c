#include "shopd/answer_row_cache.h"

#include "shopd/html_page.h"

namespace corvala::shopd {

AnswerRowCache::AnswerRowCache(PageCharset charset, Builder builder)
    : charset_(charset), builder_(std::move(builder))
{
}

void AnswerRowCache::rebuild(long long generation)
{
    std::map<int, std::string> texts;
    builder_(texts);
    rows_.clear();
    std::string row;
    for (auto &[id, text] : texts) {
        row = "<tr><td>";
        appendEscaped(row, text);
        row += "</td></tr>\n";
        // The page charsets are stateless, so rows converted one by one
        // join into the same bytes as the whole page converted at once.
        rows_.emplace_hint(rows_.end(), id, toPageCharset(row, charset_));
    }
    generation_ = generation;
}

std::string AnswerRowCache::rows(const std::set<int> &ids, long long generation, size_t *count)
{
    std::lock_guard lock(mutex_);
    if (generation != generation_)
        rebuild(generation);
    // Both sides are in id order: walk them together.
    std::vector<const std::string *> picked;
    picked.reserve(std::min(ids.size(), rows_.size()));
    size_t bytes = 0;
    auto row = rows_.begin();
    for (int id : ids) {
        while (row != rows_.end() && row->first < id)
            ++row;
        if (row == rows_.end())
            break;
        if (row->first == id) {
            picked.push_back(&row->second);
            bytes += row->second.size();
        }
    }
    std::string out;
    out.reserve(bytes);
    for (const std::string *text : picked)
        out += *text;
    if (count)
        *count = picked.size();
    return out;
}

} // namespace corvala::shopd
