#include "core/catalogue/filter_definitions.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/common/text_rules.h"
#include "core/shell/ini_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace corvala {

namespace {

const QString &section()
{
    static const QString s = QString::fromUtf16(kFilterSection);
    return s;
}

const QString &countKey()
{
    static const QString s = QString::fromUtf16(kFilterCountKey);
    return s;
}

// Pieces a stored line is read in when the downloaded file is stored: the
// first clients read it through a 40960-byte buffer.
constexpr qsizetype kFilterLinePieceBytes = 40959;

} // namespace

QString filterKey(int number)
{
    return QStringLiteral("FILTER_%1").arg(number, 2, 10, QLatin1Char('0'));
}

const QStringList &fixedFilterEntries()
{
    static const QStringList entries = {
        QStringLiteral("全部影片"),        QStringLiteral("已选电影"),
        QStringLiteral("已看过电影"),      QStringLiteral("关键词查找"),
        QStringLiteral("◆搜索选项"),       QStringLiteral("奥斯卡最佳影片"),
        QStringLiteral("IMDB排名前250名"), QStringLiteral("奥斯卡最佳影片提名"),
        QStringLiteral("全球票房前350名"), QStringLiteral("有继集的电影"),
        QStringLiteral("电视连续剧"),      QStringLiteral("本站推荐影片"),
        QStringLiteral("国产影片"),        QStringLiteral("3D影片"),
        QStringLiteral("APE无损CD音乐"),   QStringLiteral("4K电影"),
        QStringLiteral("漫威电影合集"),    QStringLiteral("香港邵氏电影合集"),
    };
    return entries;
}

QString recommendedFilterName()
{
    return QStringLiteral("本站推荐影片");
}

FilterDef parseFilterDefinition(QStringView value)
{
    FilterDef def;
    QStringView idList = value;
    const qsizetype bar = value.indexOf(u'|');
    if (bar >= 0) {
        def.name = value.left(bar).toString();
        idList = value.mid(bar + 1);
    }
    // Unlike an id list in the personal record, pieces are not filtered by
    // the catalogue here: the filter is applied against the catalogue later.
    for (QStringView piece : idList.split(u','))
        def.ids.insert(decimalValue(piece));
    return def;
}

ServerFilters readFilterDefinitions(const QString &settingsFile)
{
    ServerFilters filters;
    const int count = IniFile::readInt(settingsFile, section(), countKey(), 0);
    if (count <= 0)
        return filters;

    // Only keys that exist can contribute, so walk the section's keys rather
    // than every number up to COUNT (a damaged COUNT could be huge). A key
    // counts only when it is spelt the way FILTER_%02d spells its number.
    std::vector<int> numbers;
    const QString prefix = QStringLiteral("FILTER_");
    for (const QString &key : IniFile::keyNames(settingsFile, section())) {
        if (!key.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = QStringView(key).mid(prefix.size()).toInt(&ok);
        if (!ok || n < 1 || n > count || filterKey(n).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    for (int n : numbers) {
        const QString value =
            trimText(IniFile::readString(settingsFile, section(), filterKey(n), QString(), IniFile::kLongBuffer));
        if (value.isEmpty())
            continue;
        FilterDef def = parseFilterDefinition(value);
        const QString name = def.name;
        filters.emplace(name, std::move(def)); // an earlier line of the same name stays
    }
    return filters;
}

FilterComboContents fillFilterCombo(const QString &settingsFile)
{
    FilterComboContents contents;
    contents.entries = fixedFilterEntries();
    contents.currentIndex = -1;
    contents.filters = readFilterDefinitions(settingsFile);
    return contents;
}

FilterStoreOutcome storeFilterFile(const QString &downloadedFile, const QString &settingsFile)
{
    const QFileInfo info(downloadedFile);
    if (!info.isFile() || info.size() <= kMinFilterFileBytes) {
        // Too small to be a real list (an error page, a cut download): the
        // stored definitions stay in force.
        QFile::remove(downloadedFile);
        return FilterStoreOutcome::Ignored;
    }

    IniFile::writeString(settingsFile, section(), std::nullopt, std::nullopt);
    IniFile::writeString(settingsFile, section(), countKey(), QStringLiteral("0"));

    QFile file(downloadedFile);
    if (!file.open(QIODevice::ReadOnly))
        return FilterStoreOutcome::Unreadable;
    const QByteArray bytes = file.readAll();
    file.close();

    int lines = 0;
    forEachLinePiece(QByteArrayView(bytes), kFilterLinePieceBytes, [&](QByteArrayView piece) {
        ++lines;
        IniFile::writeString(settingsFile, section(), filterKey(lines), trimText(QString::fromUtf8(piece)));
    });
    IniFile::writeString(settingsFile, section(), countKey(), QString::number(lines));
    QFile::remove(downloadedFile);
    return FilterStoreOutcome::Stored;
}

} // namespace corvala
