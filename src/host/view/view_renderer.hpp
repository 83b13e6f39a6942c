#pragma once
// The module's renderer in a host's GL context: made with the host's lookup of GL functions,
// drawing a frame into the framebuffer the host names, leaving the host's GL state as it found it.
#include "render/gl_api.hpp"
#include "render/renderer.hpp"
#include "render/scaled_target.hpp"
#include "render/screen_mapping.hpp"

#include <memory>
#include <string>

struct ride_renderer_settings;

namespace engine { class World; }

namespace host {

class ViewRenderer {
public:
    // A ride_result, with why in `error` when it is not RIDE_OK.
    static int create(const ride_renderer_settings& s, float pixelDensity, std::unique_ptr<ViewRenderer>& out,
                      std::string& error);
    ~ViewRenderer();
    ViewRenderer(const ViewRenderer&) = delete;
    ViewRenderer& operator=(const ViewRenderer&) = delete;

    // `view`: the framebuffer's size in pixels and the view's safe-area insets.
    int draw(engine::World& w, unsigned framebuffer, const render::ScreenMapping& view, bool flipY, std::string& error);
    // RIDE_OK when the current context is one the renderer can draw in (its API, new enough), or,
    // without `needOne`, none is current (nothing then reaches a driver); RIDE_ERROR_NO_CONTEXT
    // otherwise: in a context of the other API its names are someone else's objects. The same
    // check as at creation; `what` names the call in `error`.
    int contextFits(const char* what, bool needOne, std::string& error) const;
    // The context is gone: the objects are let go without a call reaching the driver.
    void abandon() { gl_.forget(); }
    float renderScale() const { return renderer_ ? renderer_->renderScale() : 1; }
    // The view's pixel density: without a scale the host asked for, it picks the 3D pass's.
    void setDensity(float density);

private:
    ViewRenderer() = default;
    render::Gl gl_;
    std::unique_ptr<render::Renderer> renderer_;
    float askedScale_ = 0;    // the host's render_scale; 0: none
    float driverScale_ = 1;   // the driver's default (half on software rasterisers)
    std::unique_ptr<render::ScaledTarget> flipped_;   // the picture of a flipped frame, before its copy
    bool warnedNoTarget_ = false;
};

} // namespace host
