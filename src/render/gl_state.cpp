/*
 * Copies the OpenGL state of a context into a plain struct, puts the context into a known state
 * for drawing, and later writes the copy back. The calls belong in that order around a frame:
 * read, reset, draw, restore. Nothing is kept between them except the returned struct, so it must
 * live until the frame is done. Queries and calls that OpenGL ES lacks are left out by the es flag
 * of the function table, the same way in all three steps.
 */
#include "render/gl_state.hpp"

namespace render {

namespace {

// For queries with a single value only: GetIntegerv writes as many numbers as the state has, so a
// viewport read through here would overrun v. A query that the driver rejects leaves the 0.
GLint integer(const Gl& gl, GLenum what) {
    GLint v = 0;
    gl.GetIntegerv(what, &v);
    return v;
}

// ES does not know this enum and would raise GL_INVALID_ENUM, which a later error check would then
// find.
bool desktopOnly(GLenum cap) { return cap == GL_FRAMEBUFFER_SRGB; }

} // namespace

GlState GlState::read(const Gl& gl) {
    GlState s;
    // Draw and read framebuffers are separate bindings, and a host may have a different one on
    // each.
    s.drawFramebuffer = integer(gl, GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = integer(gl, GL_READ_FRAMEBUFFER_BINDING);
    s.renderbuffer = integer(gl, GL_RENDERBUFFER_BINDING);
    gl.GetIntegerv(GL_VIEWPORT, s.viewport.data());
    gl.GetIntegerv(GL_SCISSOR_BOX, s.scissorBox.data());
    for (std::size_t i = 0; i < std::size(kSwitches); ++i)
        if (!(gl.es && desktopOnly(kSwitches[i]))) s.switches[i] = gl.IsEnabled(kSwitches[i]);
    s.blendSrcRgb = integer(gl, GL_BLEND_SRC_RGB);
    s.blendDstRgb = integer(gl, GL_BLEND_DST_RGB);
    s.blendSrcAlpha = integer(gl, GL_BLEND_SRC_ALPHA);
    s.blendDstAlpha = integer(gl, GL_BLEND_DST_ALPHA);
    s.blendEqRgb = integer(gl, GL_BLEND_EQUATION_RGB);
    s.blendEqAlpha = integer(gl, GL_BLEND_EQUATION_ALPHA);
    gl.GetFloatv(GL_BLEND_COLOR, s.blendColor.data());
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor.data());
    s.depthFunc = integer(gl, GL_DEPTH_FUNC);
    s.cullFaceMode = integer(gl, GL_CULL_FACE_MODE);
    s.frontFace = integer(gl, GL_FRONT_FACE);
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    gl.GetBooleanv(GL_COLOR_WRITEMASK, s.colorMask.data());
    gl.GetFloatv(GL_DEPTH_CLEAR_VALUE, &s.clearDepth);
    gl.GetFloatv(GL_DEPTH_RANGE, s.depthRange.data());
    // Room for two values, because a compatibility context reports front and back faces
    // separately.
    if (!gl.es) gl.GetIntegerv(GL_POLYGON_MODE, s.polygonMode.data());
    s.program = integer(gl, GL_CURRENT_PROGRAM);
    s.vertexArray = integer(gl, GL_VERTEX_ARRAY_BINDING);
    s.arrayBuffer = integer(gl, GL_ARRAY_BUFFER_BINDING);
    s.pixelPackBuffer = integer(gl, GL_PIXEL_PACK_BUFFER_BINDING);
    s.pixelUnpackBuffer = integer(gl, GL_PIXEL_UNPACK_BUFFER_BINDING);
    // Has to be read before unit 0 is selected below, or the host's own active unit would be lost.
    s.activeTexture = integer(gl, GL_ACTIVE_TEXTURE);
    // The renderer draws with unit 0 only.
    gl.ActiveTexture(GL_TEXTURE0);
    // Texture and sampler binding queries answer for the active unit, hence the switch to unit 0
    // first.
    s.texture0 = integer(gl, GL_TEXTURE_BINDING_2D);
    s.sampler0 = integer(gl, GL_SAMPLER_BINDING);
    s.packAlignment = integer(gl, GL_PACK_ALIGNMENT);
    s.unpackAlignment = integer(gl, GL_UNPACK_ALIGNMENT);
    s.unpackRowLength = integer(gl, GL_UNPACK_ROW_LENGTH);
    s.unpackSkipRows = integer(gl, GL_UNPACK_SKIP_ROWS);
    s.unpackSkipPixels = integer(gl, GL_UNPACK_SKIP_PIXELS);
    s.packRowLength = integer(gl, GL_PACK_ROW_LENGTH);
    s.packSkipRows = integer(gl, GL_PACK_SKIP_ROWS);
    s.packSkipPixels = integer(gl, GL_PACK_SKIP_PIXELS);
    return s;
}

// Overwrites host state without saving it, so GlState::read() comes first. Blending, the depth
// test, face culling, the depth mask and the viewport are not set here.
void resetForDrawing(const Gl& gl) {
    // While a pixel buffer is bound, GL takes the pointer given to ReadPixels or TexImage2D as an
    // offset into that buffer instead of an address in memory.
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    // A bound sampler object overrides the filter and wrap settings stored in the texture itself.
    gl.BindSampler(0, 0);
    // Leftover row lengths or skips would make uploads and readbacks step through memory by the
    // host's layout instead of tightly packed rows.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
    gl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // GLenum, not the int the braces would deduce from the header's macros.
    constexpr GLenum kOff[] = {GL_STENCIL_TEST, GL_DITHER, GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE,
                               GL_SAMPLE_COVERAGE, GL_RASTERIZER_DISCARD, GL_SCISSOR_TEST};
    // Each of these can alter or drop pixels; rasterizer discard alone would make every draw call
    // produce nothing.
    for (GLenum cap : kOff) gl.Disable(cap);
    if (!gl.es) {
        gl.Disable(GL_FRAMEBUFFER_SRGB);
        gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // The colour mask applies to glClear as well as to drawing.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Clearing to 1, the far end of the range, lets GL_LESS accept whatever is drawn first in
    // front of it.
    gl.clearDepth(1);
    gl.depthRange(0, 1);
    gl.DepthFunc(GL_LESS);
    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CCW);
}

void GlState::restore(const Gl& gl) const {
    // Bound one by one, since GL_FRAMEBUFFER would set both targets to the same object.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl.Scissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        if (gl.es && desktopOnly(kSwitches[i])) continue;
        // Index i means the same switch here as in read(), because both walk kSwitches.
        switches[i] ? gl.Enable(kSwitches[i]) : gl.Disable(kSwitches[i]);
    }
    if (!gl.es) {
        // Core profiles keep one mode for both faces.
        gl.PolygonMode(GL_FRONT_AND_BACK, GLenum(polygonMode[0]));
    }
    gl.BlendFuncSeparate(GLenum(blendSrcRgb), GLenum(blendDstRgb), GLenum(blendSrcAlpha), GLenum(blendDstAlpha));
    gl.BlendEquationSeparate(GLenum(blendEqRgb), GLenum(blendEqAlpha));
    gl.BlendColor(blendColor[0], blendColor[1], blendColor[2], blendColor[3]);
    gl.ClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    gl.DepthFunc(GLenum(depthFunc));
    gl.CullFace(GLenum(cullFaceMode));
    gl.FrontFace(GLenum(frontFace));
    gl.DepthMask(depthMask);
    gl.ColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    gl.clearDepth(clearDepth);
    gl.depthRange(depthRange[0], depthRange[1]);
    gl.UseProgram(GLuint(program));
    // The array buffer binding is not part of the vertex array, so it is put back separately; the
    // element buffer comes back with the vertex array.
    gl.BindVertexArray(GLuint(vertexArray));
    gl.BindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pixelPackBuffer));
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(pixelUnpackBuffer));
    // Unit 0 gets its texture and sampler back before the host's unit is selected. With unit 3
    // active in the host, the other order would bind unit 0's texture to unit 3.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, GLuint(texture0));
    gl.BindSampler(0, GLuint(sampler0));
    gl.ActiveTexture(GLenum(activeTexture));
    gl.PixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
    gl.PixelStorei(GL_UNPACK_SKIP_ROWS, unpackSkipRows);
    gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, unpackSkipPixels);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
    gl.PixelStorei(GL_PACK_SKIP_ROWS, packSkipRows);
    gl.PixelStorei(GL_PACK_SKIP_PIXELS, packSkipPixels);
}

} // namespace render
