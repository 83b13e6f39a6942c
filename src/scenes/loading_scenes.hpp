#pragma once
// The loading screens: the host-facing "loading", the in-module "loadingScene", and the
// screen they share (a title over a progress bar), which the lobby's free-ride loading uses too.
#include <string>

namespace engine { class World; class Slider; }

namespace scenes {

void buildLoading(engine::World& w);
void buildLoadingScene(engine::World& w);
// A loading screen's canvas with `caption` and its bar, for the caller's loading controller.
engine::Slider& loadingScreen(engine::World& w, const std::string& caption);

} // namespace scenes
