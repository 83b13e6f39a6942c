#pragma once
// A rider's minimap marker: kind 1 is the user, 2 another rider. The icon is a child of the
// minimap's icon container, whose last child is drawn on top.
#include "engine/world/behaviour.hpp"

namespace engine {

class Object;

class MinimapMarker : public Cloneable<MinimapMarker> {
public:
    int kind = 2;
    bool on = true;
    Object* icon = nullptr;
    std::string_view typeName() const override { return "MinimapMarker"; }
    bool wantsUpdate() const override { return false; }
    void remap(const CloneMap& map) override {
        if (auto it = map.find(icon); icon && it != map.end()) icon = it->second;
    }
};

} // namespace engine
