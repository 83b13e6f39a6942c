#include "render/gl_api.hpp"

#include <type_traits>

namespace render {

namespace {

// A stand-in for any entry point: takes its arguments, does nothing, answers zero.
template <class F> struct Idle;
template <class R, class... A> struct Idle<R (*)(A...)> {
    static R call(A...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

template <class F> bool find(GlLookup lookup, void* user, const char* name, F& out) {
    out = reinterpret_cast<F>(lookup(user, name));
    return out != nullptr;
}

} // namespace

bool Gl::load(GlLookup lookup, void* user, bool isEs, std::string& missing) {
    es = isEs;
#define RIDE_GL_LOAD(type, name)                                     \
    if (!find(lookup, user, "gl" #name, name)) { missing = "gl" #name; return false; }
    RIDE_GL_FUNCTIONS(RIDE_GL_LOAD)
#undef RIDE_GL_LOAD
    if (es) {
        if (!find(lookup, user, "glClearDepthf", ClearDepthf)) { missing = "glClearDepthf"; return false; }
        if (!find(lookup, user, "glDepthRangef", DepthRangef)) { missing = "glDepthRangef"; return false; }
    } else {
        if (!find(lookup, user, "glClearDepth", ClearDepthd)) { missing = "glClearDepth"; return false; }
        if (!find(lookup, user, "glDepthRange", DepthRanged)) { missing = "glDepthRange"; return false; }
        if (!find(lookup, user, "glPolygonMode", PolygonMode)) { missing = "glPolygonMode"; return false; }
    }
    return true;
}

void Gl::forget() {
#define RIDE_GL_FORGET(type, name) name = &Idle<type>::call;
    RIDE_GL_FUNCTIONS(RIDE_GL_FORGET)
#undef RIDE_GL_FORGET
    ClearDepthd = &Idle<PFNGLCLEARDEPTHPROC>::call;
    DepthRanged = &Idle<PFNGLDEPTHRANGEPROC>::call;
    ClearDepthf = &Idle<PFNGLCLEARDEPTHFPROC>::call;
    DepthRangef = &Idle<PFNGLDEPTHRANGEFPROC>::call;
    PolygonMode = &Idle<PFNGLPOLYGONMODEPROC>::call;
}

const char* Gl::glslVersion() const {
    // ES needs a default precision for floats in fragment shaders; high everywhere keeps the
    // fog and the waves as smooth as on the desktop.
    return es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
}

} // namespace render
