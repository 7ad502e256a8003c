#pragma once
// A test's way to arrange the main window state's plain data directly: a
// selection, a buyer typed in, a shop's switches, watched sets, server
// filters. The program
// changes them only through MainState's operations; a test sets up the state
// an operation starts from without playing every step that leads there, and
// then checks what the operation does.
#include "core/mainwindow/main_state.h"

namespace corvala {

class MainStateTestAccess {
public:
    struct Parts {
        DialogData &data;
        ShopInfo &shop;
        OrderDraft &draft;
        WatchedSets &watched;
        SelectionView &selectionView;
        ServerFilters &serverFilters;
        std::set<int> &searchOptionSet;
    };
    static Parts of(MainState &s)
    {
        return {s.m_data, s.m_shop, s.m_draft, s.m_watched, s.m_selectionView, s.m_serverFilters, s.m_searchOptionSet};
    }
};

namespace testing {

inline MainStateTestAccess::Parts arrange(MainState &s)
{
    return MainStateTestAccess::of(s);
}

} // namespace testing
} // namespace corvala
