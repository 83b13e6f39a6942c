#include "freeride/outfit.hpp"

#include "engine/mesh/mesh_components.hpp"
#include "engine/world/object.hpp"

namespace freeride {

namespace {
struct Slot { const char* path; std::size_t material; };
constexpr Slot kSlots[] = {{"Character/Cyclist_Mesh/Cyclist_body", 0}, {"Male", 3}, {"Male_01", 0}};

// The renderer and material index of the rider's outfit, if it has one.
std::pair<engine::MeshRenderer*, std::size_t> slotOf(const engine::Object& rider) {
    for (const Slot& s : kSlots)
        if (engine::Object* o = rider.find(s.path))
            if (auto* r = o->get<engine::MeshRenderer>(); r && s.material < r->materials.size()) return {r, s.material};
    return {nullptr, 0};
}
} // namespace

const engine::Material* outfitMaterial(const engine::Object& rider) {
    auto [r, i] = slotOf(rider);
    return r ? r->materials[i].get() : nullptr;
}

void dress(engine::Object& rider, std::shared_ptr<const engine::image::Texture> coat) {
    auto [r, i] = slotOf(rider);
    if (!r) return;
    // Materials are shared with the template and its other copies: this rider gets its own.
    auto own = std::make_shared<engine::Material>(r->materials[i] ? *r->materials[i] : engine::Material{});
    own->mainTexture = std::move(coat);
    r->materials[i] = std::move(own);
}

} // namespace freeride
