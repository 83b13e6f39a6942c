#pragma once
// The engine's mesh model: low-poly triangle soups with flat normals and vertex colours, split
// into sub-meshes that are drawn each with a material of their own.
#include "engine/math/vec.hpp"
#include "engine/ui/widgets.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct MeshVertex {
    Vec3 p;
    Vec3 n;
    Color c;
};

// Vertices [first, first + count) of the mesh, three per triangle.
struct SubMesh {
    std::size_t first = 0, count = 0;
};

struct Mesh {
    std::string name;
    std::vector<MeshVertex> vertices;   // three per triangle
    std::vector<SubMesh> subMeshes;     // none: one sub-mesh over every vertex
    std::size_t subMeshCount() const { return subMeshes.empty() ? 1 : subMeshes.size(); }
    SubMesh subMesh(std::size_t i) const;
    std::size_t triangles() const { return vertices.size() / 3; }
};

// One part of a merge: a mesh and where it goes in the merged mesh's space.
struct CombineEntry {
    std::shared_ptr<const Mesh> mesh;
    Mat4 placement;
};

// Replaces the contents of `into` by the entries, each as a sub-mesh of its own, placed by its
// matrix. An entry without a mesh gives an empty sub-mesh, so sub-mesh i still belongs to entry i.
void combineMeshes(Mesh& into, const std::vector<CombineEntry>& entries);

// Shape helpers; each appends to the mesh's vertices.
void addTriangle(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Color col);
void addQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col);   // a b c d around the rim
// An oriented box: centre, half sizes along the rotated axes.
void addBox(Mesh& m, Vec3 centre, Vec3 half, Color col, Quat rot = {});
// A cylinder (r1 at a, r2 at b; r2 = 0 makes a cone) with `sides` faces and caps.
void addCylinder(Mesh& m, Vec3 a, Vec3 b, float r1, float r2, int sides, Color col);
void addSphere(Mesh& m, Vec3 centre, float radius, int rings, int segments, Color col);
// Appends the vertices of `src` moved by `xf`.
void append(Mesh& m, const Mesh& src, const Mat4& xf);

} // namespace engine
