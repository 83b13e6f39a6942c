#pragma once
// The renderer builds its shapes with the engine's mesh model; what it adds is the bounding box.
#include "engine/mesh/mesh.hpp"

namespace render {

using engine::Color;
using engine::Mat4;
using engine::Quat;
using engine::Vec3;
using Mesh = engine::Mesh;
using Vertex = engine::MeshVertex;
using engine::addBox;
using engine::addCylinder;
using engine::addQuad;
using engine::addSphere;
using engine::addTriangle;
using engine::append;

struct Bounds {
    Vec3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    bool empty() const { return min.x > max.x; }
    void add(Vec3 p);
};

Bounds boundsOf(const Mesh& m);

} // namespace render
