/*
 * Splits film ids into local copies to drop and films to request, walking the local list first and
 * the server's list second.
 */
#include "core/catalogue/version_compare.h"

namespace corvala {

VersionComparison compareVersions(const std::vector<std::pair<int, int>> &local, const std::map<int, int> &server)
{
    VersionComparison out;
    std::set<int> localIds;
    for (const auto &[id, version] : local) {
        localIds.insert(id);
        const auto it = server.find(id);
        if (it == server.end()) {
            out.stale.push_back(id);
        } else if (version < it->second) {
            // Local 3 against server 5 puts the id in both results.
            out.stale.push_back(id);
            out.toFetch.insert(id);
        }
    }
    for (const auto &[id, version] : server)
        if (!localIds.count(id))
            out.toFetch.insert(id);
    return out;
}

} // namespace corvala
