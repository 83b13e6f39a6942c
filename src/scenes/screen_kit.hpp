#pragma once
// Small builders for screen content, so scene tables stay short.
#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"

#include <string>

namespace scenes {

struct Place {
    float anchorX = 0.5f, anchorY = 0.5f, x = 0, y = 0, w = 200, h = 60;
    float pivotX = -1, pivotY = -1;   // -1: same as the anchor
};

void place(engine::Widget& w, const Place& p);
engine::Object& canvas(engine::World& w, const std::string& name = "Canvas");
engine::Object& panel(engine::World& w, engine::Object& parent, const std::string& name, const Place& p, engine::Color c);
engine::Label& label(engine::World& w, engine::Object& parent, const std::string& name, const Place& p,
                     const std::string& text, float fontSize = 28, engine::Color c = {});
// A label that keeps to one line, placed in its box by `align`: a longer text is cut rather than
// broken into a second row or run into its neighbour.
engine::Label& lineLabel(engine::World& w, engine::Object& parent, const std::string& name, const Place& p,
                         const std::string& text, float fontSize, engine::TextAlign align = engine::TextAlign::Center,
                         engine::Color c = {});
engine::Button& button(engine::World& w, engine::Object& parent, const std::string& name, const Place& p,
                       const std::string& caption, const std::string& targetName, const std::string& operation);
engine::Image& image(engine::World& w, engine::Object& parent, const std::string& name, const Place& p, const std::string& sprite);
// The log mirror every scene carries.
void addLogout(engine::World& w);

} // namespace scenes
