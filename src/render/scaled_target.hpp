#pragma once
// The offscreen colour and depth target the 3D pass draws into, at a fraction of the window's
// resolution (or all of it), then stretched onto the window. Software GL pays per pixel: half
// the width and height is a quarter of the work, and the screen pass still draws text at full
// resolution. The window itself has no depth buffer, which lets llvmpipe draw the copy and the
// screen pass on its fast path.
#include "render/gl_api.hpp"
#include "render/shader.hpp"

#include <string>

namespace render {

class ScaledTarget {
public:
    // depth: the target has a depth buffer; nearest: it is shown texel for pixel (a picture at
    // the window's own size), not stretched.
    explicit ScaledTarget(const Gl& gl, bool depth = true, bool nearest = false) : gl_(gl), withDepth_(depth), nearest_(nearest) {}
    ~ScaledTarget();
    ScaledTarget(const ScaledTarget&) = delete;
    ScaledTarget& operator=(const ScaledTarget&) = delete;

    // Binds a target of w x h pixels (made or remade as needed) for drawing; false when the GL
    // refuses one, and the caller draws straight to the window instead.
    bool bind(int w, int h);
    // The framebuffer the picture goes to (the host's; 0 is the default one).
    void setOutput(GLuint framebuffer) { output_ = framebuffer; }
    // Binds the output again and stretches the target onto its area (x, y, w, h), with a
    // textured quad: software GL blits slower than it draws.
    void present(int x, int y, int w, int h);
    // Lays the part (x, y, w, h) of a target of premultiplied colour over the same part of the
    // window (the target is the window's size).
    void blendOver(int x, int y, int w, int h);
    GLuint framebuffer() const { return fbo_; }
    int width() const { return w_; }
    int height() const { return h_; }

private:
    void release();
    void draw(float u0, float v0, float u1, float v1);
    const Gl& gl_;
    bool withDepth_, nearest_;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0, vao_ = 0;   // colour_: a texture
    GLuint output_ = 0;
    Shader copy_;
    GLint uTex_ = -1, uUv_ = -1;
    int w_ = 0, h_ = 0;
    bool broken_ = false;
};

// The scale the 3D pass draws at when none is asked for: half on software rasterisers, whole
// on real GPUs.
float defaultRenderScale(const std::string& rendererName);

} // namespace render
