/*
 * Builds, blends and takes apart rotations, and composes and inverts affine matrices. Euler angles
 * and look directions become quaternions as products of axisAngle turns, and toEuler reads the
 * angles back. Mat4::trs joins a rotation with a position and a scale into a column-major matrix,
 * the layout that the product, the determinant and the inverse index by.
 */
#include "engine/math/vec.hpp"

namespace engine {

namespace {
constexpr float kDeg = 3.14159265358979f / 180.0f;
}

// The axis must have unit length for the result to be a unit quaternion. A quarter turn about Y
// gives w = y = 0.707.
static Quat axisAngle(Vec3 axis, float rad) {
    float s = std::sin(rad / 2);
    return {std::cos(rad / 2), axis.x * s, axis.y * s, axis.z * s};
}

Quat fromEuler(Vec3 d) {
    // The rightmost factor acts on a vector first: roll, then pitch, then yaw.
    return axisAngle({0, 1, 0}, d.y * kDeg) * axisAngle({1, 0, 0}, d.x * kDeg) * axisAngle({0, 0, 1}, d.z * kDeg);
}

Vec3 toEuler(Quat q) {
    // Inverse of Y * X * Z composition.
    float sinp = 2 * (q.w * q.x - q.y * q.z);
    // Rounding can push the sine just past 1, where asin would return NaN.
    sinp = std::fmax(-1.0f, std::fmin(1.0f, sinp));
    float pitch = std::asin(sinp);
    float yaw = std::atan2(2 * (q.w * q.y + q.x * q.z), 1 - 2 * (q.x * q.x + q.y * q.y));
    float roll = std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.x * q.x + q.z * q.z));
    return {pitch / kDeg, yaw / kDeg, roll / kDeg};
}

Quat lookRotation(Vec3 f, Vec3 /*up*/) {
    f = normalize(f);
    // normalize returns zero for a zero vector, which has no direction: the answer is the
    // identity.
    if (length(f) == 0) return {};
    float yaw = std::atan2(f.x, f.z);
    // Negated because a positive turn about X tips +Z downwards; looking straight up is a pitch of
    // -90 degrees.
    float pitch = -std::asin(std::fmax(-1.0f, std::fmin(1.0f, f.y)));
    return axisAngle({0, 1, 0}, yaw) * axisAngle({1, 0, 0}, pitch);
}

Quat slerp(Quat a, Quat b, float t) {
    float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // q and -q are the same rotation; flipping b takes the shorter way round.
    if (d < 0) { b = {-b.w, -b.x, -b.y, -b.z}; d = -d; }
    // For nearly equal rotations sin(th) nears zero and the division below would be unstable, so
    // blend linearly and restore unit length.
    if (d > 0.9995f) {
        Quat r{a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        float l = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
        return {r.w / l, r.x / l, r.y / l, r.z / l};
    }
    float th = std::acos(d), s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return {a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb};
}

Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
    Mat4 r;
    // The columns are the scaled axes after rotation, so a point is scaled, then rotated, then
    // moved.
    Vec3 cx = rotate(q, {s.x, 0, 0}), cy = rotate(q, {0, s.y, 0}), cz = rotate(q, {0, 0, s.z});
    r.m[0] = cx.x; r.m[1] = cx.y; r.m[2] = cx.z; r.m[3] = 0;
    r.m[4] = cy.x; r.m[5] = cy.y; r.m[6] = cy.z; r.m[7] = 0;
    r.m[8] = cz.x; r.m[9] = cz.y; r.m[10] = cz.z; r.m[11] = 0;
    r.m[12] = t.x; r.m[13] = t.y; r.m[14] = t.z; r.m[15] = 1;
    return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float v = 0;
            // Element (row, column) sits at column * 4 + row. The product applies b first, then a.
            for (int k = 0; k < 4; ++k) v += a.m[k * 4 + rr] * b.m[c * 4 + k];
            r.m[c * 4 + rr] = v;
        }
    return r;
}

// A scale of (-1, 1, 1) gives -1; append in the mesh code uses the sign to detect mirroring.
float linearDeterminant(const Mat4& a) {
    const float* m = a.m;
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) + m[8] * (m[1] * m[6] - m[5] * m[2]);
}

Mat4 inverseAffine(const Mat4& a) {
    // General 3x3 inverse (scale may be non-uniform), then the translation.
    const float* m = a.m;
    float c00 = m[5] * m[10] - m[9] * m[6], c01 = m[9] * m[2] - m[1] * m[10], c02 = m[1] * m[6] - m[5] * m[2];
    float det = m[0] * c00 + m[4] * c01 + m[8] * c02;
    Mat4 r;
    // A matrix too flat to invert gives the identity. Size counts too: a uniform scale of 0.00001
    // has determinant 1e-15 and ends here.
    if (std::fabs(det) < 1e-12f) return r;
    float id = 1.0f / det;
    r.m[0] = c00 * id; r.m[1] = c01 * id; r.m[2] = c02 * id;
    r.m[4] = (m[8] * m[6] - m[4] * m[10]) * id; r.m[5] = (m[0] * m[10] - m[8] * m[2]) * id; r.m[6] = (m[4] * m[2] - m[0] * m[6]) * id;
    r.m[8] = (m[4] * m[9] - m[8] * m[5]) * id; r.m[9] = (m[8] * m[1] - m[0] * m[9]) * id; r.m[10] = (m[0] * m[5] - m[4] * m[1]) * id;
    r.m[3] = r.m[7] = r.m[11] = 0; r.m[15] = 1;
    Vec3 t{m[12], m[13], m[14]};
    // Undoing p' = A p + t takes -(inverse A) t, so the 3x3 part must be filled in first.
    r.m[12] = -(r.m[0] * t.x + r.m[4] * t.y + r.m[8] * t.z);
    r.m[13] = -(r.m[1] * t.x + r.m[5] * t.y + r.m[9] * t.z);
    r.m[14] = -(r.m[2] * t.x + r.m[6] * t.y + r.m[10] * t.z);
    return r;
}

} // namespace engine
