#pragma once
// The local copy of a submitted order that a shop may ask for: an INI file
// "<order number>(<buyer's name>).txt" in the documents folder.
#include <QString>

#include <set>

namespace corvala {

class FilmCatalogue;

// A text made safe to stand inside a file name: every character that a file
// name cannot hold on Windows or Linux (control characters, / \ : * ? " < > |)
// becomes "_", and a text of only dots becomes underscores, so the name can
// never reach another folder.
QString fileNamePart(const QString &text);

// documents folder + "%s(%s).txt" with the sanitised order number and name.
QString localOrderFilePath(const QString &documentsFolder, const QString &orderNumber, const QString &buyerName);

struct LocalOrder {
    int proxyId = 0;
    QString buyerName, buyerTel, buyerAddress;
    QString hdBuy, hdCount, hdType, selectRl; // as sent in the order form
    QString remark;
    std::set<int> selected; // the ordered films
};

// Writes YP_LIST (COUNT, then "YP_%04d" = "%d|<Chinese name>|<size>" for each
// film in ascending id order) and ORDER_INFO (proxy_id, membercard empty,
// name, tel, addre, hd_buy, hd_count, hd_type, select_rl, bz, select_yp) in
// one replacement of the file. Returns whether the file was written.
bool writeLocalOrderFile(const QString &path, const LocalOrder &order, const FilmCatalogue &catalogue);

} // namespace corvala
