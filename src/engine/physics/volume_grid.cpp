#include "engine/physics/volume_grid.hpp"

#include <cmath>
#include <limits>

namespace engine {

void VolumeGrid::build(std::span<const Box> volumes) {
    count_ = volumes.size();
    always_.clear();
    if (stamp_.size() < count_) stamp_.resize(count_, 0);
    // Cells the size of a typical volume (most then cover one to four), over the bounds of
    // the volumes of about that size: one the size of the world is tested by every collider
    // anyway, and must not stretch the grid until every cell holds all the others.
    sizes_.clear();
    for (const Box& b : volumes) {
        const float size = std::max(b.x1 - b.x0, b.z1 - b.z0);
        if (std::isfinite(size) && std::isfinite(b.x0) && std::isfinite(b.z0)) sizes_.push_back(size);
    }
    nx_ = nz_ = 0;
    if (!sizes_.empty()) {
        auto mid = sizes_.begin() + std::ptrdiff_t(sizes_.size() / 2);
        std::nth_element(sizes_.begin(), mid, sizes_.end());
        double side = std::max(1.0f, *mid);
        const double gridded = side * 8;   // at most kMaxCells cells of that side
        double lx = std::numeric_limits<double>::max(), lz = lx, hx = -lx, hz = -lx;
        for (const Box& b : volumes) {
            const double size = std::max(double(b.x1) - double(b.x0), double(b.z1) - double(b.z0));
            if (!(size <= gridded) || !std::isfinite(b.x0) || !std::isfinite(b.z0)) continue;
            lx = std::min(lx, double(b.x0)), lz = std::min(lz, double(b.z0));
            hx = std::max(hx, double(b.x1)), hz = std::max(hz, double(b.z1));
        }
        if (lx <= hx && lz <= hz) {
            const double wide = hx - lx, deep = hz - lz;
            // Volumes spread over more than the grid may hold: larger cells.
            const double fit = (wide / side + 1) * (deep / side + 1) / double(kMaxGrid);
            if (fit > 1) side *= std::sqrt(fit) * 1.01;
            originX_ = float(lx);
            originZ_ = float(lz);
            perCell_ = float(1 / side);
            nx_ = std::int64_t(wide / side) + 1;
            nz_ = std::int64_t(deep / side) + 1;
        }
    }
    // Counting sort of the volumes into their cells.
    cellStart_.assign(std::size_t(nx_ * nz_ + 1), 0);
    ranges_.resize(count_);
    for (std::uint32_t v = 0; v < count_; ++v) {
        Range& r = ranges_[v];
        if (nx_ == 0 || !cells(volumes[v], r) || r.cells() > kMaxCells) {
            always_.push_back(v);
            r = {0, 0, -1, -1};
            continue;
        }
        // Rounding at the far edge must not step off the grid.
        r = {std::clamp<std::int64_t>(r.x0, 0, nx_ - 1), std::clamp<std::int64_t>(r.z0, 0, nz_ - 1),
             std::clamp<std::int64_t>(r.x1, 0, nx_ - 1), std::clamp<std::int64_t>(r.z1, 0, nz_ - 1)};
        for (std::int64_t ix = r.x0; ix <= r.x1; ++ix)
            for (std::int64_t iz = r.z0; iz <= r.z1; ++iz) ++cellStart_[std::size_t(ix * nz_ + iz) + 1];
    }
    for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    cellVolumes_.resize(cellStart_.back());
    for (std::uint32_t v = 0; v < count_; ++v) {
        const Range& r = ranges_[v];
        for (std::int64_t ix = r.x0; ix <= r.x1; ++ix)
            for (std::int64_t iz = r.z0; iz <= r.z1; ++iz) cellVolumes_[cellStart_[std::size_t(ix * nz_ + iz)]++] = v;
    }
    // The fill moved each start to the next cell's: move them back.
    for (std::size_t c = cellStart_.size() - 1; c > 0; --c) cellStart_[c] = cellStart_[c - 1];
    cellStart_[0] = 0;
}

} // namespace engine
