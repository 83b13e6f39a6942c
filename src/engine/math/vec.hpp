#pragma once
// Minimal 3D math for transforms: vectors, unit quaternions and column-major 4x4 matrices.
#include <cmath>

namespace engine {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;
};

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) { float l = length(a); return l > 0 ? a * (1.0f / l) : Vec3{}; }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

struct Quat {
    float w = 1, x = 0, y = 0, z = 0;
    friend bool operator==(Quat a, Quat b) = default;
};

// Inline: riders call these several times each frame.
inline Quat operator*(Quat a, Quat b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
inline Vec3 rotate(Quat q, Vec3 v) {
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}
inline Quat inverse(Quat q) { return {q.w, -q.x, -q.y, -q.z}; }
Quat fromEuler(Vec3 degrees);          // yaw about Y, pitch about X, roll about Z (applied Y, X, Z)
Vec3 toEuler(Quat q);                  // degrees, inverse of fromEuler
Quat lookRotation(Vec3 forward, Vec3 up = {0, 1, 0}); // +Z looks along forward
Quat slerp(Quat a, Quat b, float t);

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // column-major
    static Mat4 trs(Vec3 t, Quat r, Vec3 s);
    friend Mat4 operator*(const Mat4& a, const Mat4& b);
    Vec3 transformPoint(Vec3 p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    Vec3 translation() const { return {m[12], m[13], m[14]}; }
};
Mat4 inverseAffine(const Mat4& a);
// Of the upper 3x3: negative where the matrix mirrors, which turns a triangle's winding around.
float linearDeterminant(const Mat4& a);

} // namespace engine
