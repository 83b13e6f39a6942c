#pragma once
// A component's own lookup of a sibling component, kept between frames: get<T>() casts its way
// through the object's components, which a hot path cannot pay every step. Components are only
// ever added to an object (they go with it), so the answer changes only when their count does.
#include "engine/world/object.hpp"

#include <cstddef>
#include <limits>

namespace engine {

template <class T> class ComponentCache {
public:
    ComponentCache() = default;
    // A copy (a template's clone) lives on another object: it looks anew.
    ComponentCache(const ComponentCache&) {}
    ComponentCache& operator=(const ComponentCache&) {
        reset();
        return *this;
    }

    // Once found, a component stays (it goes only with the object): no lookup again.
    T* get(const Object& o) {
        if (!found_ && o.components().size() != seen_) {
            seen_ = o.components().size();
            found_ = o.get<T>();
        }
        return found_;
    }
    void reset() {
        found_ = nullptr;
        seen_ = kNone;
    }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    T* found_ = nullptr;
    std::size_t seen_ = kNone;
};

} // namespace engine
