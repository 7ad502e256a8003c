#pragma once
// The two commands of the list button: bring a list in (the list dialog,
// then the films it names shown and the chosen ones ticked) and save the
// ticked films as a list file.

namespace corvala {

class MainState;

// Opens the list dialog with the draft the customer left last and keeps the
// draft it hands back, also when it was cancelled. On OK the film list shows
// exactly the films the rows name (under the imported list's filter entry)
// and the ticked rows' films are ticked as select-all ticks. Nothing while
// the window initialises or an order is browsed.
void importList(MainState &state);

// Asks where to save the ticked films (proposing "我的片单-YYYYMMDD.csv" in
// the documents folder) and saves them as CSV, or as text when the chosen
// name ends in something other than .csv; a failure in a "【错误】" box.
// Nothing while the window initialises; a message when nothing is ticked.
void exportList(MainState &state);

} // namespace corvala
