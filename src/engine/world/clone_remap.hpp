#pragma once
// Pointers that a component keeps into its own template tree must point into the copy after
// instantiation: the copy of the object the pointer's component sits on, same component type.
#include "engine/world/behaviour.hpp"
#include "engine/world/object.hpp"

namespace engine {

template <class T> T* remapped(const CloneMap& map, T* c) {
    if (!c) return nullptr;
    auto it = map.find(&c->object());
    return it == map.end() ? c : it->second->template get<T>();
}

inline Object* remapped(const CloneMap& map, Object* o) {
    if (!o) return nullptr;
    auto it = map.find(o);
    return it == map.end() ? o : it->second;
}

} // namespace engine
