#include "app/window/gl_context.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace app {

GlContext::~GlContext() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {
constexpr int kMinWidth = 640, kMinHeight = 360;

// A window in the display's own shape (a phone's 19.5:9, a tablet's 4:3), two thirds of it.
void sizeFromDisplay(int& width, int& height) {
    SDL_Rect r{0, 0, 1280, 720};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) r = {0, 0, 1280, 720};
    width = std::max(kMinWidth, r.w * 2 / 3);
    height = std::max(kMinHeight, r.h * 2 / 3);
}
} // namespace

bool GlContext::open(const std::string& title, int width, int height, bool visible, bool fullscreen, std::string& error) {
    // Without a display to talk to, SDL's drivers only probe and complain on stderr.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display (") + SDL_GetError() + ")";
        return false;
    }
    sdlVideo_ = true;
    // With no display SDL falls back to its off-screen driver; a window nobody sees is no
    // window, unless the user picked that driver on purpose.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (visible && (driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
        error = "no display (only the " + driver + " video driver)";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // No depth on the window: the 3D pass draws into a target with its own depth buffer, and
    // llvmpipe keeps its fast path only for framebuffers without one.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Full screen starts at the display's size: without a window manager to honour the request
    // the window would keep its own size while SDL reports the display's.
    if (SDL_Rect r; fullscreen && SDL_GetDisplayBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
        width = r.w;
        height = r.h;
    } else if (width <= 0 || height <= 0) {
        sizeFromDisplay(width, height);
    }
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return false;
    }
    // Below this the screen's smallest text is no longer readable.
    SDL_SetWindowMinimumSize(window_, kMinWidth, kMinHeight);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("no OpenGL 3.3 core context (") + SDL_GetError() + ")";
        return false;
    }
    std::string missing;
    if (!gl_.load(lookup, nullptr, false, missing)) {
        error = "OpenGL entry point " + missing + " is missing";
        return false;
    }
    // Frames are paced by the module's loop, never by the display's refresh.
    SDL_GL_SetSwapInterval(0);
    return true;
}

bool GlContext::setFullscreen(bool on, std::string& error) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) return true;
    error = SDL_GetError();
    return false;
}

bool GlContext::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void GlContext::swap() { SDL_GL_SwapWindow(window_); }
void GlContext::drawableSize(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }
void GlContext::windowSize(int& w, int& h) const { SDL_GetWindowSize(window_, &w, &h); }
std::uint32_t GlContext::windowId() const { return SDL_GetWindowID(window_); }

std::string GlContext::rendererName() const {
    auto* s = gl_.GetString(GL_RENDERER);
    return s ? reinterpret_cast<const char*>(s) : "unknown";
}

render::GlProc GlContext::lookup(void*, const char* name) {
    return reinterpret_cast<render::GlProc>(SDL_GL_GetProcAddress(name));
}

} // namespace app
