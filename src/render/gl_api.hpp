#pragma once
// The entry points the renderer uses, loaded once per context through the host's lookup: each
// is in both OpenGL 3.3 core and OpenGL ES 3.0, under the same name. Calls read
// `gl.DrawArrays(...)`: no process-wide function pointers.
#include <GL/glcorearb.h>

#include <string>

namespace render {

#define RIDE_GL_FUNCTIONS(X)                                                                          \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLSCISSORPROC, Scissor) X(PFNGLCLEARCOLORPROC, ClearColor)    \
    X(PFNGLCLEARPROC, Clear) X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable)                  \
    X(PFNGLBLENDFUNCPROC, BlendFunc) X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLDEPTHFUNCPROC, DepthFunc) X(PFNGLCULLFACEPROC, CullFace) X(PFNGLFRONTFACEPROC, FrontFace) \
    X(PFNGLGETERRORPROC, GetError) X(PFNGLGETSTRINGPROC, GetString) X(PFNGLPIXELSTOREIPROC, PixelStorei) \
    X(PFNGLREADPIXELSPROC, ReadPixels) X(PFNGLREADBUFFERPROC, ReadBuffer) X(PFNGLFINISHPROC, Finish)  \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures)                   \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                           \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri)                 \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                          \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                             \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                          \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)   \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                      \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                      \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLDRAWARRAYSPROC, DrawArrays)           \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                     \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)             \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                   \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)         \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)             \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                \
    X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f) \
    X(PFNGLUNIFORM3FPROC, Uniform3f) X(PFNGLUNIFORM4FPROC, Uniform4f)                                 \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                    \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)   \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)         \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                        \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                      \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                            \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                      \
    X(PFNGLGETINTEGERVPROC, GetIntegerv) X(PFNGLGETFLOATVPROC, GetFloatv)                             \
    X(PFNGLGETBOOLEANVPROC, GetBooleanv) X(PFNGLISENABLEDPROC, IsEnabled)                             \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate) X(PFNGLBLENDCOLORPROC, BlendColor)       \
    X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLBINDSAMPLERPROC, BindSampler)

// A host's lookup of a GL function by name.
using GlProc = void (*)();
using GlLookup = GlProc (*)(void* user, const char* name);

struct Gl {
#define RIDE_GL_MEMBER(type, name) type name = nullptr;
    RIDE_GL_FUNCTIONS(RIDE_GL_MEMBER)
#undef RIDE_GL_MEMBER
    // The ones whose names differ: desktop GL clears and ranges depth in doubles, ES in floats.
    PFNGLCLEARDEPTHPROC ClearDepthd = nullptr;
    PFNGLDEPTHRANGEPROC DepthRanged = nullptr;
    PFNGLCLEARDEPTHFPROC ClearDepthf = nullptr;
    PFNGLDEPTHRANGEFPROC DepthRangef = nullptr;
    PFNGLPOLYGONMODEPROC PolygonMode = nullptr;   // desktop only

    bool es = false;   // OpenGL ES 3.0: its shading language and formats

    // Looks every entry point up; false with the first missing name in `missing`.
    bool load(GlLookup lookup, void* user, bool es, std::string& missing);
    // Every entry point becomes one that does nothing: for a context that is already gone, so
    // that the objects of a renderer can be let go without a call reaching the driver.
    void forget();

    void clearDepth(float d) const { es ? ClearDepthf(d) : ClearDepthd(double(d)); }
    void depthRange(float n, float f) const { es ? DepthRangef(n, f) : DepthRanged(double(n), double(f)); }
    // The first line of every shader: the shading language of this context.
    const char* glslVersion() const;
};

} // namespace render
