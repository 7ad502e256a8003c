#include "core/selection/disk_plan.h"

#include <algorithm>
#include <cmath>

namespace corvala {

DiskPacker::DiskPacker(int diskCount, double capacityGb)
{
    if (diskCount <= 0 || !(capacityGb > 0) || !std::isfinite(capacityGb))
        return;
    m_usedGb.assign(std::size_t(diskCount), 0.0);
    m_perDiskGb = capacityGb / diskCount;
    m_largestFreeGb = m_perDiskGb;
}

double DiskPacker::freeGb(int disk) const
{
    return std::max(0.0, m_perDiskGb - m_usedGb[std::size_t(disk)]);
}

int DiskPacker::place(double sizeGb)
{
    if (std::isnan(sizeGb))
        return -1;
    // A film whose size text gives no positive number still belongs to the
    // selection and must show up in the plan; it takes no room (a negative
    // size must not make room for others).
    const double size = std::max(sizeGb, 0.0);
    if (!hasRoomFor(size))
        return -1;
    const std::size_t n = m_usedGb.size();
    for (std::size_t d = 0; d < n; ++d) {
        if (m_usedGb[d] + size > m_perDiskGb + kToleranceGb)
            continue;
        const bool wasLargest = m_perDiskGb - m_usedGb[d] >= m_largestFreeGb;
        m_usedGb[d] += size;
        if (wasLargest) {
            // Only the disk that had the most room can lower the largest free
            // space; a customer has a handful of disks, so a look at each is
            // cheaper than keeping them ordered.
            double largest = 0.0;
            for (double used : m_usedGb)
                largest = std::max(largest, m_perDiskGb - used);
            m_largestFreeGb = largest;
        }
        return int(d);
    }
    return -1;
}

std::vector<FilmSize> largestFirst(std::span<const FilmSize> films)
{
    std::vector<FilmSize> sorted(films.begin(), films.end());
    std::sort(sorted.begin(), sorted.end(), [](const FilmSize &a, const FilmSize &b) {
        if (a.sizeGb != b.sizeGb)
            return a.sizeGb > b.sizeGb;
        return a.id < b.id;
    });
    return sorted;
}

DiskPlan planDisks(std::span<const FilmSize> largestFirstFilms, std::span<const FilmSize> inOrder, int diskCount,
                   double capacityGb)
{
    DiskPacker packer(diskCount, capacityGb);
    DiskPlan plan;
    plan.disks.resize(std::size_t(packer.diskCount()));
    const auto put = [&](const FilmSize &film) {
        const int disk = packer.place(film.sizeGb);
        if (disk < 0)
            plan.unplaced.push_back(film);
        else
            plan.disks[std::size_t(disk)].films.push_back(film);
    };
    for (const FilmSize &film : largestFirst(largestFirstFilms))
        put(film);
    for (const FilmSize &film : inOrder)
        put(film);
    for (int d = 0; d < packer.diskCount(); ++d) {
        PlannedDisk &disk = plan.disks[std::size_t(d)];
        disk.usedGb = packer.usedGb(d);
        disk.freeGb = packer.freeGb(d);
        disk.capacityGb = packer.perDiskGb();
    }
    return plan;
}

} // namespace corvala
