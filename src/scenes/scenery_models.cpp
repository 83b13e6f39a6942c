/*
 * Builds scenery in code by adding boxes, cylinders, spheres and single faces to a fresh mesh,
 * which is returned by value. Boxes are given by centre and half extents, so a part rests on the
 * ground when its centre height equals its half height. buildScenery picks the shape by kind and
 * borrows buildStartBanner for the gate; the banner in turn draws its board with chequer.
 */
#include "scenes/scenery_models.hpp"

#include <algorithm>
#include <cmath>

namespace scenes {

using engine::Color;
using engine::Mat4;
using engine::Mesh;
using engine::Quat;
using engine::Vec3;
using Kind = Model;

// A roof's overhang is seen from below as well, and faces are drawn one-sided: its underside
// is the same face turned over.
static void eave(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col) {
    addQuad(m, a, b, c, d, col);
    addQuad(m, d, c, b, a, col);
}

// Cells alternate by the parity of row plus column: (0, 0) is pale, (0, 1) and (1, 0) are dark.
// cols and rows must be above zero, since the cell size divides by them.
static void chequer(Mesh& m, Vec3 origin, float width, float height, int cols, int rows) {
    // A vertical board facing +Z and -Z, left edge at origin.x - width / 2.
    float cw = width / float(cols), ch = height / float(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            Color col = (r + c) % 2 ? Color::rgb(0x111111) : Color::rgb(0xf5f5f5);
            float x = origin.x - width / 2 + cw * float(c), y = origin.y + ch * float(r);
            addBox(m, {x + cw / 2, y + ch / 2, origin.z}, {cw / 2, ch / 2, 0.04f}, col);
        }
}

Mesh buildStartBanner(float width, Color posts) {
    Mesh m;
    for (float s : {-1.f, 1.f}) addCylinder(m, {s * width / 2, 0, 0}, {s * width / 2, 3.6f, 0}, 0.12f, 0.12f, 6, posts);
    // Columns are about 0.5 wide and at least four: width 8 gives 16, while width 1 would give 2
    // and is raised to 4.
    chequer(m, {0, 2.8f, 0}, width, 0.8f, int(std::max(4.f, std::round(width / 0.5f))), 2);
    // A painted line on the ground.
    addBox(m, {0, 0.035f, 0}, {width / 2, 0.01f, 0.25f}, Color::rgb(0xf5f5f5));
    return m;
}

Mesh buildFence(float length, Color wood) {
    Mesh m;
    for (float z : {0.f, length}) addBox(m, {0, 0.55f, z}, {0.07f, 0.55f, 0.07f}, wood);
    // Centre and half extent are both half the length, so the rails run exactly from post to post.
    for (float y : {0.45f, 0.95f}) addBox(m, {0, y, length / 2}, {0.03f, 0.06f, length / 2}, wood);
    return m;
}

Mesh buildSpectator(Color shirt, Color trousers) {
    Mesh m;
    addBox(m, {0, 0.42f, 0}, {0.17f, 0.42f, 0.11f}, trousers);
    // The shirt's lower edge, 1.17 - 0.33, meets the top of the trousers at 0.84.
    addBox(m, {0, 1.17f, 0}, {0.22f, 0.33f, 0.13f}, shirt);
    for (float s : {-1.f, 1.f}) addBox(m, {s * 0.29f, 1.45f, 0.05f}, {0.05f, 0.3f, 0.05f}, shirt);   // arms up, cheering
    addBox(m, {0, 1.64f, 0}, {0.12f, 0.13f, 0.12f}, Color::rgb(0xe0b48a));
    return m;
}

Mesh buildScenery(Kind kind, Color color, Color accent) {
    Mesh m;
    switch (kind) {
    case Kind::Tree:
        addCylinder(m, {0, 0, 0}, {0, 1.6f, 0}, 0.22f, 0.16f, 6, Color::rgb(0x6b4a2b));
        addCylinder(m, {0, 1.2f, 0}, {0, 3.6f, 0}, 1.5f, 0, 7, color);
        addCylinder(m, {0, 2.4f, 0}, {0, 4.8f, 0}, 1.1f, 0, 7, color);
        break;
    case Kind::Rock:
        addSphere(m, {0, 0.3f, 0}, 0.9f, 3, 5, color);
        addSphere(m, {0.7f, 0.2f, 0.3f}, 0.5f, 3, 5, accent);
        break;
    case Kind::House:
        addBox(m, {0, 1.5f, 0}, {3, 1.5f, 2.5f}, color);
        eave(m, {-3.2f, 3, -2.7f}, {-3.2f, 3, 2.7f}, {0, 4.8f, 2.7f}, {0, 4.8f, -2.7f}, accent);
        eave(m, {3.2f, 3, 2.7f}, {3.2f, 3, -2.7f}, {0, 4.8f, -2.7f}, {0, 4.8f, 2.7f}, accent);
        // The gables start at x = 3 under a roof that starts at 3.2, so they stay below its slope.
        // The back one takes its corners in the opposite order to face -Z.
        addTriangle(m, {-3, 3, 2.5f}, {3, 3, 2.5f}, {0, 4.8f, 2.5f}, color);
        addTriangle(m, {3, 3, -2.5f}, {-3, 3, -2.5f}, {0, 4.8f, -2.5f}, color);
        // Centred at 2.52 with half depth 0.03, the door stands 0.05 proud of the wall at 2.5;
        // flush faces would flicker.
        addBox(m, {0, 0.9f, 2.52f}, {0.5f, 0.9f, 0.03f}, Color::rgb(0x5a3a20));
        for (float x : {-1.8f, 1.8f}) addBox(m, {x, 1.8f, 2.52f}, {0.5f, 0.45f, 0.03f}, Color::rgb(0x9fd0f0));
        break;
    case Kind::Buoy:
        // The float reaches below y = 0, so no gap shows at the waterline.
        addCylinder(m, {0, -0.2f, 0}, {0, 0.5f, 0}, 0.4f, 0.35f, 8, color);
        addCylinder(m, {0, 0.5f, 0}, {0, 1.1f, 0}, 0.3f, 0, 8, accent);
        break;
    case Kind::Flag:
        addCylinder(m, {0, 0, 0}, {0, 4, 0}, 0.05f, 0.05f, 5, Color::rgb(0xdddddd));
        addTriangle(m, {0, 4, 0}, {0, 3.1f, 0}, {0, 3.55f, 1.4f}, color);
        // The same triangle turned over, so the flag shows from both sides.
        addTriangle(m, {0, 4, 0}, {0, 3.55f, 1.4f}, {0, 3.1f, 0}, color);
        break;
    case Kind::Gate: {
        // Only the posts take a caller's colour; accent has no effect on a gate.
        Mesh b = buildStartBanner(8, color);
        m.vertices = std::move(b.vertices);
        break;
    }
    case Kind::Tower:
        addCylinder(m, {0, 0, 0}, {0, 9, 0}, 1.2f, 0.8f, 6, color);
        addBox(m, {0, 9.4f, 0}, {1.3f, 0.4f, 1.3f}, accent);
        addCylinder(m, {0, 9.8f, 0}, {0, 11.2f, 0}, 1.4f, 0, 6, accent);
        break;
    case Kind::Cone:
        addCylinder(m, {0, 0, 0}, {0, 0.7f, 0}, 0.25f, 0, 8, color);
        addBox(m, {0, 0.02f, 0}, {0.3f, 0.02f, 0.3f}, accent);
        break;
    default:
        // A kind with no shape above still gives something visible: a cube of side 1 on the
        // ground.
        addBox(m, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, color);
        break;
    }
    return m;
}

} // namespace scenes
