/*
 * Sums the catalogue sizes of a set of film ids and formats a gigabyte figure as text.
 */
#include "core/member/order_draft.h"

#include "core/catalogue/film_record.h"
#include "core/common/text_rules.h"

#include <cmath>

namespace corvala {

double selectedSizeGb(const FilmCatalogue &catalogue, const std::set<int> &selected)
{
    double total = 0.0;
    for (int id : selected) {
        if (const FilmRecord *film = catalogue.find(id))
            total += std::fabs(atofValue(film->text(FilmField::SizeGb)));
    }
    return total;
}

QString capacityText(double gigabytes)
{
    // Two decimals are kept, so 3.5 becomes 3.50G and 0 becomes 0.00G.
    return QString::asprintf("%.2fG", gigabytes);
}

} // namespace corvala
