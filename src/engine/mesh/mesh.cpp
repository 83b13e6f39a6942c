/*
 * Builds and merges triangle meshes. The shape helpers all end in addTriangle, which derives one
 * flat normal from the order of the corners, so that order decides which way a face points.
 * combineMeshes empties its target, then calls append for each entry that has a mesh and records
 * the range of vertices it added. append moves points by the matrix and normals by NormalMatrix.
 */
#include "engine/mesh/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

SubMesh Mesh::subMesh(std::size_t i) const {
    // A mesh without a list acts as one sub-mesh over everything; an index past the end gives an
    // empty range instead of an invalid read.
    if (subMeshes.empty()) return i == 0 ? SubMesh{0, vertices.size()} : SubMesh{};
    return i < subMeshes.size() ? subMeshes[i] : SubMesh{};
}

namespace {
// Normals go through the inverse transpose, so a non-uniform scale keeps them upright on
// their faces.
struct NormalMatrix {
    float m[9];   // row-major
    explicit NormalMatrix(const Mat4& xf) {
        Mat4 inv = inverseAffine(xf);
        // inv is column-major, so r * 4 + c reads its column r, which becomes row r here.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r * 3 + c] = inv.m[r * 4 + c];   // transposed
    }
    // Normalized again, since scaling changes the length. For a matrix that inverseAffine cannot
    // invert, the normals keep their direction.
    Vec3 apply(Vec3 n) const {
        return normalize({m[0] * n.x + m[1] * n.y + m[2] * n.z, m[3] * n.x + m[4] * n.y + m[5] * n.z,
                          m[6] * n.x + m[7] * n.y + m[8] * n.z});
    }
};
} // namespace

void append(Mesh& m, const Mesh& src, const Mat4& xf) {
    NormalMatrix nm(xf);
    // Marks where the new vertices start, so that the rewinding below leaves earlier ones alone.
    // `src` must not be `m` itself, which grows while `src` is read.
    const std::size_t first = m.vertices.size();
    m.vertices.reserve(first + src.vertices.size());
    for (auto& v : src.vertices) m.vertices.push_back({xf.transformPoint(v.p), nm.apply(v.n), v.c});
    // A mirroring placement turns each triangle's winding around while its normal stays
    // outward: wind it back, so that the side drawn is still the side the normal faces.
    if (linearDeterminant(xf) < 0)
        for (std::size_t i = first; i + 2 < m.vertices.size(); i += 3) std::swap(m.vertices[i + 1], m.vertices[i + 2]);
}

void combineMeshes(Mesh& into, const std::vector<CombineEntry>& entries) {
    // Counted up front so that the target allocates once rather than growing with each append.
    std::size_t total = 0;
    for (auto& e : entries)
        if (e.mesh) total += e.mesh->vertices.size();
    // Cleared before the entries are copied, so no entry may refer to `into` itself.
    into.vertices.clear();
    into.vertices.reserve(total);
    into.subMeshes.clear();
    into.subMeshes.reserve(entries.size());
    for (auto& e : entries) {
        // Entries of 36 vertices, no mesh and 12 vertices give {0, 36}, {36, 0} and {36, 12}.
        SubMesh s{into.vertices.size(), 0};
        if (e.mesh) append(into, *e.mesh, e.placement);
        s.count = into.vertices.size() - s.first;
        into.subMeshes.push_back(s);
    }
}

void addTriangle(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Color col) {
    // The normal points to the side from which a, b, c run counter-clockwise: (0,0,0), (1,0,0),
    // (0,1,0) gives +Z. A triangle without area gets a zero normal.
    Vec3 n = normalize(cross(b - a, c - a));
    m.vertices.push_back({a, n, col});
    m.vertices.push_back({b, n, col});
    m.vertices.push_back({c, n, col});
}

// Split along a-c; each half computes its own normal, so the four corners should lie in one plane
// for a flat face.
void addQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col) {
    addTriangle(m, a, b, c, col);
    addTriangle(m, a, c, d, col);
}

void addBox(Mesh& m, Vec3 c, Vec3 h, Color col, Quat r) {
    // Takes a corner as signs of -1 or 1, scales them by the half sizes, then rotates about the
    // centre.
    auto P = [&](float x, float y, float z) { return c + rotate(r, Vec3{x * h.x, y * h.y, z * h.z}); };
    // Each face wound so that its normal points outwards.
    addQuad(m, P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), col);      // +z
    addQuad(m, P(1, -1, -1), P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), col);  // -z
    addQuad(m, P(1, -1, 1), P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), col);      // +x
    addQuad(m, P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), col);  // -x
    addQuad(m, P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), P(-1, 1, -1), col);      // +y
    addQuad(m, P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), col);  // -y
}

static void basis(Vec3 axis, Vec3& u, Vec3& v) {
    // The reference must not be nearly parallel to the axis, or the cross product would shrink
    // towards zero; a steep axis uses X instead.
    Vec3 ref = std::abs(axis.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    u = normalize(cross(axis, ref));
    // u, v and the axis form a right-handed set, so growing angles turn counter-clockwise about
    // the axis. The corner orders in addCylinder rely on this to face outwards.
    v = cross(axis, u);
}

void addCylinder(Mesh& m, Vec3 a, Vec3 b, float r1, float r2, int sides, Color col) {
    Vec3 axis = normalize(b - a);
    Vec3 u, v;
    basis(axis, u, v);
    const float step = 2 * std::numbers::pi_v<float> / float(sides);
    for (int i = 0; i < sides; ++i) {
        float a0 = step * float(i), a1 = step * float(i + 1);
        Vec3 d0 = u * std::cos(a0) + v * std::sin(a0), d1 = u * std::cos(a1) + v * std::sin(a1);
        Vec3 p0 = a + d0 * r1, p1 = a + d1 * r1, q0 = b + d0 * r2, q1 = b + d1 * r2;
        // At r2 = 0, q0 and q1 both coincide with b, so one triangle closes the side and the cap
        // at b is left out.
        if (r2 > 0) addQuad(m, p0, p1, q1, q0, col); else addTriangle(m, p0, p1, q0, col);
        addTriangle(m, a, p1, p0, col);
        if (r2 > 0) addTriangle(m, b, q0, q1, col);
    }
}

void addSphere(Mesh& m, Vec3 c, float r, int rings, int segments, Color col) {
    const float pi = std::numbers::pi_v<float>;
    // i runs from the top pole (0) to the bottom pole (rings), j around the Y axis.
    auto P = [&](int i, int j) {
        float th = pi * float(i) / float(rings), ph = 2 * pi * float(j) / float(segments);
        return c + Vec3{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)} * r;
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            Vec3 a = P(i, j), b = P(i, j + 1), d = P(i + 1, j), e = P(i + 1, j + 1);
            // In the first ring a and b meet at the pole, in the last d and e do, so the triangle
            // without area is skipped. 4 rings and 6 segments give 36 triangles.
            if (i > 0) addTriangle(m, a, b, e, col);
            if (i + 1 < rings) addTriangle(m, a, e, d, col);
        }
}

} // namespace engine
