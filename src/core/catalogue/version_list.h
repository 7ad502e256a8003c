#pragma once
// The server's version list "hdfilmver.txt": one "id|version" line per film.
#include <QByteArrayView>
#include <QString>

#include <map>
#include <set>

namespace corvala {

// The server's version list: film id -> version (the first line of an id
// wins) and every id listed.
struct ServerVersionList {
    std::map<int, int> versions;
    std::set<int> ids;
};

// Reads the bytes of a version list: lines cut as a 254-byte read buffer
// would, decoded from UTF-8, trimmed, split into exactly two fields at "|";
// other lines are skipped. The first version of an id wins.
ServerVersionList parseVersionList(QByteArrayView bytes);

// The request list of a catalogue or star request: the ids ascending, as
// unsigned decimals joined by "," ("3,7,12").
QString requestList(const std::set<int> &ids);

} // namespace corvala
