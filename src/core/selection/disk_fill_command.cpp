/*
 * Turns the state of the window into input for the disk fill and carries the result back as ticks,
 * status texts or a message. Fill, button state and disk plan all start from the same split of
 * ticked films into hand-ticked and filled ones, and from the capacity figures read back from the
 * displayed texts. A fill hands its ids to the state, undo finds their rows again through that
 * memo, and the plan replays them in the recorded order.
 */
#include "core/selection/disk_fill_command.h"

#include "core/common/text_rules.h"
#include "core/mainwindow/control_ids.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/member/capacity.h"
#include "core/selection/disk_fill.h"
#include "core/selection/film_prefetch.h"
#include "core/selection/tick_rule.h"

#include <QStringList>

#include <cmath>
#include <unordered_set>

namespace corvala {

namespace {

double sizeOf(const FilmRecord &film)
{
    return atofValue(film.text(FilmField::SizeGb));
}

// The films ticked now, split into those ticked by hand and those fills
// took (in the order they took them).
struct TickedFilms {
    std::vector<FilmSize> byHand;
    std::vector<FilmSize> filled;
};

// Ids the catalogue doesn't know are dropped from both groups, so neither group ever carries a
// film without a record.
TickedFilms tickedFilms(const MainState &state)
{
    TickedFilms t;
    const FilmCatalogue &catalogue = state.catalogue();
    const std::vector<int> filledIds = state.filledFilms();
    // The set serves only the membership test below; the vector is kept because its order is the
    // order of the fill.
    const std::unordered_set<int> filled(filledIds.begin(), filledIds.end());
    for (int id : filledIds)
        if (const FilmRecord *film = catalogue.find(id))
            t.filled.push_back(FilmSize{id, sizeOf(*film)});
    for (int id : state.draft().selected) {
        // A filled film is also among the selected ones; taking it here again would place it on
        // the disks twice.
        if (filled.count(id))
            continue;
        if (const FilmRecord *film = catalogue.find(id))
            t.byHand.push_back(FilmSize{id, sizeOf(*film)});
    }
    return t;
}

// Returns 0 for a choice that gives no usable number, and DiskPacker then makes no disks. The
// upper bound keeps the conversion to int in range. Fractions are cut off, so 0.5 passes the test
// but still yields 0.
int diskCountOf(const MainState &state)
{
    const double count = atofValue(state.diskCountCombo().itemText(state.draft().diskCountChoice));
    return std::isfinite(count) && count > 0 && count < 1e6 ? int(count) : 0;
}

// The fill's view of the window: the rows as the list shows them, read one
// at a time as the choice walks them, and the ticked films, disks and texts.
struct FillInputs {
    TickedFilms ticked;
    DiskFillInput input;
};

// The rowAt callback stored here refers to the list and catalogue of the state instead of copying
// them, so the input is usable only while both exist, and it reads the rows as they are at the
// moment of each call.
void readInputs(const MainState &state, FillInputs &in)
{
    in.ticked = tickedFilms(state);
    const CListCtrlData &list = state.filmList();
    const FilmCatalogue &catalogue = state.catalogue();
    DiskFillInput &input = in.input;
    input.rowCount = std::size_t(list.GetItemCount());
    input.rowAt = [&list, &catalogue](std::size_t row) {
        FillCandidate c;
        quint32 data = 0;
        if (!list.GetItemData(int(row), &data))
            return c;
        // Ask for what later rows will read, in stages: the index entry 16
        // rows on, the record 8 rows on and its size text 4 rows on.
        quint32 ahead = 0;
        // The result of GetItemData guards each look-ahead, so near the end of the list the stages
        // simply drop out.
        if (list.GetItemData(int(row) + 16, &ahead))
            catalogue.prefetch(int(ahead));
        if (list.GetItemData(int(row) + 8, &ahead))
            prefetchFilmRecord(catalogue, int(ahead));
        if (list.GetItemData(int(row) + 4, &ahead))
            prefetchFilmSizeText(catalogue, int(ahead));
        c.id = int(data);
        const FilmRecord *film = catalogue.find(c.id);
        if (!film)
            return c; // no size: never a candidate
        // The tick rule keeps the record's flag and the row's tick together.
        c.ticked = film->selected != 0;
        c.watched = film->watched != 0;
        // Turning the size text into a number is left out for ticked and watched rows, which keep
        // the default size.
        if (!c.ticked && !c.watched)
            c.sizeGb = sizeOf(*film);
        return c;
    };
    input.ticked = in.ticked.byHand;
    input.filledBefore = in.ticked.filled;
    input.diskCount = diskCountOf(state);
    input.capacityGb = capacity::readBackGb(state.selectionView().capacityText);
    input.totalGb = capacity::readBackGb(state.selectionView().totalText);
}

// "（按“IMDB”列从高到低）": the order the customer set by sorting the list;
// the list opens with the newest updates first.
QString orderText(const CListCtrlData &list)
{
    // A negative sort column, a missing column and an untitled one all lead to the default
    // wording.
    const ListColumn *column = list.SortColumn() >= 0 ? list.GetColumn(list.SortColumn()) : nullptr;
    if (!column || column->title.isEmpty())
        return QStringLiteral("（按更新日期从新到旧）");
    return QStringLiteral("（按“%1”列%2）")
        .arg(column->title, list.SortAscending() ? QStringLiteral("升序") : QStringLiteral("降序"));
}

// A film without a record or with a blank title is shown by its id, for example "57", a tab and
// "12.34G". Both values go into one arg call, so a "%2" inside a title is not taken for a
// placeholder.
QString filmLine(const FilmSize &film, const FilmCatalogue &catalogue)
{
    const FilmRecord *record = catalogue.find(film.id);
    const QString title = record ? record->chineseName().trimmed() : QString();
    return QStringLiteral("%1\t%2").arg(title.isEmpty() ? QString::number(film.id) : title, planGb(film.sizeGb));
}

} // namespace

QString planGb(double gb)
{
    // A rounding remainder such as -0.003 becomes 0.0 and can't show up as a negative zero; -0.01
    // passes unchanged.
    return capacity::formatTotal(std::fabs(gb) < 0.005 ? 0.0 : gb);
}

void fillOrUndoDiskFill(MainState &state)
{
    if (state.diskFill().undoOffered)
        undoDiskFill(state);
    else
        fillDisks(state);
}

void fillDisks(MainState &state)
{
    if (state.browsing().active)
        return;
    state.closeDetailPane();
    state.closeRelatedPanel();
    FillInputs in;
    readInputs(state, in);
    const DiskFillResult result = chooseDiskFill(in.input);

    if (result.outcome == DiskFillOutcome::TickedFilmsDoNotFit) {
        const FilmCatalogue &catalogue = state.catalogue();
        QStringList names;
        for (const FilmSize &film : result.unplaced) {
            // With 8 unplaced films the message names 5 and adds the ellipsis, while its count
            // still says 8.
            if (names.size() == 5) {
                names << QStringLiteral("……");
                break;
            }
            names << filmLine(film, catalogue).replace(u'\t', u' ');
        }
        state.ui().messageBox(QStringLiteral("【温馨提示】"),
                              QStringLiteral("已选的 %1 部影片放不进任何一块硬盘（一部影片不能跨盘存放）：\n%2\n\n"
                                             "请去掉其中一些影片，或者换更大的硬盘，再使用“智能填满”。")
                                  .arg(result.unplaced.size())
                                  .arg(names.join(u'\n')));
        return;
    }
    if (result.outcome == DiskFillOutcome::NothingFits) {
        state.status().showTipText(QStringLiteral("没有放得下的未选影片，剩余 %1").arg(planGb(result.spaceLeftGb)));
        state.diskFillInputsChanged();
        return;
    }

    // Both vectors follow the order of the picks. The ids must stay in it, because the plan places
    // filled films in recorded order and another order could put them on other disks.
    std::vector<KnownRow> rows;
    std::vector<int> ids;
    rows.reserve(result.picks.size());
    ids.reserve(result.picks.size());
    for (const FillPick &pick : result.picks) {
        rows.push_back(KnownRow{pick.row, pick.id, pick.sizeGb});
        ids.push_back(pick.id);
    }
    CListCtrlData &list = state.filmList();
    setTicksQuietly(state, rows, true);
    state.recordDiskFill(ids);
    list.Invalidate();
    state.filmListRebuilt();
    state.updateCapacityGauge();
    // Worked out from the texts after the ticks and the gauge update, so the status bar agrees
    // with the figures on display.
    const double left = capacity::readBackGb(state.selectionView().capacityText) -
                        capacity::readBackGb(state.selectionView().totalText);
    // Everything below 0.005 is shown as 0.00, negative values included. The order text is
    // appended after formatting, so a percent sign in a column title is never read as a format.
    state.status().showTipText(
        QString::asprintf("已自动选中 %d 部影片，剩余 %.2fG", int(ids.size()), left < 0.005 ? 0.0 : left) +
        orderText(list));
}

void undoDiskFill(MainState &state)
{
    const DiskFillMemo &memo = state.diskFill();
    if (!memo.undoOffered)
        return;
    state.closeDetailPane();
    state.closeRelatedPanel();
    // Copied out of the memo, as is the count below, before the ticks change and the undo is
    // recorded as done.
    std::unordered_set<int> ids(memo.undoIds.begin(), memo.undoIds.end());
    CListCtrlData &list = state.filmList();
    std::vector<int> rows;
    rows.reserve(ids.size());
    // Rows are matched by the film id they carry, not by positions from the time of the fill, so
    // sorting the list in between does no harm.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        quint32 data = 0;
        if (list.GetItemData(row, &data) && ids.count(int(data)))
            rows.push_back(row);
    }
    const int count = int(memo.undoIds.size());
    setTicksQuietly(state, rows, false);
    state.diskFillUndone();
    list.Invalidate();
    state.filmListRebuilt();
    state.updateCapacityGauge();
    const double left = capacity::readBackGb(state.selectionView().capacityText) -
                        capacity::readBackGb(state.selectionView().totalText);
    state.status().showTipText(QString::asprintf("已撤销填满，取消选中 %d 部影片，剩余 %.2fG", count, left));
}

void updateDiskFillButton(MainState &state)
{
    if (state.browsing().active) {
        state.setDiskFillEnabled(false);
        return;
    }
    if (state.diskFill().undoOffered) {
        state.setDiskFillEnabled(true);
        return;
    }
    // Idle processing comes here often; a known answer spares it the walk over the rows.
    if (state.diskFill().enabledKnown)
        return;
    FillInputs in;
    readInputs(state, in);
    state.setDiskFillEnabled(diskFillWouldAct(in.input));
}

DiskPlan currentDiskPlan(const MainState &state)
{
    const TickedFilms t = tickedFilms(state);
    // With 2 disks sharing 20 GB, hand-ticked films of 4 and 7 GB go largest first: 7 on disk 1, 4
    // on disk 2, as 11 exceeds 10. A filled film of 3 GB then completes disk 1.
    return planDisks(t.byHand, t.filled, diskCountOf(state), capacity::readBackGb(state.selectionView().capacityText));
}

QString diskPlanText(const DiskPlan &plan, const FilmCatalogue &catalogue)
{
    QStringList lines;
    for (std::size_t d = 0; d < plan.disks.size(); ++d) {
        const PlannedDisk &disk = plan.disks[d];
        lines << QStringLiteral("硬盘 %1：%2 部影片，已用 %3，剩余 %4")
                     .arg(d + 1)
                     .arg(disk.films.size())
                     .arg(planGb(disk.usedGb), planGb(disk.freeGb));
        for (const FilmSize &film : disk.films)
            lines << filmLine(film, catalogue);
        // The empty entry separates the blocks and also makes the joined text end in a line break.
        lines << QString();
    }
    if (!plan.unplaced.empty()) {
        lines << QStringLiteral("放不下的影片：%1 部").arg(plan.unplaced.size());
        for (const FilmSize &film : plan.unplaced)
            lines << filmLine(film, catalogue);
        lines << QString();
    }
    return lines.join(u'\n');
}

} // namespace corvala
