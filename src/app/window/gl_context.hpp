#pragma once
// The SDL window with its OpenGL 3.3 core context, which the window hands to the module's
// renderer as any host would. Creation fails softly: open() returns false with the reason, so
// the run can go on headless.
#include "render/gl_api.hpp"

#include <string>

struct SDL_Window;

namespace app {

class GlContext {
public:
    GlContext() = default;
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // visible=false makes a hidden window (benchmarks, tests that only need a context).
    // width or height 0: two thirds of the display's usable area, in the display's shape.
    bool open(const std::string& title, int width, int height, bool visible, bool fullscreen, std::string& error);
    // Full screen on the window's display at the desktop's resolution, or back to the window.
    bool setFullscreen(bool on, std::string& error);
    bool fullscreen() const;
    void swap();
    // Size of the drawable in pixels, and of the window in the units mouse events use.
    void drawableSize(int& w, int& h) const;
    void windowSize(int& w, int& h) const;
    std::uint32_t windowId() const;
    // The window's own GL calls (reading its pixels back for a screenshot).
    const render::Gl& gl() const { return gl_; }
    // SDL_GL_GetProcAddress in the shape the module's renderer takes.
    static render::GlProc lookup(void* user, const char* name);
    std::string rendererName() const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool sdlVideo_ = false;
    render::Gl gl_;
};

} // namespace app
