#pragma once
// Setting a rider's speed means both its path-follower speed and its "Speed" animation parameter.
namespace engine { class Object; }

namespace race {

void setRiderSpeed(engine::Object* rider, float v);
float riderSpeed(const engine::Object* rider);        // path-follower speed; 0 without one
float riderAnimSpeed(const engine::Object* rider);

} // namespace race
