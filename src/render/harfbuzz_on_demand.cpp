// HarfBuzz, loaded on first use, the way render/freetype_on_demand.cpp loads FreeType: the
// functions the shaper calls, under HarfBuzz's own names and prototypes (checked against <hb.h>),
// each forwarding to the library's. The shaper calls none of them unless harfbuzzUnavailable()
// is empty, so the stand-ins for a missing library only keep a stray call harmless.
#include "render/shaping_on_demand.hpp"

#include "engine/util/library_on_demand.hpp"

#include <hb.h>

// Every HarfBuzz function the text code uses; a new call needs a line here.
#define RIDE_HB_FUNCTIONS(X)                                                                       \
    X(hb_blob_create_from_file) X(hb_blob_destroy) X(hb_face_create) X(hb_face_destroy)           \
    X(hb_font_create) X(hb_font_destroy) X(hb_font_set_scale) X(hb_font_get_nominal_glyph)       \
    X(hb_buffer_create) X(hb_buffer_destroy) X(hb_buffer_clear_contents) X(hb_buffer_add_utf32)   \
    X(hb_buffer_set_direction) X(hb_buffer_guess_segment_properties) X(hb_buffer_set_script)      \
    X(hb_shape) X(hb_buffer_get_glyph_infos) X(hb_buffer_get_glyph_positions)                     \
    X(hb_unicode_funcs_get_default) X(hb_unicode_script) X(hb_unicode_general_category)

namespace render {

namespace {

// Gives the HarfBuzz type one member for each name in the list, which the forwarders below call.
RIDE_LIBRARY_ON_DEMAND(HarfBuzz, "libharfbuzz.so.0", RIDE_HB_FUNCTIONS);

// Built on the first call from any thread and shared from then on, so the forwarders all see the
// same library.
const HarfBuzz& hb() {
    static const HarfBuzz h;
    return h;
}

} // namespace

// Asking this already triggers the load, since hb() builds the object.
std::string harfbuzzUnavailable() { return hb().lib.error(); }

} // namespace render

using render::hb;

extern "C" {

// Null marks the missing library; HarfBuzz itself answers an unreadable file with its empty blob,
// not with null.
hb_blob_t* hb_blob_create_from_file(const char* file) { return hb().ok() ? hb().hb_blob_create_from_file(file) : nullptr; }
// Without the library there is nothing to release, because the create functions here handed out
// null.
void hb_blob_destroy(hb_blob_t* blob) { if (hb().ok()) hb().hb_blob_destroy(blob); }
// The face takes its own reference to the blob, so the caller still destroys the one it holds.
hb_face_t* hb_face_create(hb_blob_t* blob, unsigned int index) { return hb().ok() ? hb().hb_face_create(blob, index) : nullptr; }
void hb_face_destroy(hb_face_t* face) { if (hb().ok()) hb().hb_face_destroy(face); }
hb_font_t* hb_font_create(hb_face_t* face) { return hb().ok() ? hb().hb_font_create(face) : nullptr; }
void hb_font_destroy(hb_font_t* font) { if (hb().ok()) hb().hb_font_destroy(font); }
void hb_font_set_scale(hb_font_t* font, int x, int y) { if (hb().ok()) hb().hb_font_set_scale(font, x, y); }
// A result of 0 means no glyph. Without the library *glyph is not written, so look at the result
// before using it.
hb_bool_t hb_font_get_nominal_glyph(hb_font_t* font, hb_codepoint_t unicode, hb_codepoint_t* glyph) {
    return hb().ok() ? hb().hb_font_get_nominal_glyph(font, unicode, glyph) : 0;
}
hb_buffer_t* hb_buffer_create(void) { return hb().ok() ? hb().hb_buffer_create() : nullptr; }
void hb_buffer_destroy(hb_buffer_t* buffer) { if (hb().ok()) hb().hb_buffer_destroy(buffer); }
void hb_buffer_clear_contents(hb_buffer_t* buffer) { if (hb().ok()) hb().hb_buffer_clear_contents(buffer); }
// text may hold more than the run: offset and itemLength pick the part to shape, and the
// characters around it serve as context for joining.
void hb_buffer_add_utf32(hb_buffer_t* buffer, const uint32_t* text, int length, unsigned int offset, int itemLength) {
    if (hb().ok()) hb().hb_buffer_add_utf32(buffer, text, length, offset, itemLength);
}
void hb_buffer_set_direction(hb_buffer_t* buffer, hb_direction_t d) { if (hb().ok()) hb().hb_buffer_set_direction(buffer, d); }
void hb_buffer_set_script(hb_buffer_t* buffer, hb_script_t s) { if (hb().ok()) hb().hb_buffer_set_script(buffer, s); }
// Fills in only the properties that are still unset, so a direction or script set explicitly
// beforehand is kept.
void hb_buffer_guess_segment_properties(hb_buffer_t* buffer) { if (hb().ok()) hb().hb_buffer_guess_segment_properties(buffer); }
// Shapes in place: the buffer goes in holding characters and comes out holding glyphs.
void hb_shape(hb_font_t* font, hb_buffer_t* buffer, const hb_feature_t* features, unsigned int n) {
    if (hb().ok()) hb().hb_shape(font, buffer, features, n);
}
hb_glyph_info_t* hb_buffer_get_glyph_infos(hb_buffer_t* buffer, unsigned int* length) {
    if (hb().ok()) return hb().hb_buffer_get_glyph_infos(buffer, length);
    // A count of 0 goes with the null pointer, so a loop over the glyphs runs zero times. length
    // itself may be null.
    if (length) *length = 0;
    return nullptr;
}
// Entry i here belongs to the same glyph as entry i of hb_buffer_get_glyph_infos().
hb_glyph_position_t* hb_buffer_get_glyph_positions(hb_buffer_t* buffer, unsigned int* length) {
    if (hb().ok()) return hb().hb_buffer_get_glyph_positions(buffer, length);
    if (length) *length = 0;
    return nullptr;
}
// The null given without the library is never dereferenced by the two lookups below, which test
// ok() first.
hb_unicode_funcs_t* hb_unicode_funcs_get_default(void) { return hb().ok() ? hb().hb_unicode_funcs_get_default() : nullptr; }
hb_script_t hb_unicode_script(hb_unicode_funcs_t* funcs, hb_codepoint_t c) {
    // The script HarfBuzz itself uses for characters whose script is not known.
    return hb().ok() ? hb().hb_unicode_script(funcs, c) : HB_SCRIPT_UNKNOWN;
}
hb_unicode_general_category_t hb_unicode_general_category(hb_unicode_funcs_t* funcs, hb_codepoint_t c) {
    // Unassigned belongs to no letter, mark or space category, so tests for those come out false.
    return hb().ok() ? hb().hb_unicode_general_category(funcs, c) : HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED;
}

}
