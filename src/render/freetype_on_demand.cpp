// FreeType, loaded on first use. The embedding library and `ride-window` carry the renderer, but
// a module that never makes one (a headless start, a host that only steps rides) should not map
// FreeType and the libraries it needs.
//
// The functions here are the ones the fonts and the text atlas call, under FreeType's own names and
// prototypes (the compiler checks them against <freetype/freetype.h>): each forwards to the
// library's, or fails the way FreeType reports failure when the library cannot be loaded. Nothing
// exports them, so FreeType's calls to itself never land here.
#include "render/freetype_on_demand.hpp"

#include "engine/util/library_on_demand.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

// Every FreeType function the atlas uses; a new call needs a line here.
#define RIDE_FT_FUNCTIONS(X)                                                                   \
    X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Face) X(FT_Done_Face)                     \
    X(FT_Set_Pixel_Sizes) X(FT_Select_Size) X(FT_Get_Char_Index) X(FT_Load_Glyph)

namespace render {

namespace {

RIDE_LIBRARY_ON_DEMAND(FreeType, "libfreetype.so.6", RIDE_FT_FUNCTIONS);

const FreeType& ft() {
    static const FreeType f;
    return f;
}

} // namespace

std::string freetypeUnavailable() { return ft().lib.error(); }

} // namespace render

using render::ft;

extern "C" {

FT_Error FT_Init_FreeType(FT_Library* library) {
    return ft().ok() ? ft().FT_Init_FreeType(library) : FT_Err_Cannot_Open_Resource;
}
FT_Error FT_Done_FreeType(FT_Library library) { return ft().ok() ? ft().FT_Done_FreeType(library) : 0; }
FT_Error FT_New_Face(FT_Library library, const char* path, FT_Long index, FT_Face* face) {
    return ft().ok() ? ft().FT_New_Face(library, path, index, face) : FT_Err_Cannot_Open_Resource;
}
FT_Error FT_Done_Face(FT_Face face) { return ft().ok() ? ft().FT_Done_Face(face) : 0; }
FT_Error FT_Set_Pixel_Sizes(FT_Face face, FT_UInt w, FT_UInt h) {
    return ft().ok() ? ft().FT_Set_Pixel_Sizes(face, w, h) : FT_Err_Invalid_Handle;
}
FT_Error FT_Select_Size(FT_Face face, FT_Int strike) {
    return ft().ok() ? ft().FT_Select_Size(face, strike) : FT_Err_Invalid_Handle;
}
FT_UInt FT_Get_Char_Index(FT_Face face, FT_ULong code) { return ft().ok() ? ft().FT_Get_Char_Index(face, code) : 0; }
FT_Error FT_Load_Glyph(FT_Face face, FT_UInt index, FT_Int32 flags) {
    return ft().ok() ? ft().FT_Load_Glyph(face, index, flags) : FT_Err_Invalid_Handle;
}

}
