/*
 * Fills the pointers in list order, stopping at the first null lookup and reporting its full name,
 * such as "glClear".
 */
#include "render/gl_api.hpp"

namespace render {

bool Gl::load(void* (*lookup)(const char*), std::string& missing) {
#define RIDE_GL_LOAD(type, name)                                     \
    name = reinterpret_cast<type>(lookup("gl" #name));               \
    if (!name) { missing = "gl" #name; return false; }
    RIDE_GL_FUNCTIONS(RIDE_GL_LOAD)
#undef RIDE_GL_LOAD
    return true;
}

} // namespace render
