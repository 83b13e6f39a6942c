#pragma once
// The named built-in pictures that Images show when they have no texture ("arrow", "dot",
// "flag", "heart", "speaker", "link", "avatar", ...), drawn as flat shapes.
#include "render/painter2d.hpp"

#include <string_view>

namespace render {

// Draws `name` filling `r`, turned by `degrees` about its centre.
void drawSprite(Painter2D& p, std::string_view name, const Rect& r, Color tint, float degrees);

} // namespace render
