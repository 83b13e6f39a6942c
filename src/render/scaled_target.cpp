#include "render/scaled_target.hpp"

#include <string>

namespace render {

namespace {
// Two triangles that make the whole viewport: llvmpipe recognises the pair as a rectangle and,
// with a plain texture read into a window without depth, copies it on its 8-bit fast path.
const char* kCopyVertex = R"(#version 330 core
uniform vec4 uUv;   // the part of the texture shown: u0, v0, u1, v1
out vec2 vUv;
const vec2 kCorner[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
void main() {
    vec2 p = kCorner[gl_VertexID];
    vUv = mix(uUv.xy, uUv.zw, p * 0.5 + 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
const char* kCopyFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv); }
)";
} // namespace

ScaledTarget::~ScaledTarget() {
    release();
    if (vao_) gl_.DeleteVertexArrays(1, &vao_);
}

void ScaledTarget::release() {
    if (fbo_) gl_.DeleteFramebuffers(1, &fbo_);
    if (colour_) gl_.DeleteTextures(1, &colour_);
    if (depth_) gl_.DeleteRenderbuffers(1, &depth_);
    fbo_ = colour_ = depth_ = 0;
    w_ = h_ = 0;
}

bool ScaledTarget::bind(int w, int h) {
    if (broken_ || w <= 0 || h <= 0) return false;
    if (!vao_) {
        std::string error;
        if (!copy_.build(gl_, kCopyVertex, kCopyFragment, {}, error)) {
            broken_ = true;
            return false;
        }
        uTex_ = copy_.uniform("uTex");
        uUv_ = copy_.uniform("uUv");
        gl_.GenVertexArrays(1, &vao_);
    }
    if (!fbo_ || w != w_ || h != h_) {
        release();
        gl_.GenFramebuffers(1, &fbo_);
        gl_.GenTextures(1, &colour_);
        if (withDepth_) gl_.GenRenderbuffers(1, &depth_);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl_.BindTexture(GL_TEXTURE_2D, colour_);
        // Unsized with BGRA data: Mesa then stores it as BGRA, the order its fast copy reads.
        // ES has no BGRA without an extension: a sized RGBA there.
        if (gl_.es) gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        else gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        const GLint filter = nearest_ ? GL_NEAREST : GL_LINEAR;
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        if (withDepth_) {
            gl_.BindRenderbuffer(GL_RENDERBUFFER, depth_);
            gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        }
        if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            gl_.BindFramebuffer(GL_FRAMEBUFFER, output_);
            release();
            broken_ = true;   // asked once; full resolution from here on
            return false;
        }
        w_ = w;
        h_ = h;
    }
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
}

void ScaledTarget::draw(float u0, float v0, float u1, float v1) {
    copy_.use();
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, colour_);
    gl_.Uniform1i(uTex_, 0);
    gl_.Uniform4f(uUv_, u0, v0, u1, v1);
    gl_.BindVertexArray(vao_);
    gl_.DrawArrays(GL_TRIANGLES, 0, 6);
}

// How far in from the target's edges a stretched copy starts and ends, in texels. llvmpipe
// copies a stretched rectangle tile by tile, and a tile whose filter would reach past the
// texture's edge (every tile on the window's rim, when the copy starts at the edge texel's
// outer side) takes a clamping path that costs several times as much. A third of a texel keeps
// every tile inside; the picture moves by at most a third of a window pixel, at the rim.
constexpr float kStretchInset = 0.3f;

void ScaledTarget::present(int x, int y, int w, int h) {
    gl_.BindFramebuffer(GL_FRAMEBUFFER, output_);
    gl_.Viewport(x, y, w, h);
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Disable(GL_BLEND);
    // Not when shown texel for pixel (or shrunk): a 1:1 copy must stay a plain copy.
    const float du = w > w_ ? kStretchInset / float(w_) : 0, dv = h > h_ ? kStretchInset / float(h_) : 0;
    draw(du, dv, 1 - du, 1 - dv);
}

void ScaledTarget::blendOver(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || w_ <= 0 || h_ <= 0) return;
    gl_.Viewport(x, y, w, h);
    gl_.Enable(GL_BLEND);
    gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const float fw = float(w_), fh = float(h_);
    draw(float(x) / fw, float(y) / fh, float(x + w) / fw, float(y + h) / fh);
}

float defaultRenderScale(const std::string& name) {
    for (const char* soft : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"})
        if (name.find(soft) != std::string::npos) return 0.5f;
    return 1.0f;
}

} // namespace render
