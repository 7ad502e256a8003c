#pragma once

namespace corvala {

// The panel and view part of the window state: the stored panel switch and
// what is shown beside the film list at the moment.
struct PanelView {
    static constexpr int kDetailHelp = 888;
    static constexpr int kDetailMemberCard = 668;

    int showPane = 1;          // SHOW_PANE: the panel expanded (else collapsed)
    bool detailOpen = false;   // the detail pane is open
    bool helpShown = false;    // it shows, or is about to show, the help page
    bool relatedShown = false; // the related films show under the collapsed panel
    int detailCode = 0;        // kDetailHelp, kDetailMemberCard, else a film id
    int filmListWidth = 1000;  // pixels, kept current by the window
};

} // namespace corvala
