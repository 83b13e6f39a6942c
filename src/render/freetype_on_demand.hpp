#pragma once
// FreeType, loaded when the first renderer opens its font (render/freetype_on_demand.cpp), so a
// module that never draws loads no text library.
#include <string>

namespace render {

// Empty once FreeType is loaded; else why it could not be.
std::string freetypeUnavailable();

} // namespace render
