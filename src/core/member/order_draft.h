#pragma once
// The order being composed: the ticked films plus the buyer's details and the
// disk choice. The texts and choices mirror the main window's dialog data; the
// personal record keeps the draft across restarts (section TEMP_ORDER).

#include <QString>

#include <set>

namespace corvala {

class FilmCatalogue;

struct OrderDraft {
    std::set<int> selected; // YP_SET: ids of the ticked films

    QString buyerName;    // NAME
    QString buyerTel;     // TEL
    QString buyerAddress; // ADDRE
    QString remark;       // BZ

    // 0-based combo indices (-1 = nothing selected). The file stores them 1-based.
    int diskCountChoice = 0; // HD_COUNT
    int diskSizeChoice = 0;  // HD_TYPE
    int diskSource = 0;      // BUY_HD: 0 = buy disks, 1 = own disks

    bool operator==(const OrderDraft &) const = default;
};

// Total size of the selected films that the catalogue holds: the sum of the
// absolute values of their sizeGb (read with the atof rule).
double selectedSizeGb(const FilmCatalogue &catalogue, const std::set<int> &selected);
// The selected capacity as the gauge shows it: "%.2fG".
QString capacityText(double gigabytes);

} // namespace corvala
