#include "util/combine_mesh.hpp"

#include "engine/mesh/mesh_components.hpp"
#include "engine/world/object.hpp"

#include <vector>

namespace util {

namespace {
// The object's own holder first, then its active descendants', depth first.
void collectHolders(const engine::Object& o, std::vector<engine::MeshShape*>& out) {
    for (auto& c : o.components())
        if (auto* f = dynamic_cast<engine::MeshShape*>(c.get())) out.push_back(f);
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        const engine::Object& ch = *o.child(i);
        if (ch.activeSelf() && !ch.gone()) collectHolders(ch, out);
    }
}
} // namespace

void CombineMesh::start() {
    engine::Object& self = object();
    std::vector<engine::MeshShape*> holders;
    collectHolders(self, holders);

    const engine::Mat4& toLocal = self.worldToLocalMatrix();
    std::vector<engine::CombineEntry> entries(holders.size());
    std::vector<std::shared_ptr<const engine::Material>> materials(holders.size());
    for (std::size_t i = 0; i < holders.size(); ++i) {
        // A part without a renderer keeps its slot, empty, so sub-mesh i stays with material i.
        engine::Object& part = holders[i]->object();
        auto* renderer = part.get<engine::MeshRenderer>();
        if (!renderer) continue;
        entries[i] = {holders[i]->mesh, toLocal * part.worldMatrix()};
        renderer->enabled = false;
        if (!renderer->materials.empty()) materials[i] = renderer->materials.front();
    }

    auto combined = std::make_shared<engine::Mesh>();
    combined->name = "Combined";
    engine::combineMeshes(*combined, entries);

    // An object without a holder or a renderer of its own is given them, rather than losing
    // the parts it has just switched off.
    auto* shape = self.get<engine::MeshShape>();
    if (!shape) shape = &self.add<engine::MeshShape>();
    shape->mesh = combined;
    auto* renderer = self.get<engine::MeshRenderer>();
    if (!renderer) renderer = &self.add<engine::MeshRenderer>();
    renderer->materials = std::move(materials);
    renderer->enabled = true;
    if (auto* collider = self.get<engine::MeshCollider>()) collider->mesh = combined;
}

} // namespace util
