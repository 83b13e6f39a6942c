#include "engine/path/path_follower.hpp"

#include "engine/physics/physics.hpp"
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
    facing_.clear();
    for (std::size_t i = 0; i + 1 < points.size() || (closed && i < points.size() && points.size() > 1); ++i) {
        Vec3 d = points[(i + 1) % points.size()] - points[i];
        facing_.push_back(lookRotation(d));
    }
}

std::size_t Path::segmentCount() const {
    if (points.size() < 2) return 0;
    return closed ? points.size() : points.size() - 1;
}

float Path::distanceOf(std::size_t waypoint) const {
    if (cumulative_.size() != points.size()) const_cast<Path*>(this)->rebuild();
    return waypoint < cumulative_.size() ? cumulative_[waypoint] : 0;
}

void PathFollower::startFollow() {
    if (!path) return;
    s_ = path->distanceOf(std::size_t(std::max(0, startPoint)));
    laps_ = 0;
    moving_ = true;
    if (auto* c = collider_.get(object())) c->jumped();
    place();
}

void PathFollower::setDistance(float s) {
    if (!std::isfinite(s)) return;
    s_ = s;
    if (auto* c = collider_.get(object())) c->jumped();
    place();
}

// Tells the collider the way a step of `step` units from here takes: where the object stands,
// then each waypoint passed, loops and all, up to the route's bound. The physics step sweeps
// that way, so a thin volume between two of its places still counts, once a pass.
void PathFollower::reportWay(Collider& c, float step) const {
    // Moved by someone else since it was placed: coming back to the path is a jump.
    const Vec3 here = object().position();
    if (!placed_ || (here != placedAt_ && length(here - placedAt_) > 1e-3f * (1 + length(placedAt_)))) {
        c.jumped();
        return;
    }
    c.passThrough(here);
    const Path& pa = *path;
    const std::size_t n = pa.points.size();
    if (n < 2 || pa.cumulative_.size() != n || segmentHint_ >= n) return;
    auto segEnd = [&](std::size_t k) { return k + 1 < n ? pa.cumulative_[k + 1] : pa.total_; };
    auto segLength = [&](std::size_t k) { return segEnd(k) - pa.cumulative_[k]; };
    const float reach = std::fabs(step);
    std::size_t i = segmentHint_;   // the segment the object is on
    if (step > 0) {
        float ahead = segEnd(i) - s_;   // to the waypoint that ends this segment
        for (std::size_t count = 0; count < Collider::kRouteCap && ahead < reach; ++count) {
            if (i + 1 >= n && !pa.closed) break;
            i = (i + 1) % n;
            c.passThrough(pa.points[i]);
            ahead += segLength(i);
        }
    } else if (step < 0) {
        float behind = s_ - pa.cumulative_[i];   // to the waypoint that starts this segment
        for (std::size_t count = 0; count < Collider::kRouteCap && behind < reach; ++count) {
            c.passThrough(pa.points[i]);
            if (i == 0 && !pa.closed) break;
            i = i ? i - 1 : n - 1;
            behind += segLength(i);
        }
    }
}

// Brings s_ back into [0, total) in constant time, whatever the step was: a reading of 1e30
// units a second must cost what 10 does.
void PathFollower::wrap(float total) {
    if (s_ >= 0 && s_ < total) return;
    const double t = total;
    double s = std::fmod(double(s_), t);
    if (s < 0) s += t;
    // A remainder that rounds up to the whole loop (as a float: a hair behind the start) is the
    // start itself; the loops are counted to where the object ends up, so that is no lap.
    if (!(float(s) < total)) s = 0;
    // Laps are counted in whole loops; a step past the range of a lap count saturates.
    double loops = std::clamp(std::floor((double(s_) - s) / t + 0.5), -1e15, 1e15);
    laps_ += long(loops);
    s_ = float(s);
}

void PathFollower::update(float dt) {
    if (!moving_ || !path || path->points.size() < 2) return;
    float total = path->length();
    const float step = speed * dt;
    // A speed that is not a number (or overflows the step) moves nothing rather than poisoning
    // the position for the rest of the ride. A finite one is ridden in full, every lap of it
    // counted: bounding a speed to what a rider can ride is the caller's (a reading's) business.
    if (!std::isfinite(step) || !std::isfinite(s_ + step)) return;
    if (auto* c = collider_.get(object()); c && step != 0) reportWay(*c, step);
    s_ += step;
    if (path->closed && total > 0) {
        wrap(total);
    } else if (s_ >= total) {
        s_ = total;
        moving_ = false;
    } else if (s_ < 0) {
        s_ = 0;
    }
    place();
}

void PathFollower::place() {
    const Path& pa = *path;
    if (pa.cumulative_.size() != pa.points.size()) const_cast<Path&>(pa).rebuild();
    const std::size_t n = pa.points.size();
    if (n < 2 || pa.total_ <= 0) {
        if (n) setPlace(pa.points.front());
        return;
    }
    float s = s_;
    if (!pa.closed) s = std::clamp(s, 0.0f, pa.total_);
    // Walk from the last segment: in a steady frame the follower is still on it or the next.
    std::size_t i = segmentHint_ < n ? segmentHint_ : 0;
    auto segEnd = [&](std::size_t k) { return k + 1 < n ? pa.cumulative_[k + 1] : pa.total_; };
    for (std::size_t guard = 0; guard < n + 1; ++guard) {
        if (s < pa.cumulative_[i]) { i = i ? i - 1 : n - 1; continue; }
        if (s > segEnd(i) && i + 1 < n) { ++i; continue; }
        break;
    }
    if (!pa.closed && i >= n - 1) i = n - 2;
    segmentHint_ = i;
    // At the end of an open path the last waypoint has been passed.
    currentPoint_ = !pa.closed && s >= pa.total_ ? n - 1 : i;
    std::size_t j = (i + 1) % n;
    float len = segEnd(i) - pa.cumulative_[i];
    float t = len > 0 ? std::clamp((s - pa.cumulative_[i]) / len, 0.0f, 1.0f) : 0.0f;
    setPlace(lerp(pa.points[i], pa.points[j], t));
    if (faceAlongPath && i < pa.facing_.size()) {
        Quat q = pa.facing_[i];
        if (speed < 0) q = q * fromEuler({0, 180, 0});
        object().setRotation(q);
    }
}

void PathFollower::setPlace(Vec3 p) {
    object().setPosition(p);
    placedAt_ = p;
    placed_ = true;
}

void PathFollower::remap(const CloneMap& map) {
    if (!path) return;
    auto it = map.find(&path->object());
    if (it != map.end()) path = it->second->get<Path>();
}

} // namespace engine
