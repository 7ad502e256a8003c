#pragma once
// Small builders for cache-file fixtures: film lines with only the fields a
// test cares about, written as the bytes the files really hold.
#include "support/file_bytes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvala::testing {

inline const QByteArray kBom("\xEF\xBB\xBF");

// A film line of 14 or 15 columns (version only in the 15-column form).
inline QByteArray filmLine(int id, const QString &chinese, const QString &english = QStringLiteral("Title"),
                           int version = 3, int columns = 15, const QString &sizeGb = QStringLiteral("12.50"))
{
    QStringList f = {QString::number(id),
                     QStringLiteral("动作"),
                     english,
                     chinese,
                     QStringLiteral("7.5"),
                     QStringLiteral("50"),
                     QStringLiteral("2010-07-16"),
                     sizeGb,
                     QStringLiteral("1080P MKV DTS-HDMA"),
                     QStringLiteral("中英"),
                     QStringLiteral("2024-01-02"),
                     QString(),
                     QStringLiteral("3,4"),
                     QStringLiteral("0")};
    if (columns == 15)
        f << QString::number(version);
    return f.join(u'|').toUtf8();
}

} // namespace corvala::testing
