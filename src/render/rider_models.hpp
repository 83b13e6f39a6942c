#pragma once
// Riders built in code from a few parts each: a static body and moving parts (wheels, cranks,
// legs, oars, arms). A pose places every part for an animation phase; one phase is one pedal
// turn, one stroke or one running stride. Units are metres; a rider faces +Z, feet at y = 0.
#include "scenes/model_kinds.hpp"
#include "render/mesh_builder.hpp"

#include <vector>

namespace render {

using RiderKind = scenes::Model;

struct RiderModel {
    RiderKind kind = RiderKind::BikeRider;
    std::vector<Mesh> parts;   // parts[0] is the static body
};

bool isRider(RiderKind k);
// `far`: the same parts in fewer faces, for riders seen from afar.
RiderModel buildRider(RiderKind kind, Color body, Color accent, bool far = false);
// A rider far off, a few pixels high: a handful of boxes in its colours, standing still, in
// the model's space; many of them are drawn together in one call.
Mesh buildRiderSilhouette(RiderKind kind, Color body, Color accent);
// One matrix per part of the model, in the model's space.
void poseRider(RiderKind kind, float phase, std::vector<Mat4>& parts);
// Animation cycles per second for a "Speed" value (world units per second).
float cyclesPerSecond(RiderKind kind, float speed);

// A matrix that takes a unit bone (0..1 along +Y) from a to b, bending in the YZ plane.
Mat4 boneMatrix(Vec3 a, Vec3 b);

} // namespace render
