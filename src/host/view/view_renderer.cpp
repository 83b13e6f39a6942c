/*
 * Sets up a renderer in an OpenGL context that the host owns and draws the world into a
 * framebuffer the host names. `create` vets the settings, context, entry points and font before it
 * builds anything, and hands out an object only when all of it worked. `draw` checks the context
 * again for each frame. Both read the host's GL state before they touch it and restore it on the
 * way out, also when they fail after that point. Failures come back as a RIDE_ERROR code with the
 * reason in `error`.
 */
#include "host/view/view_renderer.hpp"

#include "diag/logout.hpp"
#include "engine/ui/pointer_input.hpp"
#include "engine/world/world.hpp"
#include "render/gl_state.hpp"
#include "ride/ride_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace host {

namespace {

constexpr const char* kDefaultFont = RIDE_FONT_FILE;

// A null from the driver becomes an empty string, which `checkContext` and `contextFits` read as
// no current context.
std::string glString(const render::Gl& gl, GLenum what) {
    const GLubyte* s = gl.GetString(what);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// "4.5 (Core Profile) Mesa 22.3.6" or "OpenGL ES 3.2 Mesa 22.3.6": major and minor.
bool versionOf(const std::string& v, bool& es, int& major, int& minor) {
    constexpr std::string_view kEs = "OpenGL ES ";
    es = v.starts_with(kEs);
    // The number is parsed after the prefix: "OpenGL ES 3.2 Mesa" is read from "3.2" and gives 3
    // and 2. A string that starts with other words fails the scan, and the context is refused as
    // unreadable.
    const char* p = v.c_str() + (es ? kEs.size() : 0);
    return std::sscanf(p, "%d.%d", &major, &minor) == 2;
}

// The driver's pending errors; drawing starts with none, so what it finds after is its own.
GLenum drainErrors(const render::Gl& gl) {
    GLenum first = GL_NO_ERROR;
    // Bounded, since a broken or lost context may report errors without end. The first error is
    // kept, being the nearest to the cause; the later ones are only cleared.
    for (int i = 0; i < 16; ++i) {
        const GLenum e = gl.GetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

std::string errorName(GLenum e) {
    switch (e) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "GL error " + std::to_string(e);
    }
}

// Checks the context the host made current: there is one, of the API asked for, new enough.
int checkContext(const render::Gl& gl, bool wantEs, std::string& error) {
    const std::string version = glString(gl, GL_VERSION);
    if (version.empty()) {
        error = "no GL context is current on this thread";
        return RIDE_ERROR_NO_CONTEXT;
    }
    bool es = false;
    int major = 0, minor = 0;
    if (!versionOf(version, es, major, minor)) {
        error = "the GL context's version \"" + version + "\" cannot be read";
        return RIDE_ERROR_NO_CONTEXT;
    }
    if (es != wantEs) {
        error = std::string("the current context is ") + (es ? "OpenGL ES" : "desktop OpenGL") + " (\"" + version +
                "\"), not the " + (wantEs ? "OpenGL ES 3.0" : "desktop OpenGL 3.3 core") + " asked for";
        return RIDE_ERROR_NO_CONTEXT;
    }
    // Major and minor are compared as one number: desktop 4.5 gives 45 and passes 33, desktop 3.2
    // gives 32 and is refused, while ES 3.2 gives 32 and passes 30.
    const int need = wantEs ? 30 : 33;
    if (major * 10 + minor < need) {
        error = "the current context is version \"" + version + "\"; the renderer needs " +
                (wantEs ? "OpenGL ES 3.0" : "OpenGL 3.3 core");
        return RIDE_ERROR_NO_CONTEXT;
    }
    return RIDE_OK;
}

} // namespace

// `out` is assigned only at the very end, so a failed call leaves the caller's pointer as it was.
int ViewRenderer::create(const ride_renderer_settings& s, float density, std::unique_ptr<ViewRenderer>& out,
                         std::string& error) {
    if (s.api != RIDE_GL_CORE_3_3 && s.api != RIDE_GL_ES_3_0) {
        error = "ride_renderer_create: api " + std::to_string(s.api) + " is neither RIDE_GL_CORE_3_3 nor RIDE_GL_ES_3_0";
        return RIDE_ERROR_ARGUMENT;
    }
    if (!s.get_proc_address) {
        error = "ride_renderer_create: no get_proc_address";
        return RIDE_ERROR_ARGUMENT;
    }
    const bool es = s.api == RIDE_GL_ES_3_0;
    std::unique_ptr<ViewRenderer> r(new ViewRenderer);
    // glGetString first: with no context current, nothing else may be called.
    r->gl_.GetString = reinterpret_cast<PFNGLGETSTRINGPROC>(s.get_proc_address(s.get_proc_address_user, "glGetString"));
    if (!r->gl_.GetString) {
        error = "GL entry point glGetString is missing";
        return RIDE_ERROR_GL_FUNCTION;
    }
    if (int rc = checkContext(r->gl_, es, error); rc != RIDE_OK) return rc;
    std::string missing;
    if (!r->gl_.load(s.get_proc_address, s.get_proc_address_user, es, missing)) {
        error = "GL entry point " + missing + " is missing";
        return RIDE_ERROR_GL_FUNCTION;
    }
    const std::string font = s.font_file ? s.font_file : kDefaultFont;
    // Opened only to see that it can be read, so a wrong path is reported by name before any GL
    // state changes.
    if (!std::ifstream(font, std::ios::binary)) {
        error = "cannot read the font " + font;
        return RIDE_ERROR_RESOURCE;
    }
    // The snapshot comes before the reset, and the restore before the result is looked at, so the
    // host gets its state back whether `init` worked or not.
    const render::GlState host = render::GlState::read(r->gl_);
    drainErrors(r->gl_);
    render::resetForDrawing(r->gl_);
    r->renderer_ = std::make_unique<render::Renderer>(r->gl_);
    const render::Renderer::InitFailure failed = r->renderer_->init(font, error);
    host.restore(r->gl_);
    if (failed != render::Renderer::InitFailure::None) {
        const int rc = failed == render::Renderer::InitFailure::Font ? RIDE_ERROR_RESOURCE : RIDE_ERROR_SHADER;
        r->renderer_.reset();   // its objects go while the context is still current
        return rc;
    }
    // Zero stands for no scale asked for; negative values and NaN end up there too, and
    // `setDensity` then chooses.
    r->askedScale_ = s.render_scale > 0 ? s.render_scale : 0;
    r->driverScale_ = render::defaultRenderScale(glString(r->gl_, GL_RENDERER));
    r->setDensity(density);
    out = std::move(r);
    return RIDE_OK;
}

// A scale the host asked for wins over density. Otherwise the driver's default is capped at 2 /
// density: at density 3 a default of 1 becomes about 0.67, while 0.5 stays 0.5. It starts from the
// stored values each time, so a later, lower density lifts the cap again.
void ViewRenderer::setDensity(float density) {
    float scale = askedScale_;
    if (!(scale > 0)) {
        scale = driverScale_;
        // A dense view's 3D pass needs no more than two pixels per density-independent one.
        if (density > 2) scale = std::min(scale, 2 / density);
    }
    if (renderer_) renderer_->setRenderScale(scale);
}

ViewRenderer::~ViewRenderer() {
    if (!renderer_) return;
    // Deleting names binds nothing, but the host's bindings of deleted names would fall back to
    // 0: the renderer's objects are its own, so the host's stay as they were.
    flipped_.reset();
    renderer_.reset();
}

int ViewRenderer::contextFits(const char* what, bool needOne, std::string& error) const {
    // With `needOne` false, having no context at all is acceptable, but a current one must still
    // match the API the entry points were loaded for.
    if (!needOne && glString(gl_, GL_VERSION).empty()) return RIDE_OK;
    const int rc = checkContext(gl_, gl_.es, error);
    if (rc != RIDE_OK) error = std::string(what) + ": " + error;
    return rc;
}

int ViewRenderer::draw(engine::World& w, unsigned framebuffer, const render::ScreenMapping& view, bool flipY,
                       std::string& error) {
    const int width = view.windowW, height = view.windowH;
    // Before any other call: in a context of the other API every name of the renderer's is wrong.
    if (int rc = contextFits("ride_renderer_draw", true, error); rc != RIDE_OK) return rc;
    const render::GlState host = render::GlState::read(gl_);
    // Clears errors the host left behind, so that one found after the bind is blamed on this
    // framebuffer and not on earlier calls.
    drainErrors(gl_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (GLenum e = drainErrors(gl_); e != GL_NO_ERROR) {
        host.restore(gl_);
        error = "ride_renderer_draw: framebuffer " + std::to_string(framebuffer) + " cannot be bound (" + errorName(e) + ")";
        return RIDE_ERROR_ARGUMENT;
    }
    if (GLenum status = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER); status != GL_FRAMEBUFFER_COMPLETE) {
        host.restore(gl_);
        error = "ride_renderer_draw: framebuffer " + std::to_string(framebuffer) + " is not complete (status " +
                std::to_string(status) + ")";
        return RIDE_ERROR_GL;
    }
    render::resetForDrawing(gl_);
    GLuint target = framebuffer;
    if (flipY) {
        // Drawn upright into a picture of its own, then copied upside down.
        if (!flipped_) flipped_ = std::make_unique<render::ScaledTarget>(gl_, false, true);
        // The offscreen target is kept between frames, but the host may name another framebuffer
        // each time, so the output is set anew.
        flipped_->setOutput(framebuffer);
        if (!flipped_->bind(width, height)) {
            host.restore(gl_);
            error = "ride_renderer_draw: no offscreen target to flip the picture in";
            return RIDE_ERROR_RESOURCE;
        }
        target = flipped_->framebuffer();
    }
    renderer_->draw(w, target, view, w.service<engine::PointerInput>().pressed(), diag::Logout::mLines);
    // Logged once per renderer, not on every frame.
    if (renderer_->drewWithoutDepth() && !warnedNoTarget_) {
        w.log().error("renderer: the GL gives no offscreen target; the 3D pass draws without depth");
        warnedNoTarget_ = true;
    }
    if (flipY) {
        gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, target);
        gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        // A blit obeys the scissor test, so a rectangle left on by the drawing would cut the copy.
        gl_.Disable(GL_SCISSOR_TEST);
        // The destination's y runs from `height` down to 0, which turns the picture over: at
        // height 600, source row 0 lands in row 599. Both sizes are equal, so GL_NEAREST copies
        // pixel for pixel.
        gl_.BlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Collected before the restore, so only errors up to the end of drawing count, and the host
    // doesn't find them in its own next check.
    const GLenum e = drainErrors(gl_);
    host.restore(gl_);
    if (e != GL_NO_ERROR) {
        error = "ride_renderer_draw: the driver reported " + errorName(e) + " while drawing";
        return RIDE_ERROR_GL;
    }
    return RIDE_OK;
}

} // namespace host
