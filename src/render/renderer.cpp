#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>

namespace render {

Renderer::Renderer(const Gl& gl) : gl_(gl), painter_(gl, atlas_), world_(gl), screen_(painter_), target_(gl) {}

void Renderer::setRenderScale(float scale) {
    renderScale_ = std::isfinite(scale) ? std::clamp(scale, 0.25f, 1.0f) : 1.0f;
}

bool Renderer::init(const std::string& fontFile, std::string& error) {
    if (!atlas_.open(fontFile, error)) return false;
    if (!painter_.init(error)) return false;
    return world_.init(error);
}

void Renderer::draw(engine::World& w, int dw, int dh, float dt, const engine::Widget* pressed,
                    const std::deque<std::string>& logLines) {
    items_.collect(w);
    atlas_.beginFrame();

    // The picture fills the window: the 3D view takes its aspect, the screen its reference size.
    const ScreenMapping m{dw, dh};
    const int vx = 0, vy = 0, vw = dw, vh = dh;
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Viewport(0, 0, dw, dh);
    gl_.DepthMask(GL_TRUE);
    gl_.ClearColor(0, 0, 0, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    // The 3D pass, into the offscreen target (the window has no depth buffer) at the render scale.
    const int sw = std::max(1, int(std::lround(float(vw) * renderScale_)));
    const int sh = std::max(1, int(std::lround(float(vh) * renderScale_)));
    const bool offscreen = target_.bind(sw, sh);
    if (!offscreen && !warnedNoTarget_) {
        w.log().error("renderer: the GL gives no offscreen target; the 3D pass draws without depth");
        warnedNoTarget_ = true;
    }
    if (offscreen) {
        gl_.Viewport(0, 0, sw, sh);
        gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        gl_.Viewport(vx, vy, vw, vh);
        gl_.Enable(GL_SCISSOR_TEST);
        gl_.Scissor(vx, vy, vw, vh);
    }

    gl_.Disable(GL_CULL_FACE);
    gl_.Disable(GL_BLEND);
    CameraView cam = world_.camera(items_, float(vw) / float(std::max(1, vh)));
    world_.draw(items_, cam, float(w.time()), dt);
    if (offscreen) {
        target_.present(vx, vy, vw, vh);
        gl_.Viewport(vx, vy, vw, vh);
        gl_.Enable(GL_SCISSOR_TEST);
        gl_.Scissor(vx, vy, vw, vh);
    }

    gl_.Disable(GL_DEPTH_TEST);
    gl_.Enable(GL_BLEND);
    gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    painter_.begin(m.scale(), m.screen());
    screen_.paint(items_, cam, pressed, logLines);
    painter_.end();
    gl_.Disable(GL_SCISSOR_TEST);
}

} // namespace render
