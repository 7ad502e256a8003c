#pragma once
// Filling the chosen disks in one go: which of the films the list shows are
// ticked, and on which disk each goes, so that the disks end up as full as
// the list's films allow without the capacity warning ever firing.
//
// The customer sets the priority by sorting the list (score, popularity,
// release date, or the newest updates first as the list opens): the fill
// walks the rows in the order shown and takes every film that still fits,
// passing over those that do not, until what is left is too small to matter.

#include "core/selection/disk_plan.h"

#include <functional>
#include <span>
#include <vector>

namespace corvala {

// One row of the film list as the fill sees it.
struct FillCandidate {
    int id = 0;
    double sizeGb = 0.0;  // the size text read the way the tick rule reads it
    bool watched = false; // marked watched, or ordered and not marked unwatched
    bool ticked = false;  // the row's tick box
};

struct DiskFillInput {
    // The film list's rows in the order shown, one per film: rowCount rows,
    // read through rowAt one at a time in ascending order and only as far as
    // the fill goes. A fill of a few disks stops after a few hundred rows, so
    // the window reads those films' sizes and nothing more. Every row is a
    // candidate unless it is ticked, watched, or has no positive size.
    std::size_t rowCount = 0;
    std::function<FillCandidate(std::size_t row)> rowAt;
    // Every film of the selected set, shown in the list or not, that was
    // ticked by hand: placed first, largest first.
    std::span<const FilmSize> ticked;
    // Films of the selected set that an earlier fill took, in the order it
    // took them: placed after the hand-ticked films and before anything new,
    // so that they land where that fill put them.
    std::span<const FilmSize> filledBefore;
    int diskCount = 0;
    double capacityGb = 0.0; // the usable capacity, as its text reads back
    double totalGb = 0.0;    // the selected total, as its text reads back

    // Rows held by the caller, read in place (they must outlive the input).
    void setRows(std::span<const FillCandidate> rows);
};

enum class DiskFillOutcome {
    Filled,             // at least one film taken
    NothingFits,        // no candidate fits on any disk within the space left
    TickedFilmsDoNotFit // the films already ticked cannot be placed: nothing taken
};

// One film the fill takes.
struct FillPick {
    int row = 0; // the row's index in the list
    int id = 0;
    double sizeGb = 0.0;
    int disk = 0; // 0-based

    bool operator==(const FillPick &) const = default;
};

struct DiskFillResult {
    DiskFillOutcome outcome = DiskFillOutcome::NothingFits;
    std::vector<FillPick> picks;    // in the list's order
    std::vector<FilmSize> unplaced; // the ticked films left over (TickedFilmsDoNotFit)
    double totalGb = 0.0;           // the selected total after ticking the picks one by one
    double spaceLeftGb = 0.0;       // capacity minus that total
};

// The fill stops topping up once less than this share of the capacity is left.
inline constexpr double kFillStopShare = 0.005;

// Chooses the films a fill ticks.
//
// A row is taken when it is a candidate and
// - ticking it would not raise the capacity warning: the tick rule warns when
//   capacity - total - size falls below the warning margin, and the gauge
//   turns red when capacity - total does, the total rounded as its text is;
// - some disk has room for it (a film never spans two disks); it goes on the
//   first such disk.
// The running total is rounded after every film exactly as ticking the rows
// one by one in list order rounds it, so the outcome's total is the total
// the tick rule arrives at.
//
// The walk goes on past films that do not fit and stops after a film when
// less than kFillStopShare of the capacity is left. Before anything is taken
// the ticked films are placed; when one of them fits on no disk the outcome
// is TickedFilmsDoNotFit and nothing is taken.
DiskFillResult chooseDiskFill(const DiskFillInput &input);

// Whether a fill would do something, for enabling its button: take at least
// one film, or, when the ticked films cannot be placed, have a candidate
// within the space left (the customer then learns why nothing is filled).
// Stops at the first film it finds.
bool diskFillWouldAct(const DiskFillInput &input);

} // namespace corvala
