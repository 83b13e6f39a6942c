// FriBidi, loaded on first use like HarfBuzz (render/harfbuzz_on_demand.cpp): the functions the
// shaper calls to find which runs go right to left, forwarding to the library's.
#include "render/shaping_on_demand.hpp"

#include "engine/util/library_on_demand.hpp"

#include <fribidi.h>

// This one list both declares the library's entry points and sets which can be called through
// fb(), so a new FriBidi call needs its name here as well as a forwarder below.
#define RIDE_FRIBIDI_FUNCTIONS(X) \
    X(fribidi_get_bidi_types) X(fribidi_get_bracket_types) X(fribidi_get_par_embedding_levels_ex)

namespace render {

namespace {

RIDE_LIBRARY_ON_DEMAND(FriBidi, "libfribidi.so.0", RIDE_FRIBIDI_FUNCTIONS);

// The local static is built on the first call, and C++ makes threads that arrive meanwhile wait
// for it.
const FriBidi& fb() {
    static const FriBidi f;
    return f;
}

} // namespace

std::string fribidiUnavailable() { return fb().lib.error(); }

} // namespace render

using render::fb;

extern "C" {

void fribidi_get_bidi_types(const FriBidiChar* str, const FriBidiStrIndex len, FriBidiCharType* types) {
    // The call goes through the object's member, not back into this function of the same name.
    // Without the library each character counts as left to right.
    if (fb().ok()) fb().fribidi_get_bidi_types(str, len, types);
    else for (FriBidiStrIndex i = 0; i < len; ++i) types[i] = FRIBIDI_TYPE_LTR;
}
void fribidi_get_bracket_types(const FriBidiChar* str, const FriBidiStrIndex len, const FriBidiCharType* types,
                               FriBidiBracketType* brackets) {
    if (fb().ok()) fb().fribidi_get_bracket_types(str, len, types, brackets);
    else for (FriBidiStrIndex i = 0; i < len; ++i) brackets[i] = FRIBIDI_NO_BRACKET;
}
FriBidiLevel fribidi_get_par_embedding_levels_ex(const FriBidiCharType* types, const FriBidiBracketType* brackets,
                                                 const FriBidiStrIndex len, FriBidiParType* base, FriBidiLevel* levels) {
    // FriBidi itself answers 0 for failure, so a caller needs one check for both cases; levels and
    // base are then left unwritten here.
    return fb().ok() ? fb().fribidi_get_par_embedding_levels_ex(types, brackets, len, base, levels) : 0;
}

}
