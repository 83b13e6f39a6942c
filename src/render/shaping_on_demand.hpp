#pragma once
// HarfBuzz and FriBidi, loaded when the first renderer opens its fonts
// (render/harfbuzz_on_demand.cpp, render/fribidi_on_demand.cpp), as FreeType is: a module that
// never draws maps no text library.
#include <string>

namespace render {

// Empty once the library is loaded with every function the text code calls; else why not.
std::string harfbuzzUnavailable();
std::string fribidiUnavailable();

} // namespace render
