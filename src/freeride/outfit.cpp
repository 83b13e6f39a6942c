#include "freeride/outfit.hpp"

#include "engine/view/view_hints.hpp"
#include "engine/world/object.hpp"

namespace freeride {

namespace {
struct Slot { const char* path; std::size_t material; };
constexpr Slot kSlots[] = {{"Character/Cyclist_Mesh/Cyclist_body", 0}, {"Male", 3}, {"Male_01", 0}};
}

engine::Material* outfitMaterial(engine::Object& rider) {
    for (const Slot& s : kSlots)
        if (engine::Object* o = rider.find(s.path))
            if (auto* r = o->get<engine::MeshRenderer>(); r && s.material < r->materials.size()) return &r->materials[s.material];
    return nullptr;
}

const engine::Material* outfitMaterial(const engine::Object& rider) { return outfitMaterial(const_cast<engine::Object&>(rider)); }

void dress(engine::Object& rider, std::shared_ptr<const engine::image::Texture> coat) {
    if (engine::Material* m = outfitMaterial(rider)) m->mainTexture = std::move(coat);
}

} // namespace freeride
