#pragma once
// View and projection for the world pass. The world's objects look along their local +Z with
// +Y up; the view turns that into the GL eye space, which looks along -Z.
#include "engine/math/vec.hpp"

namespace render {

struct CameraView {
    engine::Vec3 eye, forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
    float fovY = 60, nearZ = 0.3f, farZ = 2000, aspect = 16.f / 9.f;
    engine::Mat4 view, proj, viewProj;

    // World point -> normalised device x, y in -1..1 and the distance along the view; false
    // when it lies behind the camera.
    bool project(engine::Vec3 p, float& ndcX, float& ndcY, float& depth) const;
    // False only when a sphere lies wholly outside the view: what it holds need not be drawn.
    bool maySee(engine::Vec3 centre, float radius) const;
};

CameraView makeCamera(engine::Vec3 eye, engine::Quat rotation, float fovY, float nearZ, float farZ, float aspect);
// Looks at `target` from `eye`.
CameraView lookAtCamera(engine::Vec3 eye, engine::Vec3 target, float fovY, float farZ, float aspect);

} // namespace render
