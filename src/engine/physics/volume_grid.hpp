#pragma once
// The broad phase of the trigger test: a grid over the volumes' bounds on the ground plane,
// rebuilt every step (volumes may move). A collider asks for the volumes whose cells its own
// bounds touch and gets the few near it, so its test costs the same with ten volumes or a
// thousand. Buffers are reused: a build and a query allocate nothing once warm.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

class VolumeGrid {
public:
    struct Box {
        float x0, z0, x1, z1;
    };

    // The volumes' bounds; a query names a volume by its index here.
    void build(std::span<const Box> volumes);

    // Calls visit(index) once for every volume that may touch `query` (each one whose bounds
    // share a cell with it), in no particular order.
    template <class Visit> void query(const Box& query, Visit&& visit);

private:
    // A volume (or a query) over more cells than this is tested against everything instead:
    // a fast rider's long sweep, a volume the size of the world.
    static constexpr std::int64_t kMaxCells = 64;
    // The grid's size: volumes spread wider than this many cells get larger cells.
    static constexpr std::int64_t kMaxGrid = 1 << 14;

    struct Range {
        std::int64_t x0, z0, x1, z1;   // cells, inclusive
        std::int64_t cells() const { return (x1 - x0 + 1) * (z1 - z0 + 1); }
    };
    bool cells(const Box& b, Range& r) const;   // false: no finite place
    template <class Visit> void once(std::uint32_t volume, Visit& visit);

    float originX_ = 0, originZ_ = 0, perCell_ = 1;   // cells per metre
    std::int64_t nx_ = 0, nz_ = 0;
    std::size_t count_ = 0;
    std::vector<std::uint32_t> cellStart_;   // nx_ * nz_ + 1: each cell's run in cellVolumes_
    std::vector<std::uint32_t> cellVolumes_;
    std::vector<std::uint32_t> always_;      // volumes every query gets
    std::vector<Range> ranges_;              // per volume, while building
    std::vector<float> sizes_;
    std::vector<std::uint32_t> stamp_;       // per volume: the last query that visited it
    std::uint32_t queryStamp_ = 0;
};

inline bool VolumeGrid::cells(const Box& b, Range& r) const {
    // Far beyond the grid the cell numbers would lose their meaning: such a box is tested
    // against every volume instead.
    constexpr float kFar = 1e9f;
    const float x0 = (b.x0 - originX_) * perCell_, z0 = (b.z0 - originZ_) * perCell_;
    const float x1 = (b.x1 - originX_) * perCell_, z1 = (b.z1 - originZ_) * perCell_;
    if (!(std::fabs(x0) < kFar && std::fabs(z0) < kFar && std::fabs(x1) < kFar && std::fabs(z1) < kFar)) return false;
    if (x1 < x0 || z1 < z0) return false;
    // floor, in range as checked above, without a library call
    auto down = [](float v) {
        const auto i = std::int64_t(v);
        return float(i) > v ? i - 1 : i;
    };
    r = {down(x0), down(z0), down(x1), down(z1)};
    return true;
}

template <class Visit> void VolumeGrid::once(std::uint32_t volume, Visit& visit) {
    if (stamp_[volume] == queryStamp_) return;
    stamp_[volume] = queryStamp_;
    visit(std::size_t(volume));
}

template <class Visit> void VolumeGrid::query(const Box& q, Visit&& visit) {
    if (count_ == 0) return;
    if (++queryStamp_ == 0) {   // wrapped: no volume may look visited
        std::fill(stamp_.begin(), stamp_.end(), 0u);
        queryStamp_ = 1;
    }
    Range r;
    if (!cells(q, r) || r.cells() > kMaxCells) {
        for (std::uint32_t v = 0; v < count_; ++v) once(v, visit);
        return;
    }
    for (std::uint32_t v : always_) once(v, visit);
    r = {std::max<std::int64_t>(r.x0, 0), std::max<std::int64_t>(r.z0, 0), std::min(r.x1, nx_ - 1), std::min(r.z1, nz_ - 1)};
    for (std::int64_t ix = r.x0; ix <= r.x1; ++ix)
        for (std::int64_t iz = r.z0; iz <= r.z1; ++iz) {
            const std::size_t cell = std::size_t(ix * nz_ + iz);
            for (std::uint32_t e = cellStart_[cell]; e < cellStart_[cell + 1]; ++e) once(cellVolumes_[e], visit);
        }
}

} // namespace engine
