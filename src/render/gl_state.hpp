#pragma once
// The host's GL state around a frame the renderer draws into the host's context: everything the
// renderer changes, or depends on, is read before the frame, set to what the renderer expects,
// and put back after it. The host's own drawing never sees the module's, and a host that left a
// pixel buffer, a sampler or a colour mask bound does not break the module's.
#include "render/gl_api.hpp"

#include <array>
#include <iterator>

namespace render {

// The switches (glEnable) a frame reads and puts back; sRGB writes exist on desktop GL only.
inline constexpr GLenum kSwitches[] = {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_STENCIL_TEST,
                                       GL_DITHER, GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE,
                                       GL_SAMPLE_COVERAGE, GL_RASTERIZER_DISCARD, GL_FRAMEBUFFER_SRGB};

struct GlState {
    GLint drawFramebuffer = 0, readFramebuffer = 0, renderbuffer = 0;
    std::array<GLint, 4> viewport{}, scissorBox{};
    std::array<GLboolean, std::size(kSwitches)> switches{};   // as kSwitches lists them
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0, blendEqRgb = 0, blendEqAlpha = 0;
    std::array<GLfloat, 4> blendColor{}, clearColor{};
    GLint depthFunc = 0, cullFaceMode = 0, frontFace = 0;
    GLboolean depthMask = 0;
    std::array<GLboolean, 4> colorMask{};
    GLfloat clearDepth = 1;
    std::array<GLfloat, 2> depthRange{};
    std::array<GLint, 2> polygonMode{};
    GLint program = 0, vertexArray = 0, arrayBuffer = 0, pixelPackBuffer = 0, pixelUnpackBuffer = 0;
    GLint activeTexture = 0, texture0 = 0, sampler0 = 0;
    GLint packAlignment = 0, unpackAlignment = 0, unpackRowLength = 0, unpackSkipRows = 0, unpackSkipPixels = 0,
          packRowLength = 0, packSkipRows = 0, packSkipPixels = 0;

    static GlState read(const Gl& gl);
    void restore(const Gl& gl) const;
};

// What the renderer's drawing starts from: no buffers, programs or samplers of the host's bound,
// every write and test as a fresh context has them.
void resetForDrawing(const Gl& gl);

} // namespace render
