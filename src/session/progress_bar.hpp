#pragma once
// The loading screens' bar: eases toward the load's progress (a held load's 0.9 counts as
// full) and lets the scene in when the bar reads 100.
#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"

#include <memory>

namespace session {

// One frame of the rule; returns true when activation was allowed this frame.
bool stepProgressBar(engine::Slider& bar, float& targetValue, float loadingSpeed, float dt, engine::SceneLoad& load);

} // namespace session
