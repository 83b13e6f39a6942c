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
    explicit ScaledTarget(const Gl& gl) : gl_(gl) {}
    ~ScaledTarget();
    ScaledTarget(const ScaledTarget&) = delete;
    ScaledTarget& operator=(const ScaledTarget&) = delete;

    // Binds a target of w x h pixels (made or remade as needed) for drawing; false when the GL
    // refuses one, and the caller draws straight to the window instead.
    bool bind(int w, int h);
    // Binds the window again and stretches the target onto its area (x, y, w, h), with a
    // textured quad: software GL blits slower than it draws.
    void present(int x, int y, int w, int h);

private:
    void release();
    const Gl& gl_;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0, vao_ = 0;   // colour_: a texture
    Shader copy_;
    GLint uTex_ = -1;
    int w_ = 0, h_ = 0;
    bool broken_ = false;
};

// The scale the 3D pass draws at when none is asked for: half on software rasterisers, whole
// on real GPUs.
float defaultRenderScale(const std::string& rendererName);

} // namespace render
