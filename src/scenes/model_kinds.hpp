#pragma once
// The models the module's scenes show. The engine's ModelView carries one as a plain number;
// the scene content picks it and the renderer builds the shape that goes with it.
#include "engine/view/view_hints.hpp"

namespace scenes {

enum class Model : engine::ModelKind { BikeRider, BoatRower, Runner, Tree, Rock, House, Buoy, Flag, Gate, Tower, Cone };

constexpr engine::ModelKind kindOf(Model m) { return static_cast<engine::ModelKind>(m); }
constexpr Model modelOf(const engine::ModelView& v) { return static_cast<Model>(v.kind); }

} // namespace scenes
