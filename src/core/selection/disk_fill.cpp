#include "core/selection/disk_fill.h"

#include "core/member/capacity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvala {

namespace {

// Whether ticking a film of this size would raise the tick rule's warning.
// The tick rule makes this comparison inline, where nothing else can call
// it; it is written here as it stands there, with the operands in the same
// order so that it rounds alike: the fill must never take a film the tick
// rule would then warn about.
bool tickWouldWarn(double capacityGb, double totalGb, double sizeGb)
{
    const double left = capacityGb - totalGb - sizeGb;
    return !(left >= capacity::kWarningMarginGb);
}

// Whether the gauge shows the total in red, by the gauge's own rule.
bool gaugeWouldBeRed(double capacityGb, double totalGb)
{
    return capacity::gaugeColour(std::fabs(totalGb), std::fabs(capacityGb)) == capacity::kGaugeRed;
}

bool isCandidate(const FillCandidate &row)
{
    return !row.ticked && !row.watched && row.sizeGb > 0 && std::isfinite(row.sizeGb);
}

// The disks with the films already ticked on them; the films that fit on
// none are collected in `unplaced`.
DiskPacker packTicked(const DiskFillInput &input, std::vector<FilmSize> &unplaced)
{
    DiskPacker packer(input.diskCount, input.capacityGb);
    for (const FilmSize &film : largestFirst(input.ticked))
        if (packer.place(film.sizeGb) < 0)
            unplaced.push_back(film);
    for (const FilmSize &film : input.filledBefore)
        if (packer.place(film.sizeGb) < 0)
            unplaced.push_back(film);
    return packer;
}

DiskFillResult fill(const DiskFillInput &input, std::size_t maxPicks)
{
    DiskFillResult result;
    result.totalGb = input.totalGb;
    result.spaceLeftGb = input.capacityGb - input.totalGb;
    DiskPacker packer = packTicked(input, result.unplaced);
    if (!result.unplaced.empty()) {
        result.outcome = DiskFillOutcome::TickedFilmsDoNotFit;
        return result;
    }

    const double capacityGb = input.capacityGb;
    const double stopBelowGb = kFillStopShare * capacityGb;
    double total = input.totalGb;
    // At most one pick per row: one allocation, whose untouched pages cost
    // nothing when a fill stops after a few hundred films.
    result.picks.reserve(std::min(input.rowCount, maxPicks));
    // One pass over the rows. A film that does not fit costs two comparisons,
    // so there is no need to find the smallest candidate first and stop when
    // the space left falls below it: the rest of the walk is just as cheap.
    for (std::size_t i = 0; i < input.rowCount; ++i) {
        const FillCandidate row = input.rowAt(i);
        if (!isCandidate(row) || tickWouldWarn(capacityGb, total, row.sizeGb) || !packer.hasRoomFor(row.sizeGb))
            continue;
        // The total as the tick rule leaves it: rounded to its text after
        // every film, in the order the rows are ticked.
        const double next = capacity::totalReadBack(total + row.sizeGb);
        if (gaugeWouldBeRed(capacityGb, next))
            continue;
        const int disk = packer.place(row.sizeGb);
        if (disk < 0)
            continue;
        result.picks.push_back(FillPick{int(i), row.id, row.sizeGb, disk});
        total = next;
        if (result.picks.size() >= maxPicks || capacityGb - total < stopBelowGb)
            break;
    }
    result.totalGb = total;
    result.spaceLeftGb = capacityGb - total;
    result.outcome = result.picks.empty() ? DiskFillOutcome::NothingFits : DiskFillOutcome::Filled;
    return result;
}

} // namespace

DiskFillResult chooseDiskFill(const DiskFillInput &input)
{
    return fill(input, std::numeric_limits<std::size_t>::max());
}

bool diskFillWouldAct(const DiskFillInput &input)
{
    const DiskFillResult first = fill(input, 1);
    if (first.outcome != DiskFillOutcome::TickedFilmsDoNotFit)
        return first.outcome == DiskFillOutcome::Filled;
    for (std::size_t i = 0; i < input.rowCount; ++i) {
        const FillCandidate row = input.rowAt(i);
        if (isCandidate(row) && !tickWouldWarn(input.capacityGb, input.totalGb, row.sizeGb))
            return true;
    }
    return false;
}

void DiskFillInput::setRows(std::span<const FillCandidate> rows)
{
    rowCount = rows.size();
    rowAt = [rows](std::size_t row) { return rows[row]; };
}

} // namespace corvala
