/*
 * Carries out the import and export of film lists. Import runs the dialog, shows the chosen films
 * that the catalogue holds and then ticks films; export asks for a path, renders the ticked films
 * as bytes and writes them.
 */
#include "core/selection/list_commands.h"

#include "core/mainwindow/control_ids.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/selection/film_filter.h"
#include "core/selection/film_list_file.h"
#include "core/selection/tick_rule.h"

#include <QDate>
#include <QDir>

namespace corvala {

void importList(MainState &state)
{
    if (state.initialising() || state.browsing().active)
        return;
    ListImportOutcome outcome = state.ui().openListImportDialog(state.listImport().draft);
    // Stored before the outcome is judged, so that the dialog gets its draft back next time even
    // after a cancel.
    state.setListImportDraft(std::move(outcome.draft));
    if (!outcome.accepted || outcome.shownFilms.empty())
        return;
    state.closeDetailPane();
    // Only films the catalogue still holds: the dialog may have matched
    // against a catalogue a refresh has changed since.
    std::set<int> shown;
    for (int id : outcome.shownFilms)
        if (state.catalogue().find(id))
            shown.insert(id);
    showImportedFilms(state, std::move(shown));
    tickFilms(state, outcome.tickedFilms);
}

void exportList(MainState &state)
{
    if (state.initialising())
        return;
    const std::set<int> &ids = state.draft().selected;
    if (ids.empty()) {
        state.ui().messageBox(QStringLiteral("【温馨提示】还没有选中影片"),
                              QStringLiteral("\n您还没有选中任何影片，没有可以导出的片单。\n"));
        return;
    }
    const QString proposed =
        QDir(state.config().documentsFolder).filePath(proposedListFileName(QDate::currentDate(), ListFileKind::Csv));
    const QString path = state.ui().chooseListSaveFile(proposed);
    // An empty path means no file was chosen, so nothing is written and no message appears.
    if (path.isEmpty())
        return;
    // The format follows the suffix of the path chosen, not of the one proposed: list.csv gives
    // CSV, while list.txt or a bare list gives text.
    const QByteArray bytes = listFileKindOf(path) == ListFileKind::Csv ? selectionCsv(state.catalogue(), ids)
                                                                       : selectionText(state.catalogue(), ids);
    QString error;
    if (!writeListFile(path, bytes, &error))
        state.ui().messageBox(QStringLiteral("【错误】片单没有导出"), QStringLiteral("\n%1\n").arg(error));
}

} // namespace corvala
