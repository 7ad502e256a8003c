#pragma once
// Which ticked film goes on which of the customer's disks. The shop copies
// films whole: a film never spans two disks, so a selection whose total fits
// the chosen disks can still leave a film that fits on none of them. The plan
// says where each film goes and which films are left over, and the disk fill
// places the films it chooses by the same rule, so that a fill and the plan
// shown after it always agree.

#include <span>
#include <vector>

namespace corvala {

// A film as the disks see it: its id and its size in GB, read from its size
// text the way the tick rule reads it.
struct FilmSize {
    int id = 0;
    double sizeGb = 0.0;

    bool operator==(const FilmSize &) const = default;
};

// The chosen disks while films are put on them, first fit: each film goes on
// the first disk with room for it. Every disk gets an equal share of the
// usable capacity the capacity text shows, so the disks' free space adds up
// to exactly the figure the customer sees beside "实际容量".
class DiskPacker {
public:
    // Sizes are sums of two-decimal texts in binary floating point: a film
    // that fills a disk exactly may come out a few units in the last place
    // over. Anything within a kilobyte counts as fitting.
    static constexpr double kToleranceGb = 1e-6;

    // diskCount disks sharing capacityGb; no disk at all when either is not
    // above 0.
    DiskPacker(int diskCount, double capacityGb);

    int diskCount() const { return int(m_usedGb.size()); }
    double perDiskGb() const { return m_perDiskGb; }
    double usedGb(int disk) const { return m_usedGb[std::size_t(disk)]; }
    // What is left on the disk, never below 0 (an exact fit shows 0, not a
    // rounding crumb below it).
    double freeGb(int disk) const;

    // Whether some disk still has room for a film of this size: one
    // comparison, so a long list of candidates is passed over cheaply.
    bool hasRoomFor(double sizeGb) const { return sizeGb <= m_largestFreeGb + kToleranceGb; }

    // Puts the film on the first disk with room and returns that disk's
    // index, or -1 (nothing changes) when it fits on none. A size below 0
    // counts as 0; there is no disk for any film when there are no disks.
    int place(double sizeGb);

private:
    std::vector<double> m_usedGb;
    double m_perDiskGb = 0.0;
    double m_largestFreeGb = 0.0;
};

// One disk of a plan.
struct PlannedDisk {
    std::vector<FilmSize> films; // in the order they were placed
    double usedGb = 0.0;
    double freeGb = 0.0;
    double capacityGb = 0.0;

    bool operator==(const PlannedDisk &) const = default;
};

struct DiskPlan {
    std::vector<PlannedDisk> disks; // disk 1 .. N
    std::vector<FilmSize> unplaced; // films that fit on no disk, in the order they were tried

    bool operator==(const DiskPlan &) const = default;
};

// The plan of a selection: first the films in `largestFirst`, largest first
// (equal sizes by ascending id), each on the first disk with room; then the
// films in `inOrder` in the order given, each on the first disk where it fits.
// The films ticked by hand go into the first group; the films a fill took go
// into the second in the order it took them, which puts them exactly where
// the fill put them.
DiskPlan planDisks(std::span<const FilmSize> largestFirst, std::span<const FilmSize> inOrder, int diskCount,
                   double capacityGb);

// The films of `films` sorted largest first, equal sizes by ascending id: the
// order in which films ticked by hand go onto the disks.
std::vector<FilmSize> largestFirst(std::span<const FilmSize> films);

} // namespace corvala
