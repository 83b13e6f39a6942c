// Names and chat lines come from other riders: any bytes laid out as a label, at any width, one
// line or wrapped, never crash, and every glyph placed is one the fonts have, at a finite place.
#include "render/text_atlas.hpp"
#include "render/text_block.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
struct Fonts {
    render::TextAtlas atlas;
    bool ok = false;
    Fonts() {
        std::string error;
        ok = atlas.open(RIDE_FONT_FILE, error);
    }
};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fonts fonts;   // opening the fonts per input would be all the fuzzer measures
    static render::TextBlockMaker maker;
    if (!fonts.ok || size < 3) return 0;
    // The first bytes choose the size, the width and whether it wraps; the rest is the text.
    const int px = 4 + data[0] % 80;
    float width = float(data[1]) * 4 - 40;
    if (data[1] == 255) width = std::nanf("");
    const bool wrap = data[2] & 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    render::TextBlock b;
    fonts.atlas.beginFrame();
    maker.make(fonts.atlas, text, px, width, wrap, b);
    std::size_t placed = 0;
    for (const auto& l : b.lines) {
        if (!std::isfinite(l.width)) std::abort();
        placed += l.count;
    }
    if (placed != b.glyphs.size()) std::abort();
    for (const auto& g : b.glyphs) {
        if (g.font >= fonts.atlas.fonts().size() || !std::isfinite(g.x) || !std::isfinite(g.y)) std::abort();
        fonts.atlas.glyph(g.font, g.index, b.px);
    }
    return 0;
}
