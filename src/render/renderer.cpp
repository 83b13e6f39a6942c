#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>

namespace render {

Renderer::Renderer(const Gl& gl) : gl_(gl), painter_(gl, atlas_), world_(gl), screen_(painter_), target_(gl), widgets_(gl, false, true) {}

void Renderer::setRenderScale(float scale) {
    renderScale_ = std::isfinite(scale) ? std::clamp(scale, 0.25f, 1.0f) : 1.0f;
}

Renderer::InitFailure Renderer::init(const std::string& fontFile, std::string& error) {
    if (!atlas_.open(fontFile, error)) return InitFailure::Font;
    if (!painter_.init(error) || !world_.init(error)) return InitFailure::Shader;
    return InitFailure::None;
}

void Renderer::draw(const engine::World& w, GLuint output, const ScreenMapping& m, const engine::Widget* pressed,
                    const std::deque<std::string>& logLines) {
    items_.collect(w);
    output_ = output;
    target_.setOutput(output);
    widgets_.setOutput(output);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, output);
    atlas_.beginFrame();

    // The picture fills the output: the 3D view takes its aspect, the screen its reference size
    // (laid out inside the view's safe area).
    const int dw = m.windowW, dh = m.windowH;
    const CameraView cam = world_.camera(items_, float(dw) / float(std::max(1, dh)));

    // The screen is laid out before anything is drawn: the widgets recorded (what they cover
    // hides the name tags under them), the name tags and the chat lines' bands laid out without
    // drawing. So the frame's new glyphs reach the atlas while no draw is pending: an upload
    // into a texture that pending draws sample makes a software renderer finish them first,
    // splitting its frame (about 2 ms an upload on llvmpipe).
    painter_.beginRecording(m.scale(), m.screen());
    screen_.paintScreen(items_, pressed, logLines, float(w.time()));
    const bool changed = painter_.endRecording();
    painter_.beginDry(m.scale(), m.screen());
    screen_.paintInWorld(items_, cam);
    screen_.paintBands(items_, pressed);
    painter_.end();

    gl_.Disable(GL_SCISSOR_TEST);
    gl_.DepthMask(GL_TRUE);
    gl_.ClearColor(0, 0, 0, 1);
    // The 3D pass, into the offscreen target (the window has no depth buffer) at the render scale.
    const int sw = std::max(1, int(std::lround(float(dw) * renderScale_)));
    const int sh = std::max(1, int(std::lround(float(dh) * renderScale_)));
    const bool offscreen = target_.bind(sw, sh);
    noTarget_ = !offscreen;
    // The copy of the target covers the whole window, so only drawing straight to the window
    // clears it: software GL pays for a clear by the pixel.
    gl_.Viewport(0, 0, offscreen ? sw : dw, offscreen ? sh : dh);
    gl_.Clear(offscreen ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);

    gl_.Disable(GL_CULL_FACE);
    gl_.Disable(GL_BLEND);
    world_.draw(items_, cam, float(w.time()));
    if (offscreen) target_.present(0, 0, dw, dh);
    gl_.Viewport(0, 0, dw, dh);

    gl_.Disable(GL_DEPTH_TEST);
    gl_.Enable(GL_BLEND);
    gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    painter_.begin(m.scale(), m.screen());
    screen_.paintInWorld(items_, cam);
    screen_.paintBands(items_, pressed);
    painter_.end();
    layWidgets(changed, dw, dh);
    painter_.begin(m.scale(), m.screen());
    screen_.paintLive(items_);
    painter_.end();
}

// The widgets change far less often than frames are drawn, and software GL pays for every
// pixel of them: while they stay as they were, a picture of them is laid over the window
// instead, tile by tile where they are. A frame that changes them draws them directly; the
// picture is made on the next frame that finds them unchanged.
void Renderer::layWidgets(bool changed, int dw, int dh) {
    if (changed || dw != widgetsW_ || dh != widgetsH_) {
        widgetsShot_ = false;
        widgetsW_ = dw;
        widgetsH_ = dh;
        painter_.replay();
        return;
    }
    if (!widgetsShot_) {
        if (!widgets_.bind(dw, dh)) {
            painter_.replay();
            return;
        }
        gl_.Viewport(0, 0, dw, dh);
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.ClearColor(0, 0, 0, 0);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
        // Premultiplied, so that laying the picture over the world gives what drawing did.
        gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        painter_.replay();
        gl_.BindFramebuffer(GL_FRAMEBUFFER, output_);
        widgetsShot_ = true;
    }
    gl_.Disable(GL_SCISSOR_TEST);
    for (const auto& r : painter_.recordArea(dw, dh)) widgets_.blendOver(r[0], r[1], r[2], r[3]);
    gl_.Viewport(0, 0, dw, dh);
    gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace render
