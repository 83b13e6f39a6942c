/*
 * Declares a table of OpenGL function pointers from a single macro list. The list is expanded once
 * to declare the members and once more in load to look each of them up, so the two cannot drift
 * apart. A table must be loaded successfully before anything is called through it, and whoever
 * draws needs access to that table.
 */
#pragma once
// The OpenGL 3.3 core entry points the renderer uses, loaded once per context through the
// window system's lookup. Calls read `gl.DrawArrays(...)`: no process-wide function pointers.
#include <GL/glcorearb.h>

#include <string>

namespace render {

// Each entry pairs a pointer type from glcorearb.h with the function's name without its "gl"
// prefix, which load puts back when it builds the lookup string. To use another GL function, add
// one entry here; the member and its lookup follow. Every entry is mandatory, since load fails on
// the first one not found, so an optional extension does not belong in this list. Each line but
// the last must end in a backslash with nothing after it, or the macro is cut short.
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
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)

// Holds plain pointers and owns no GL resource, so destroying it releases nothing in the context.
// After a failed load the entries before the missing one are set and the rest keep their earlier
// value, null in a fresh table, so the table must not be used then.
struct Gl {
#define RIDE_GL_MEMBER(type, name) type name = nullptr;
    // The entry X(PFNGLCLEARPROC, Clear) becomes `PFNGLCLEARPROC Clear = nullptr;`, which is why a
    // call reads like a method call. The helper macro is undefined straight after, keeping it out
    // of the files that include this header.
    RIDE_GL_FUNCTIONS(RIDE_GL_MEMBER)
#undef RIDE_GL_MEMBER

    // Looks every entry point up; false with the first missing name in `missing`.
    bool load(void* (*lookup)(const char*), std::string& missing);
};

} // namespace render
