/*
 * Turns the text form of a fault into a rule and keeps the list of rules that requests use up.
 * Parsing cuts the text from the outside in: path, then count, then kind and value, with a reason
 * reported on failure. One mutex guards the list, so rules can be added, cleared and taken from
 * different threads, and the order of adding decides which matching rule wins.
 */
#include "shopd/fault_plan.h"

#include <cstdlib>

namespace corvala::shopd {

namespace {
struct KindName {
    FaultKind kind;
    const char *name;
};
const KindName kKinds[] = {{FaultKind::Delay, "delay"},     {FaultKind::NoAnswer, "noanswer"},
                           {FaultKind::Drop, "drop"},       {FaultKind::Truncate, "truncate"},
                           {FaultKind::HttpError, "http"},  {FaultKind::NoMarker, "nomarker"},
                           {FaultKind::Slow, "slow"},       {FaultKind::NoLength, "nolength"},
                           {FaultKind::Charset, "charset"}, {FaultKind::Oversize, "oversize"}};

// Nine digits at most keep the result within 999999999, which fits an int. Signs and empty text
// are refused, and out stays untouched on failure.
bool parseNumber(const std::string &text, int *out)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *out = std::atoi(text.c_str());
    return true;
}
} // namespace

std::optional<FaultKind> parseFaultKind(const std::string &name)
{
    for (const KindName &k : kKinds)
        if (name == k.name)
            return k.kind;
    return std::nullopt;
}

const char *faultKindName(FaultKind kind)
{
    for (const KindName &k : kKinds)
        if (k.kind == kind)
            return k.name;
    return "?";
}

std::optional<FaultRule> parseFaultSpec(const std::string &spec, std::string *error)
{
    auto fail = [&](const std::string &why) -> std::optional<FaultRule> {
        if (error)
            *error = "bad fault \"" + spec + "\": " + why;
        return std::nullopt;
    };
    // Splitting at the last equals sign lets a path contain one: /a=b=drop gives path /a=b and
    // kind drop.
    size_t eq = spec.rfind('=');
    if (eq == std::string::npos || eq == 0 || spec[0] != '/')
        return fail("expected PATH=KIND[:VALUE][xCOUNT] with PATH starting with /");
    FaultRule rule;
    rule.path = spec.substr(0, eq);
    std::string rest = spec.substr(eq + 1);
    // A count is an 'x' followed by digits at the very end.
    size_t x = rest.rfind('x');
    // In http:503x2 this finds 2 and leaves http:503. An x without digits stays in rest and makes
    // the kind or value fail below.
    if (x != std::string::npos && x + 1 < rest.size() &&
        rest.find_first_not_of("0123456789", x + 1) == std::string::npos) {
        if (!parseNumber(rest.substr(x + 1), &rule.remaining) || rule.remaining < 1)
            return fail("count after x must be a positive number");
        rest = rest.substr(0, x);
    }
    size_t colon = rest.find(':');
    std::string kindName = rest.substr(0, colon);
    auto kind = parseFaultKind(kindName);
    if (!kind)
        return fail("unknown kind \"" + kindName +
                    "\" (delay, noanswer, drop, truncate, http, nomarker, slow, nolength, charset, oversize)");
    rule.kind = *kind;
    if (colon != std::string::npos && !parseNumber(rest.substr(colon + 1), &rule.value))
        return fail("value must be a number");
    return rule;
}

void FaultPlan::add(const FaultRule &rule)
{
    std::lock_guard lock(mutex_);
    rules_.push_back(rule);
}

void FaultPlan::clear()
{
    std::lock_guard lock(mutex_);
    rules_.clear();
}

std::optional<FaultRule> FaultPlan::take(const std::string &path)
{
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        bool match = it->path == path;
        if (!match && !it->path.empty() && it->path.back() == '*')
            match = path.compare(0, it->path.size() - 1, it->path, 0, it->path.size() - 1) == 0;
        if (!match)
            continue;
        // Copied first, because erase destroys the element. A count of 2 drops to 1, then the next
        // hit removes the rule; -1 is never counted down.
        FaultRule hit = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            rules_.erase(it);
        return hit;
    }
    return std::nullopt;
}

std::vector<FaultRule> FaultPlan::rules() const
{
    std::lock_guard lock(mutex_);
    return rules_;
}

} // namespace corvala::shopd
