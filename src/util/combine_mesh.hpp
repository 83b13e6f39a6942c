#pragma once
// Merges the meshes of an object and of its active descendants into one mesh on the object, when
// it starts, so a group of static scenery parts draws through one renderer: one sub-mesh per
// part, drawn with that part's material; the parts' own renderers are switched off.
#include "engine/world/behaviour.hpp"

namespace util {

class CombineMesh : public engine::Cloneable<CombineMesh> {
public:
    void start() override;
    std::string_view typeName() const override { return "CombineMesh"; }
    bool wantsUpdate() const override { return false; }
};

} // namespace util
