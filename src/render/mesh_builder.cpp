#include "render/mesh_builder.hpp"

#include <algorithm>
#include <numbers>

namespace render {

void Bounds::add(Vec3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

Bounds Mesh::bounds() const {
    Bounds b;
    for (auto& v : vertices) b.add(v.p);
    return b;
}

void addTriangle(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Color col) {
    Vec3 n = engine::normalize(engine::cross(b - a, c - a));
    m.vertices.push_back({a, n, col});
    m.vertices.push_back({b, n, col});
    m.vertices.push_back({c, n, col});
}

void addQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col) {
    addTriangle(m, a, b, c, col);
    addTriangle(m, a, c, d, col);
}

void addBox(Mesh& m, Vec3 c, Vec3 h, Color col, Quat r) {
    auto P = [&](float x, float y, float z) { return c + engine::rotate(r, Vec3{x * h.x, y * h.y, z * h.z}); };
    // Each face wound so that its normal points outwards.
    addQuad(m, P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), col);      // +z
    addQuad(m, P(1, -1, -1), P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), col);  // -z
    addQuad(m, P(1, -1, 1), P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), col);      // +x
    addQuad(m, P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), col);  // -x
    addQuad(m, P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), P(-1, 1, -1), col);      // +y
    addQuad(m, P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), col);  // -y
}

static void basis(Vec3 axis, Vec3& u, Vec3& v) {
    Vec3 ref = std::abs(axis.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    u = engine::normalize(engine::cross(axis, ref));
    v = engine::cross(axis, u);
}

void addCylinder(Mesh& m, Vec3 a, Vec3 b, float r1, float r2, int sides, Color col) {
    Vec3 axis = engine::normalize(b - a);
    Vec3 u, v;
    basis(axis, u, v);
    const float step = 2 * std::numbers::pi_v<float> / float(sides);
    for (int i = 0; i < sides; ++i) {
        float a0 = step * float(i), a1 = step * float(i + 1);
        Vec3 d0 = u * std::cos(a0) + v * std::sin(a0), d1 = u * std::cos(a1) + v * std::sin(a1);
        Vec3 p0 = a + d0 * r1, p1 = a + d1 * r1, q0 = b + d0 * r2, q1 = b + d1 * r2;
        if (r2 > 0) addQuad(m, p0, p1, q1, q0, col); else addTriangle(m, p0, p1, q0, col);
        addTriangle(m, a, p1, p0, col);
        if (r2 > 0) addTriangle(m, b, q0, q1, col);
    }
}

void addSphere(Mesh& m, Vec3 c, float r, int rings, int segments, Color col) {
    const float pi = std::numbers::pi_v<float>;
    auto P = [&](int i, int j) {
        float th = pi * float(i) / float(rings), ph = 2 * pi * float(j) / float(segments);
        return c + Vec3{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)} * r;
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            Vec3 a = P(i, j), b = P(i, j + 1), d = P(i + 1, j), e = P(i + 1, j + 1);
            if (i > 0) addTriangle(m, a, b, e, col);
            if (i + 1 < rings) addTriangle(m, a, e, d, col);
        }
}

void append(Mesh& m, const Mesh& src, const Mat4& xf) {
    m.vertices.reserve(m.vertices.size() + src.vertices.size());
    Vec3 origin = xf.transformPoint({});
    for (auto& v : src.vertices)
        m.vertices.push_back({xf.transformPoint(v.p), engine::normalize(xf.transformPoint(v.n) - origin), v.c});
}

} // namespace render
