/*
 * Builds the camera matrices and answers visibility questions from them. Both factories reduce
 * their input to an eye and three axes, and fromBasis turns these into view, projection and their
 * product, which project and maySee read. Changing a field afterwards does not update the
 * matrices.
 */
#include "render/camera_view.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace render {

using engine::Vec3;

static CameraView fromBasis(Vec3 eye, Vec3 f, Vec3 r, Vec3 u, float fovY, float n, float fa, float aspect) {
    CameraView c;
    c.eye = eye; c.forward = f; c.right = r; c.up = u;
    c.fovY = fovY; c.nearZ = n; c.farZ = fa; c.aspect = aspect;
    float* v = c.view.m;
    // Matrices are column-major, so these lines fill rows. Negating the forward row makes the
    // determinant -1, which reverses triangle winding on screen.
    v[0] = r.x; v[4] = r.y; v[8] = r.z;  v[12] = -engine::dot(r, eye);
    v[1] = u.x; v[5] = u.y; v[9] = u.z;  v[13] = -engine::dot(u, eye);
    v[2] = -f.x; v[6] = -f.y; v[10] = -f.z; v[14] = engine::dot(f, eye);
    v[3] = 0; v[7] = 0; v[11] = 0; v[15] = 1;
    // Dividing by 360 halves the angle while turning degrees into radians: 60 degrees gives t =
    // 1/tan(30°), about 1.732, and at 16:9 p[0] is about 0.974.
    float t = 1.0f / std::tan(fovY * std::numbers::pi_v<float> / 360.f);
    float* p = c.proj.m;
    for (int i = 0; i < 16; ++i) p[i] = 0;
    p[0] = t / aspect;
    p[5] = t;
    p[10] = (fa + n) / (n - fa);
    p[11] = -1;
    p[14] = 2 * fa * n / (n - fa);
    c.viewProj = c.proj * c.view;
    return c;
}

CameraView makeCamera(Vec3 eye, engine::Quat q, float fovY, float n, float fa, float aspect) {
    return fromBasis(eye, engine::rotate(q, {0, 0, 1}), engine::rotate(q, {1, 0, 0}), engine::rotate(q, {0, 1, 0}),
                     fovY, n, fa, aspect);
}

CameraView lookAtCamera(Vec3 eye, Vec3 target, float fovY, float fa, float aspect) {
    Vec3 f = engine::normalize(target - eye);
    // With forward +Z this order gives right +X, and the next cross gives up +Y; swapping operands
    // would mirror the picture.
    Vec3 r = engine::normalize(engine::cross({0, 1, 0}, f));
    Vec3 u = engine::cross(f, r);
    return fromBasis(eye, f, r, u, fovY, 0.5f, fa, aspect);
}

bool CameraView::project(Vec3 p, float& ndcX, float& ndcY, float& depth) const {
    const float* m = viewProj.m;
    float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    depth = engine::dot(p - eye, forward);
    // Rejects points at or behind the eye before the division. `depth` is already set then, the
    // other outputs are not. Points off to the side still return true, with values beyond -1..1.
    if (w <= 1e-4f) return false;
    ndcX = x / w;
    ndcY = y / w;
    return true;
}

bool CameraView::maySee(Vec3 c, float radius) const {
    // The six planes of the view volume from the rows of the view-projection matrix, each
    // tested as (row 3 +- row k) . (c, 1) against the radius scaled by the plane's length.
    const float* m = viewProj.m;
    auto row = [&](int k) { return std::array<float, 4>{m[k], m[4 + k], m[8 + k], m[12 + k]}; };
    const auto w = row(3);
    for (int k = 0; k < 3; ++k) {
        const auto r = row(k);
        for (float s : {1.f, -1.f}) {
            float a = w[0] + s * r[0], b = w[1] + s * r[1], cc = w[2] + s * r[2], d = w[3] + s * r[3];
            float len = std::sqrt(a * a + b * b + cc * cc);
            // The planes are not normalised, hence the factor `len`. A sphere near a corner may
            // pass though it is outside, which costs only a needless draw.
            if (a * c.x + b * c.y + cc * c.z + d < -radius * len) return false;
        }
    }
    return true;
}

} // namespace render
