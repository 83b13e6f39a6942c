/*
 * Lets a test play the renderer's host and judge frames by their pixels. An EglContext comes
 * first: it makes itself current and fills the HostGl table, which a Framebuffer then borrows by
 * reference. The context must therefore outlive its framebuffers and be current whenever one is
 * made, used or destroyed. Framebuffer::read turns a frame into a Picture, and compare measures
 * two of them into a PictureDiff. Setup failures are stored, not thrown, so callers have to check
 * ok() and complete() before they draw.
 */
#pragma once
// A host's GL context without a window: Mesa's surfaceless EGL platform gives a desktop GL 3.3
// core or a GLES 3.0 context in this process, an RGBA8 framebuffer of any size to draw into and
// its pixels read back, top row first. The host's own GL calls go through a small table of its
// own, looked up with eglGetProcAddress, as an embedding app's would.
#include "ride/ride_module.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace test {

// One list of type and name pairs, expanded twice in HostGl, into members and into lookups, so a
// function added here gets both. Names go without the gl prefix, which load() puts back.
#define TEST_GL_FUNCTIONS(X)                                                                                 \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETERRORPROC, GetError) X(PFNGLGETINTEGERVPROC, GetIntegerv)     \
    X(PFNGLGETINTEGERI_VPROC, GetIntegeri_v) X(PFNGLGETFLOATVPROC, GetFloatv) X(PFNGLGETBOOLEANVPROC, GetBooleanv) \
    X(PFNGLISENABLEDPROC, IsEnabled) X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable)                 \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLSCISSORPROC, Scissor) X(PFNGLCLEARCOLORPROC, ClearColor)          \
    X(PFNGLCLEARPROC, Clear) X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate) X(PFNGLBLENDCOLORPROC, BlendColor)             \
    X(PFNGLDEPTHFUNCPROC, DepthFunc) X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLCULLFACEPROC, CullFace)         \
    X(PFNGLFRONTFACEPROC, FrontFace) X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLPIXELSTOREIPROC, PixelStorei)   \
    X(PFNGLREADPIXELSPROC, ReadPixels) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                          \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)          \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)      \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                     \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                             \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures)                          \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                            \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D) X(PFNGLGENSAMPLERSPROC, GenSamplers)                                  \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers) X(PFNGLBINDSAMPLERPROC, BindSampler)                          \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri) X(PFNGLGENBUFFERSPROC, GenBuffers)                      \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) X(PFNGLBINDBUFFERPROC, BindBuffer)                              \
    X(PFNGLBUFFERDATAPROC, BufferData) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                          \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)          \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                            \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLDELETESHADERPROC, DeleteShader)                          \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                          \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                              \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) X(PFNGLUSEPROGRAMPROC, UseProgram)                              \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLGETVERTEXATTRIBIVPROC, GetVertexAttribiv) X(PFNGLGETTEXPARAMETERIVPROC, GetTexParameteriv)        \
    X(PFNGLSTENCILFUNCPROC, StencilFunc) X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                            \
    X(PFNGLPOLYGONMODEPROC, PolygonMode) /* desktop GL only */

// Entry points, null until load() fills them. It stops at the first one missing and the rest of
// the list stays null, so the table is usable only after load() returned an empty string.
struct HostGl {
#define TEST_GL_MEMBER(type, name) type name = nullptr;
    TEST_GL_FUNCTIONS(TEST_GL_MEMBER)
#undef TEST_GL_MEMBER
    // The name of the first one missing, or "".
    std::string load() {
// The literals join, so GetError is looked up as "glGetError". EGL may return a pointer even for a
// function the current context does not support, so a full table does not mean PolygonMode may be
// called under GLES.
#define TEST_GL_LOAD(type, name)                                                       \
    name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));                      \
    if (!name) return "gl" #name;
        TEST_GL_FUNCTIONS(TEST_GL_LOAD)
#undef TEST_GL_LOAD
        return "";
    }
};

enum class Api { Gl, Gles };
inline const char* nameOf(Api a) { return a == Api::Gl ? "GL 3.3 core" : "GLES 3.0"; }
inline int rideApi(Api a) { return a == Api::Gl ? RIDE_GL_CORE_3_3 : RIDE_GL_ES_3_0; }

// The renderer's lookup, as a host passes it.
inline ride_gl_proc eglLookup(void*, const char* name) { return eglGetProcAddress(name); }

// Owns its context but not the display, which the process shares. Copying is ruled out because the
// destructor destroys the context, and framebuffers keep references to gl_.
class EglContext {
public:
    // Made and made current; error() says why when it could not be.
    explicit EglContext(Api api) : api_(api) {
        // An extension function, so it is looked up at run time and may be absent.
        auto platformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!platformDisplay) { error_ = "no eglGetPlatformDisplayEXT"; return; }
        display_ = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // Initialising an initialised display again does nothing; it is never terminated, so
        // that contexts of other tests in this process keep theirs.
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
            error_ = "the surfaceless EGL display does not initialise";
            return;
        }
        const bool es = api == Api::Gles;
        // The bound API decides which kind of context eglCreateContext makes, so this has to come
        // first. The binding belongs to the thread and stays as set here.
        if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) { error_ = "eglBindAPI failed"; return; }
        // No surface type is named, and EGL then looks for configs that can draw to windows. A
        // display without such configs leaves found at 0.
        const EGLint want[] = {EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        eglChooseConfig(display_, want, &config, 1, &found);
        const EGLint esAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        const EGLint glAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        // With found at 0 the context is requested without a config, which needs an EGL that
        // supports that. No surface is ever made here, so nothing else depends on the config.
        context_ = eglCreateContext(display_, found ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, es ? esAttribs : glAttribs);
        if (context_ == EGL_NO_CONTEXT) { error_ = "eglCreateContext failed: " + std::to_string(eglGetError()); return; }
        if (!makeCurrent()) { error_ = "eglMakeCurrent failed: " + std::to_string(eglGetError()); return; }
        // At this point the context exists and is current even if a function is missing, so
        // error() is the only sign of that failure.
        if (std::string missing = gl_.load(); !missing.empty()) error_ = "no " + missing;
    }
    // EGL keeps a destroyed context alive while it is current, so it is released first if this
    // thread holds it. A context still current on another thread is not released here. When
    // construction failed before a context existed there is nothing to undo.
    ~EglContext() {
        if (context_ == EGL_NO_CONTEXT) return;
        if (eglGetCurrentContext() == context_) dropCurrent();
        eglDestroyContext(display_, context_);
    }
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty(); }
    Api api() const { return api_; }
    const HostGl& gl() const { return gl_; }

    // No surface is bound for drawing or reading, so there is no usable default framebuffer and
    // drawing needs a Framebuffer object. The context becomes current on the calling thread only.
    bool makeCurrent() { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE; }
    // No context current on this thread: a host between two contexts.
    static void dropCurrent() {
        // Being static, it takes the display from EGL and releases whichever context is current,
        // not one particular object's.
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    // Settings for a renderer in this context.
    ride_renderer_settings rendererSettings() const {
        ride_renderer_settings s;
        ride_renderer_settings_init(&s);
        s.api = rideApi(api_);
        s.get_proc_address = &eglLookup;
        return s;
    }

private:
    Api api_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    HostGl gl_;
    std::string error_;
};

// An RGBA8 picture, its first row the top one.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // No bounds are checked. In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 =
    // 92.
    const std::uint8_t* at(int x, int y) const {
        return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    }
    // Mirrored top to bottom.
    Picture flipped() const {
        // The copy supplies the size and storage, and each row is then overwritten from this
        // untouched original. With height 3, row 0 takes row 2, row 1 takes itself and row 2 takes
        // row 0.
        Picture p = *this;
        const std::size_t row = std::size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            std::copy_n(&rgba[std::size_t(height - 1 - y) * row], row, &p.rgba[std::size_t(y) * row]);
        return p;
    }
};

// The host's framebuffer: one RGBA8 renderbuffer of the given size, as a window's would be.
class Framebuffer {
public:
    // Puts back the two bindings it changes, so a test can create one without disturbing the state
    // it compares around the renderer's calls.
    Framebuffer(const HostGl& gl, int width, int height) : gl_(gl), width_(width), height_(height) {
        gl.GenFramebuffers(1, &fb_);
        gl.GenRenderbuffers(1, &rb_);
        GLint oldFb = 0, oldRb = 0;
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldFb);
        gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &oldRb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb_);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        // Binding GL_FRAMEBUFFER instead would also replace the read binding, which is not saved
        // here.
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fb_);
        gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_);
        // Has to be asked while fb_ is still bound, since the check looks at the bound
        // framebuffer.
        complete_ = gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(oldFb));
        gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(oldRb));
    }
    // Names are deleted in whichever context is current, so it must be the one that made them. If
    // fb_ is still bound there, GL resets that binding to 0.
    ~Framebuffer() {
        gl_.DeleteFramebuffers(1, &fb_);
        gl_.DeleteRenderbuffers(1, &rb_);
    }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    GLuint name() const { return fb_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool complete() const { return complete_; }

    // Fills it with one colour, for a frame that must cover all of it.
    void clear(float r, float g, float b, float a) const {
        GLint old = 0;
        gl_.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &old);
        gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fb_);
        // The clear colour is not put back, unlike the binding. The clear also obeys the scissor
        // test and colour mask in force, so these must let the whole area through.
        gl_.ClearColor(r, g, b, a);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
        gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(old));
    }

    // Its pixels, top row first. Leaves the read binding and pack state as it found them.
    Picture read() const {
        GLint oldRead = 0, oldPackBuffer = 0;
        gl_.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
        gl_.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &oldPackBuffer);
        const GLenum pack[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS};
        // A leftover row length or skip would misplace the rows in memory. Alignment 4 adds no
        // padding, because RGBA8 rows are multiples of four bytes: a width of 5 gives 20.
        const GLint plain[] = {4, 0, 0, 0};
        GLint old[4] = {};
        for (int i = 0; i < 4; ++i) {
            gl_.GetIntegerv(pack[i], &old[i]);
            gl_.PixelStorei(pack[i], plain[i]);
        }
        gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fb_);
        // With a pack buffer bound, ReadPixels would take the pointer as an offset into that
        // buffer and leave the vector unwritten.
        gl_.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        Picture up{width_, height_, std::vector<std::uint8_t>(std::size_t(width_) * std::size_t(height_) * 4)};
        gl_.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, up.rgba.data());
        gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
        gl_.BindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(oldPackBuffer));
        for (int i = 0; i < 4; ++i) gl_.PixelStorei(pack[i], old[i]);
        return up.flipped();   // GL's rows start at the bottom
    }

private:
    const HostGl& gl_;
    GLuint fb_ = 0, rb_ = 0;
    int width_, height_;
    bool complete_ = false;
};

// tools/picture-diff's measure: pixels whose red, green or blue differs by more than
// `tolerance`, and the box around them.
struct PictureDiff {
    // -1 marks pictures of unequal size, so a test for zero fails on them too.
    long differing = 0;
    // Both ends are inclusive. compare() starts x0 and y0 at the width and height and leaves x1
    // and y1 at -1, so the first differing pixel sets all four. Without a difference the box means
    // nothing, and describe() leaves it out.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;   // y from the top
    std::string describe(const Picture& p, int tolerance) const {
        std::string s = std::to_string(differing) + " of " + std::to_string(long(p.width) * p.height) +
                        " pixels differ by more than " + std::to_string(tolerance);
        if (differing)
            s += ", within x " + std::to_string(x0) + ".." + std::to_string(x1) + ", y " + std::to_string(y0) + ".." +
                 std::to_string(y1);
        return s;
    }
};

inline PictureDiff compare(const Picture& a, const Picture& b, int tolerance) {
    PictureDiff d;
    if (a.width != b.width || a.height != b.height) {
        d.differing = -1;
        return d;
    }
    d.x0 = a.width;
    d.y0 = a.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t *p = a.at(x, y), *q = b.at(x, y);
            int most = 0;
            // The largest channel difference decides: differences of 2, 9 and 4 give 9, which
            // counts at tolerance 8 but not at 9. Alpha is ignored.
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(p[c]) - int(q[c])));
            if (most <= tolerance) continue;
            ++d.differing;
            d.x0 = std::min(d.x0, x), d.y0 = std::min(d.y0, y), d.x1 = std::max(d.x1, x), d.y1 = std::max(d.y1, y);
        }
    return d;
}

} // namespace test
