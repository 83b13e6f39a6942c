#include "engine/path/path_follower.hpp"

#include "engine/world/object.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

void Path::rebuild() {
    cumulative_.assign(points.size(), 0);
    total_ = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        total_ += engine::length(points[i] - points[i - 1]);
        cumulative_[i] = total_;
    }
    if (closed && points.size() > 1) total_ += engine::length(points.front() - points.back());
}

std::size_t Path::segmentCount() const {
    if (points.size() < 2) return 0;
    return closed ? points.size() : points.size() - 1;
}

float Path::distanceOf(std::size_t waypoint) const {
    if (cumulative_.size() != points.size()) const_cast<Path*>(this)->rebuild();
    return waypoint < cumulative_.size() ? cumulative_[waypoint] : 0;
}

Vec3 Path::pointAt(float s, Vec3* dir, std::size_t* segment) const {
    if (cumulative_.size() != points.size()) const_cast<Path*>(this)->rebuild();
    if (points.empty()) return {};
    if (points.size() == 1 || total_ <= 0) { if (segment) *segment = 0; return points.front(); }
    if (closed) {
        s = std::fmod(s, total_);
        if (s < 0) s += total_;
    } else {
        s = std::clamp(s, 0.0f, total_);
    }
    // Last waypoint whose arc length is <= s.
    auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), s);
    std::size_t i = std::size_t(std::max<std::ptrdiff_t>(0, (it - cumulative_.begin()) - 1));
    std::size_t j = i + 1;
    if (j >= points.size()) {
        if (!closed) { if (segment) *segment = points.size() - 1; if (dir) *dir = normalize(points.back() - points[points.size() - 2]); return points.back(); }
        j = 0;
    }
    float segLen = engine::length(points[j] - points[i]);
    float t = segLen > 0 ? (s - cumulative_[i]) / segLen : 0;
    if (dir) *dir = normalize(points[j] - points[i]);
    if (segment) *segment = i;
    return lerp(points[i], points[j], std::clamp(t, 0.0f, 1.0f));
}

void PathFollower::startFollow() {
    if (!path) return;
    s_ = path->distanceOf(std::size_t(std::max(0, startPoint)));
    laps_ = 0;
    moving_ = true;
    place();
}

void PathFollower::setDistance(float s) {
    s_ = s;
    place();
}

void PathFollower::update(float dt) {
    if (!moving_ || !path || path->points.size() < 2) return;
    float total = path->length();
    s_ += speed * dt;
    if (path->closed && total > 0) {
        while (s_ >= total) { s_ -= total; ++laps_; }
        while (s_ < 0) { s_ += total; --laps_; }
    } else if (s_ >= total) {
        s_ = total;
        moving_ = false;
    } else if (s_ < 0) {
        s_ = 0;
    }
    place();
}

void PathFollower::place() {
    Vec3 dir;
    Vec3 p = path->pointAt(s_, &dir, &currentPoint_);
    object().setPosition(p);
    if (faceAlongPath && length(dir) > 0) object().setRotation(lookRotation(speed < 0 ? dir * -1.0f : dir));
}

void PathFollower::remap(const CloneMap& map) {
    if (!path) return;
    auto it = map.find(&path->object());
    if (it != map.end()) path = it->second->get<Path>();
}

} // namespace engine
