#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace corvala {

// What the local copies are worth against the server's version list.
struct VersionComparison {
    // Ids to ask the server for: films the server lists that are missing
    // locally or whose local version is older than the server's.
    std::set<int> toFetch;
    // Local ids whose copy is no longer valid: withdrawn by the server (not
    // listed) or older than the server's version. Ascending.
    std::vector<int> stale;
};

// local: (id, local version) in ascending id order; server: id -> version.
// A local version equal to or newer than the server's stays valid.
VersionComparison compareVersions(const std::vector<std::pair<int, int>> &local, const std::map<int, int> &server);

} // namespace corvala
