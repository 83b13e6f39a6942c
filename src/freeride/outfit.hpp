#pragma once
// A rider's outfit: the main texture of one material of its model, which differs by template.
#include <memory>

namespace engine { class Object; struct Material; namespace image { struct Texture; } }

namespace freeride {

// The bike rider's "Character/Cyclist_Mesh/Cyclist_body" first material, the rower's "Male"
// fourth, the runner's "Male_01" first; null when the rider has none of them.
const engine::Material* outfitMaterial(const engine::Object& rider);
void dress(engine::Object& rider, std::shared_ptr<const engine::image::Texture> coat);

} // namespace freeride
