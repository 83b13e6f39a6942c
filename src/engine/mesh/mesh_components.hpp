#pragma once
// Components that give an object a mesh: the holder of its mesh, the renderer that draws it
// with one material per sub-mesh, and a collision mesh. Meshes and materials are shared, so
// copies of a template draw the same data.
#include "engine/image/texture.hpp"
#include "engine/mesh/mesh.hpp"
#include "engine/world/behaviour.hpp"

namespace engine {

// A tint multiplied into the vertex colours of the sub-mesh drawn with it. A main texture, where
// one is set, dresses a model built in code (a rider's outfit): its first pixel is the colour,
// its second the accent.
struct Material {
    std::string name;
    Color color;
    std::shared_ptr<const image::Texture> mainTexture;
};

class MeshShape : public Cloneable<MeshShape> {
public:
    std::shared_ptr<const Mesh> mesh;
    std::string_view typeName() const override { return "MeshShape"; }
    bool wantsUpdate() const override { return false; }
};

// Sub-mesh i is drawn with material i; a sub-mesh without a material (or past the end of the
// list) is not drawn.
class MeshRenderer : public Cloneable<MeshRenderer> {
public:
    std::vector<std::shared_ptr<const Material>> materials;
    std::string_view typeName() const override { return "MeshRenderer"; }
    bool wantsUpdate() const override { return false; }
};

class MeshCollider : public Cloneable<MeshCollider> {
public:
    std::shared_ptr<const Mesh> mesh;
    std::string_view typeName() const override { return "MeshCollider"; }
    bool wantsUpdate() const override { return false; }
};

} // namespace engine
