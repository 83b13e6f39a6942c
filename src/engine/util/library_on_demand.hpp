#pragma once
// A shared library loaded at its first use instead of at the start (libcurl at the first web
// request, FreeType when a renderer opens its font): the handle's functions, found by name, or
// why they could not be had. Kept loaded for the process's life: handles and threads of it may
// outlive any one owner.
#include <dlfcn.h>

#include <string>

namespace engine {

class LibraryOnDemand {
public:
    // The soname the build links against: the same library a linked start would load.
    explicit LibraryOnDemand(const char* soname) : soname_(soname) {
        handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = dlerror();
            error_ = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
        }
    }
    // Points `fn` at the library's function `name`; a missing one becomes the error.
    template <class F> void find(const char* name, F& fn) {
        fn = handle_ ? reinterpret_cast<F>(dlsym(handle_, name)) : nullptr;
        if (handle_ && !fn && error_.empty()) error_ = std::string(soname_) + " has no " + name;
    }
    bool ok() const { return error_.empty(); }
    // Empty once loaded with every function found.
    const std::string& error() const { return error_; }

private:
    const char* soname_;
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace engine

// A struct `Type` holding a pointer for each function FUNCTIONS names (an X-macro:
// FUNCTIONS(X) expands X(name) once per function), found in `soname` when the struct is made,
// with the library as `lib` and `ok()`: the one shape of every library the module loads on
// first use. The declarations come from the library's own header, so each pointer has its type.
#define RIDE_LIBRARY_ON_DEMAND_POINTER(name) decltype(&::name) name = nullptr;
#define RIDE_LIBRARY_ON_DEMAND_FIND(name) lib.find(#name, name);
#define RIDE_LIBRARY_ON_DEMAND(Type, soname, FUNCTIONS)        \
    struct Type {                                              \
        FUNCTIONS(RIDE_LIBRARY_ON_DEMAND_POINTER)              \
        ::engine::LibraryOnDemand lib{soname};                 \
        Type() { FUNCTIONS(RIDE_LIBRARY_ON_DEMAND_FIND) }      \
        bool ok() const { return lib.ok(); }                   \
    }
