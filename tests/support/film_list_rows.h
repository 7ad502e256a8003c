#pragma once
// Finding films in the window's film list by the id each row carries.
#include "core/mainwindow/main_state.h"

#include <QList>

#include <algorithm>

namespace corvala::testing {

// The row showing film id, or -1.
inline int filmRowOf(const MainState &s, int id)
{
    for (int row = 0; row < s.filmList().GetItemCount(); ++row) {
        quint32 data = 0;
        s.filmList().GetItemData(row, &data);
        if (int(data) == id)
            return row;
    }
    return -1;
}

// The ids of every film the list shows, in ascending order.
inline QList<int> shownFilmIds(const MainState &s)
{
    QList<int> ids;
    for (int row = 0; row < s.filmList().GetItemCount(); ++row) {
        quint32 id = 0;
        s.filmList().GetItemData(row, &id);
        ids << int(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace corvala::testing
