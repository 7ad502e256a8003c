/*
 * Names and writes the text file that records one order. The path is built from cleaned parts, and
 * the contents are gathered as a list of section, key and value changes that goes to IniFile in a
 * single call.
 */
#include "core/member/local_order_file.h"

#include "core/catalogue/film_record.h"
#include "core/common/text_rules.h"
#include "core/shell/ini_file.h"

#include <QDir>

namespace corvala {

QString fileNamePart(const QString &text)
{
    QString part = text;
    // An empty text starts as false and so comes back empty.
    bool onlyDots = !part.isEmpty();
    for (QChar &c : part) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':' || u == u'*' || u == u'?' || u == u'"' ||
            u == u'<' || u == u'>' || u == u'|')
            c = u'_';
        // Looks at the character after its replacement: "./" has become "._" and is kept, while
        // ".." is still only dots and turns into "__".
        if (c != u'.')
            onlyDots = false;
    }
    if (onlyDots)
        part.fill(u'_');
    return part;
}

QString localOrderFilePath(const QString &documentsFolder, const QString &orderNumber, const QString &buyerName)
{
    // Both parts go into one arg() call, so a "%2" inside the order number is not taken for a
    // placeholder.
    return QDir(documentsFolder)
        .filePath(QStringLiteral("%1(%2).txt").arg(fileNamePart(orderNumber), fileNamePart(buyerName)));
}

bool writeLocalOrderFile(const QString &path, const LocalOrder &order, const FilmCatalogue &catalogue)
{
    const QString list = QStringLiteral("YP_LIST");
    const QString info = QStringLiteral("ORDER_INFO");
    QList<IniChange> changes;
    changes.append({list, QStringLiteral("COUNT"), QString::number(order.selected.size())});
    int n = 0;
    for (int id : order.selected) {
        const FilmRecord *film = catalogue.find(id);
        // The two texts are filled in together, so a "%3" within a film's name stays as it is. A
        // film absent from the catalogue keeps its line with empty fields: id 7 gives "7||".
        const QString entry = QStringLiteral("%1|%2|%3")
                                  .arg(id)
                                  .arg(film ? film->text(FilmField::ChineseName) : QString(),
                                       film ? film->text(FilmField::SizeGb) : QString());
        // Numbering starts at 1 and is padded to at least four digits: YP_0001, and YP_10000 after
        // YP_9999.
        changes.append({list, QStringLiteral("YP_%1").arg(++n, 4, 10, QLatin1Char('0')), entry});
    }
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("proxy_id"), QString::number(order.proxyId)},
        {QStringLiteral("membercard"), QString()},
        {QStringLiteral("name"), order.buyerName},
        {QStringLiteral("tel"), order.buyerTel},
        {QStringLiteral("addre"), order.buyerAddress},
        {QStringLiteral("hd_buy"), order.hdBuy},
        {QStringLiteral("hd_count"), order.hdCount},
        {QStringLiteral("hd_type"), order.hdType},
        {QStringLiteral("select_rl"), order.selectRl},
        {QStringLiteral("bz"), order.remark},
        {QStringLiteral("select_yp"), formatIdList(order.selected)},
    };
    for (const auto &[key, value] : fields)
        changes.append({info, key, value});
    return IniFile::writeStrings(path, changes);
}

} // namespace corvala
