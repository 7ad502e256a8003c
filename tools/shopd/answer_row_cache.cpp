#include "shopd/answer_row_cache.h"

#include "shopd/html_page.h"

#include <algorithm>

namespace corvala::shopd {

AnswerRowCache::AnswerRowCache(PageCharset charset, Builder builder) : charset_(charset), builder_(std::move(builder))
{}

void AnswerRowCache::rebuild(long long generation)
{
    std::map<int, std::string> texts;
    builder_(texts);
    rows_.clear();
    rows_.reserve(texts.size());
    std::string row;
    for (auto &[id, text] : texts) {
        row = "<tr><td>";
        appendEscaped(row, text);
        row += "</td></tr>\n";
        // The page charsets are stateless, so rows converted one by one
        // join into the same bytes as the whole page converted at once.
        rows_.emplace_back(id, toPageCharset(row, charset_));
    }
    generation_ = generation;
}

std::string AnswerRowCache::answer(const std::set<int> &ids, long long generation,
                                   const std::function<std::string(size_t count)> &frame, std::string_view mark)
{
    std::lock_guard lock(mutex_);
    if (generation != generation_)
        rebuild(generation);
    // Both sides are in id order: walk them together, once to size the
    // buffer, once to fill it.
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
    const std::string page = frame(picked.size());
    const size_t at = page.find(mark);
    if (at == std::string::npos)
        return page;
    std::string out;
    out.reserve(page.size() - mark.size() + bytes);
    out.append(page, 0, at);
    for (const std::string *text : picked)
        out += *text;
    out.append(page, at + mark.size());
    return out;
}

} // namespace corvala::shopd
