#pragma once
// A collider's way through one step: the places its mover reported. A steady step passes one
// or two, kept inside the collider itself, so the step's test reads no other memory for them;
// a longer way spills to the heap (whose room stays for the next long one).
#include "engine/math/vec.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace engine {

class Route {
public:
    // Bounded: past this many places the route keeps its first ones and its newest.
    static constexpr std::size_t kCap = 256;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Vec3 operator[](std::size_t k) const { return k < kInline ? inline_[k] : spill_[k - kInline]; }
    void clear() {
        size_ = 0;
        spill_.clear();
    }
    void push(Vec3 p) {
        if (size_ == kCap) return set(kCap - 1, p);
        if (size_ < kInline) inline_[size_] = p;
        else spill_.push_back(p);
        ++size_;
    }
    // A copy (a template's clone) starts with no way, as a collider just placed does.
    Route() = default;
    Route(const Route&) {}
    Route& operator=(const Route&) {
        clear();
        return *this;
    }

private:
    static constexpr std::size_t kInline = 4;
    void set(std::size_t k, Vec3 p) {
        if (k < kInline) inline_[k] = p;
        else spill_[k - kInline] = p;
    }
    std::size_t size_ = 0;
    std::array<Vec3, kInline> inline_{};
    std::vector<Vec3> spill_;
};

} // namespace engine
