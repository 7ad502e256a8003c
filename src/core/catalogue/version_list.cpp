/*
 * Parses the server's version list into a map and an id set, and joins an id set into request
 * text.
 */
#include "core/catalogue/version_list.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/common/text_rules.h"

namespace corvala {

namespace {
// The version list was read with a 255-byte line buffer.
constexpr qsizetype kVersionLinePieceBytes = 254;
} // namespace

ServerVersionList parseVersionList(QByteArrayView bytes)
{
    ServerVersionList out;
    forEachLinePiece(bytes, kVersionLinePieceBytes, [&](QByteArrayView piece) {
        const QString line = trimText(QString::fromUtf8(piece));
        const auto fields = splitFields(line, QLatin1Char('|'), 2);
        if (!fields)
            return;
        const int id = decimalValue(fields->at(0));
        const int version = decimalValue(fields->at(1));
        // emplace leaves an existing entry alone: after "7|2", a later "7|5" keeps version 2.
        out.versions.emplace(id, version);
        out.ids.insert(id);
    });
    return out;
}

QString requestList(const std::set<int> &ids)
{
    QString out;
    out.reserve(int(ids.size()) * 6);
    for (int id : ids) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        // The cast writes a negative id as its unsigned value, so -1 becomes 4294967295.
        out += QString::number(quint32(id));
    }
    return out;
}

} // namespace corvala
