#pragma once
// Low-poly triangle soups with flat normals and vertex colours, built on the CPU once and
// uploaded once. Every shape helper appends to a Mesh.
#include "engine/math/vec.hpp"
#include "engine/ui/widgets.hpp"

#include <vector>

namespace render {

using engine::Color;
using engine::Mat4;
using engine::Quat;
using engine::Vec3;

struct Vertex {
    Vec3 p;
    Vec3 n;
    Color c;
};

struct Bounds {
    Vec3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    bool empty() const { return min.x > max.x; }
    void add(Vec3 p);
};

struct Mesh {
    std::vector<Vertex> vertices;   // three per triangle
    std::size_t triangles() const { return vertices.size() / 3; }
    Bounds bounds() const;
};

void addTriangle(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Color col);
void addQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col);   // a b c d around the rim
// An oriented box: centre, half sizes along the rotated axes.
void addBox(Mesh& m, Vec3 centre, Vec3 half, Color col, Quat rot = {});
// A cylinder (r1 at a, r2 at b; r2 = 0 makes a cone) with `sides` faces and caps.
void addCylinder(Mesh& m, Vec3 a, Vec3 b, float r1, float r2, int sides, Color col);
void addSphere(Mesh& m, Vec3 centre, float radius, int rings, int segments, Color col);
// Appends `src` moved by `xf`.
void append(Mesh& m, const Mesh& src, const Mat4& xf);

} // namespace render
