// The host's GL state around the module's frames, in a desktop GL and a GLES context: whatever
// unusual state the host left, the renderer's making, frames and release leave it as it was, the
// frame goes only where the host said, and nothing the host left bound changes the picture.
#include "view/view_ride.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using test::Api;
using test::HostGl;

// The host's own objects, as an app that draws too would have them.
struct HostObjects {
    // Held by reference: the destructor deletes through it, so the HostGl and its context must
    // outlive this object. The tests keep theirs as a local, gone before the fixture's context is.
    const HostGl& gl;
    // The sizes matter to the first test, which expects 32 * 32 and 16 * 16 untouched pixels when
    // it reads these back.
    test::Framebuffer drawFb, readFb;
    GLuint renderbuffer = 0, program = 0, vao = 0, arrayBuffer = 0, elementBuffer = 0, unpackBuffer = 0, packBuffer = 0,
           uniformBuffer = 0, sampler0 = 0, sampler3 = 0;
    std::array<GLuint, 2> textures{};   // on units 0 and 3

    HostObjects(const HostGl& g, Api api) : gl(g), drawFb(g, 32, 32), readFb(g, 16, 16) {
        // Gen calls for the renderbuffer, vertex array and textures only reserve names. The
        // objects come into being when they are first bound, so the tests must bind them before
        // they count as host state.
        gl.GenRenderbuffers(1, &renderbuffer);
        gl.GenVertexArrays(1, &vao);
        for (GLuint* b : {&arrayBuffer, &elementBuffer, &unpackBuffer, &packBuffer, &uniformBuffer}) gl.GenBuffers(1, b);
        gl.GenTextures(2, textures.data());
        gl.GenSamplers(1, &sampler0);
        gl.GenSamplers(1, &sampler3);
        // A buffer the size of a big texture upload, full of a colour no picture has: bound as
        // the unpack buffer, any upload of the module's would read it instead of its pixels.
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
        // 8 << 20 is 8,388,608 bytes, room for a 1920 x 1080 picture of four bytes a pixel
        // (8,294,400). With such a buffer bound, GL takes the pointer given to an upload as an
        // offset into the buffer.
        const std::vector<std::uint8_t> junk(8 << 20, 0xC3);
        gl.BufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(junk.size()), junk.data(), GL_STATIC_DRAW);
        // Unbound again so that uploads made before a test sets its state still read from client
        // memory.
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        for (GLuint s : {sampler0, sampler3}) {
            // A sampler bound to a unit overrides the filter and wrap modes of whichever texture
            // is there, so these settings would show in any picture the module samples through
            // that unit.
            gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_REPEAT);
            gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
        }
        // The version line has to come first in a shader, which is why it is put in front of both
        // sources. GLES has no default float precision in fragment shaders, so that variant
        // declares one.
        const char* version = api == Api::Gl ? "#version 330 core\n" : "#version 300 es\nprecision highp float;\n";
        const std::string vs = std::string(version) + "in vec4 p; void main() { gl_Position = p; }\n";
        const std::string fs = std::string(version) + "out vec4 c; void main() { c = vec4(1.0, 0.0, 1.0, 1.0); }\n";
        program = gl.CreateProgram();
        for (auto [kind, src] : {std::pair{GLenum(GL_VERTEX_SHADER), &vs}, std::pair{GLenum(GL_FRAGMENT_SHADER), &fs}}) {
            const GLuint sh = gl.CreateShader(kind);
            const char* text = src->c_str();
            gl.ShaderSource(sh, 1, &text, nullptr);
            gl.CompileShader(sh);
            gl.AttachShader(program, sh);
            // The shader is only marked for deletion while it is attached; GL frees it when the
            // program goes, so the destructor has no shaders to delete.
            gl.DeleteShader(sh);
        }
        gl.LinkProgram(program);
        GLint linked = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        // An EXPECT, since gtest's fatal assertions return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(linked) << "the host's own program did not link";
        // Magenta here and cyan below are the exact colours the first test counts afterwards.
        // Changing either means changing the expected values there.
        drawFb.clear(1, 0, 1, 1);
        readFb.clear(0, 1, 1, 1);
    }
    // The objects may still be bound here, as they are at the end of the first test. GL then
    // resets those bindings to zero, and a program in use is deleted once it is no longer current.
    ~HostObjects() {
        gl.DeleteRenderbuffers(1, &renderbuffer);
        gl.DeleteVertexArrays(1, &vao);
        for (GLuint* b : {&arrayBuffer, &elementBuffer, &unpackBuffer, &packBuffer, &uniformBuffer}) gl.DeleteBuffers(1, b);
        gl.DeleteTextures(2, textures.data());
        gl.DeleteSamplers(1, &sampler0);
        gl.DeleteSamplers(1, &sampler3);
        gl.DeleteProgram(program);
    }

    // Every piece of state set to something no fresh context has.
    void setUnusualState(Api api) const {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFb.name());
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFb.name());
        gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // Far smaller than the tests' 480 x 270 target, as is the scissor box, so a frame drawn
        // with either left in force would leave most of the target unpainted.
        gl.Viewport(3, 5, 17, 11);
        gl.Scissor(1, 2, 7, 9);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Enable(GL_BLEND);
        gl.BlendFuncSeparate(GL_CONSTANT_COLOR, GL_ONE_MINUS_DST_ALPHA, GL_ZERO, GL_SRC_COLOR);
        gl.BlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
        gl.BlendColor(0.125f, 0.25f, 0.5f, 0.75f);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_GREATER);
        gl.DepthMask(GL_FALSE);
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_FRONT);
        gl.FrontFace(GL_CW);
        gl.ColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
        gl.ClearColor(0.25f, 0.5f, 0.75f, 1);
        gl.Enable(GL_STENCIL_TEST);
        // Disabled rather than enabled, because dithering is on in a fresh context. Depth writes
        // are turned off above for the same reason.
        gl.Disable(GL_DITHER);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        gl.UseProgram(program);
        // Bound before the attribute and element buffer calls below, which write into the current
        // vertex array. Moved after them, those settings would land in another one.
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
        // Attribute 1 takes the buffer bound to GL_ARRAY_BUFFER at this moment, so that bind comes
        // first. Three floats of four bytes make the stride of 12, and nullptr is offset 0.
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        gl.EnableVertexAttribArray(1);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);   // the host's vertex array's
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
        gl.BindBuffer(GL_UNIFORM_BUFFER, uniformBuffer);
        // BindTexture acts on the active unit, so each bind follows its ActiveTexture; BindSampler
        // names its unit itself. Unit 3 stays active at the end, which a renderer assuming unit 0
        // would trip over.
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, textures[0]);
        gl.BindSampler(0, sampler0);
        gl.ActiveTexture(GL_TEXTURE3);
        gl.BindTexture(GL_TEXTURE_2D, textures[1]);
        gl.BindSampler(3, sampler3);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 8);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 13);
        gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 2);
        gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 7);
        gl.PixelStorei(GL_PACK_SKIP_ROWS, 1);
        gl.PixelStorei(GL_PACK_SKIP_PIXELS, 2);
        // GLES has no polygon mode, so it is set, and read in readState, for desktop GL alone.
        if (api == Api::Gl) gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
};

using State = std::map<std::string, std::vector<double>>;

// The state a host would find changed, read without changing any (the unit queried last is
// made active again).
State readState(const HostGl& gl, Api api) {
    // Keyed by readable names, which changes() prints as they are. Both readings have to be made
    // with the same api, or the polygon mode entry would be in one and not the other.
    State s;
    // n must be at least the number of values GL writes for the query, four for a viewport, or the
    // vector overruns. GL writes nothing for a query it rejects, which leaves -12345 in the entry.
    auto ints = [&](const char* name, GLenum what, int n = 1) {
        std::vector<GLint> v(std::size_t(n), -12345);
        gl.GetIntegerv(what, v.data());
        s[name].assign(v.begin(), v.end());
    };
    auto floats = [&](const char* name, GLenum what, int n) {
        std::vector<GLfloat> v(std::size_t(n), -12345);
        gl.GetFloatv(what, v.data());
        s[name].assign(v.begin(), v.end());
    };
    auto on = [&](const char* name, GLenum cap) { s[name] = {double(gl.IsEnabled(cap))}; };
    ints("draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING);
    ints("read framebuffer", GL_READ_FRAMEBUFFER_BINDING);
    ints("renderbuffer", GL_RENDERBUFFER_BINDING);
    ints("viewport", GL_VIEWPORT, 4);
    ints("scissor box", GL_SCISSOR_BOX, 4);
    on("scissor test", GL_SCISSOR_TEST);
    on("blend", GL_BLEND);
    ints("blend src rgb", GL_BLEND_SRC_RGB);
    ints("blend dst rgb", GL_BLEND_DST_RGB);
    ints("blend src alpha", GL_BLEND_SRC_ALPHA);
    ints("blend dst alpha", GL_BLEND_DST_ALPHA);
    ints("blend equation rgb", GL_BLEND_EQUATION_RGB);
    ints("blend equation alpha", GL_BLEND_EQUATION_ALPHA);
    floats("blend colour", GL_BLEND_COLOR, 4);
    on("depth test", GL_DEPTH_TEST);
    ints("depth func", GL_DEPTH_FUNC);
    // 7 is neither GL_FALSE nor GL_TRUE, so a value that GL did not write can be told from a real
    // one.
    GLboolean depthMask = 7;
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    s["depth mask"] = {double(depthMask)};
    on("cull face", GL_CULL_FACE);
    ints("cull face mode", GL_CULL_FACE_MODE);
    ints("front face", GL_FRONT_FACE);
    std::array<GLboolean, 4> mask{7, 7, 7, 7};
    gl.GetBooleanv(GL_COLOR_WRITEMASK, mask.data());
    s["colour mask"].assign(mask.begin(), mask.end());
    floats("clear colour", GL_COLOR_CLEAR_VALUE, 4);
    on("stencil test", GL_STENCIL_TEST);
    on("dither", GL_DITHER);
    on("polygon offset fill", GL_POLYGON_OFFSET_FILL);
    ints("program", GL_CURRENT_PROGRAM);
    ints("vertex array", GL_VERTEX_ARRAY_BINDING);
    ints("array buffer", GL_ARRAY_BUFFER_BINDING);
    // This binding is part of the bound vertex array, so it shows whether the renderer bound an
    // index buffer while the host's array was still current.
    ints("element array buffer (the vertex array's)", GL_ELEMENT_ARRAY_BUFFER_BINDING);
    // Attribute 1 is the one setUnusualState enables; 0 and 2 are its neighbours, expected to stay
    // disabled with no buffer. Like the element buffer, they are read from the host's vertex
    // array.
    for (GLuint attrib : {0u, 1u, 2u}) {
        GLint enabled = -1, buffer = -1;
        gl.GetVertexAttribiv(attrib, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        gl.GetVertexAttribiv(attrib, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        s["vertex attribute " + std::to_string(attrib) + " (enabled, buffer)"] = {double(enabled), double(buffer)};
    }
    ints("pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING);
    ints("pixel pack buffer", GL_PIXEL_PACK_BUFFER_BINDING);
    ints("uniform buffer", GL_UNIFORM_BUFFER_BINDING);
    // Saved before the loop, because the texture and sampler queries answer for the active unit
    // and the loop has to switch it.
    GLint active = 0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    s["active texture unit"] = {double(active - GL_TEXTURE0)};
    // Units 0 and 3 hold the host's objects. The host binds nothing on unit 1, so a texture or
    // sampler the renderer forgot there shows up as a change from zero.
    for (int unit : {0, 1, 3}) {
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        GLint texture = -1, sampler = -1;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        gl.GetIntegerv(GL_SAMPLER_BINDING, &sampler);
        s["unit " + std::to_string(unit) + " (texture, sampler)"] = {double(texture), double(sampler)};
    }
    gl.ActiveTexture(GLenum(active));
    ints("pack alignment", GL_PACK_ALIGNMENT);
    ints("unpack alignment", GL_UNPACK_ALIGNMENT);
    ints("unpack row length", GL_UNPACK_ROW_LENGTH);
    ints("unpack skip rows", GL_UNPACK_SKIP_ROWS);
    ints("unpack skip pixels", GL_UNPACK_SKIP_PIXELS);
    ints("pack row length", GL_PACK_ROW_LENGTH);
    ints("pack skip rows", GL_PACK_SKIP_ROWS);
    ints("pack skip pixels", GL_PACK_SKIP_PIXELS);
    if (api == Api::Gl) ints("polygon mode", GL_POLYGON_MODE, 2);
    return s;
}

// "name: before -> after" for each piece that changed.
std::string changes(const State& before, const State& after) {
    auto show = [](const std::vector<double>& v) {
        std::string out;
        // Cut to whole numbers for the message only: a blend colour of 0.125, 0.25, 0.5, 0.75
        // prints as 0,0,0,0. The comparison below uses the full values.
        for (double d : v) out += (out.empty() ? "" : ",") + std::to_string(long(d));
        return out;
    };
    std::string out;
    // Walks the names in before, and needs exact equality. That holds for floats too, since both
    // sides were read back from GL and any rounding is the same in each. An empty result means
    // nothing changed.
    for (const auto& [name, v] : before) {
        auto it = after.find(name);
        if (it != after.end() && it->second == v) continue;
        out += "\n  " + name + ": " + show(v) + " -> " + (it == after.end() ? "?" : show(it->second));
    }
    return out;
}

// Pixels of `p` that are `rgba` exactly.
long pixelsOf(const test::Picture& p, std::array<std::uint8_t, 4> rgba) {
    long n = 0;
    // Adding 3 to i, rather than taking 3 from the unsigned size, keeps an empty picture from
    // wrapping round to a huge bound. A trailing part of a pixel is skipped.
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        n += p.rgba[i] == rgba[0] && p.rgba[i + 1] == rgba[1] && p.rgba[i + 2] == rgba[2] && p.rgba[i + 3] == rgba[3];
    return n;
}

// Every frame here is the first of a renderer made for it, so a picture is the one moment's
// alone (later frames lay the screen's unchanged widgets over it as a picture of them instead,
// a rounding apart).
class ViewHostState : public ::testing::TestWithParam<Api> {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can rely on a working
    // context and an open race, three seconds of module time further on.
    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        ASSERT_TRUE(ride.openRace());
        ride_step(ride.m, 3);
    }
    // The order of these members matters: target is built from ctx's GL, and members are destroyed
    // in reverse, so the framebuffer goes while its context is still there.
    test::EglContext ctx{GetParam()};
    test::ViewRide ride;
    test::Framebuffer target{ctx.gl(), 480, 270};
};

// One reading is taken after the state is set, and the state after each module call is compared
// with that same reading. A piece that is not put back is therefore reported from the call that
// changed it onwards.
TEST_P(ViewHostState, MakingDrawingAndReleasingTheRendererLeaveEveryPieceAsTheHostSetIt) {
    const HostGl& gl = ctx.gl();
    const Api api = GetParam();
    HostObjects host(gl, api);
    // Cleared before the unusual state is set, since the scissor box and colour mask would confine
    // a clear to a few pixels and two channels. The blue is what the count at the end looks for.
    target.clear(0, 0, 1, 1);
    host.setUnusualState(api);
    // Shows that the setup itself raised no error, so one found after a frame comes from the calls
    // made since.
    ASSERT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    const State before = readState(gl, api);

    const ride_renderer_settings rs = ctx.rendererSettings();
    ASSERT_EQ(ride_renderer_create(ride.m, &rs), RIDE_OK) << ride_last_error(ride.m);
    EXPECT_EQ(changes(before, readState(gl, api)), "") << "ride_renderer_create";
    // A first frame, one over the widgets' picture, a flipped one, and one after a step.
    struct Frame { const char* what; int flipY; double stepBefore; };
    // A step of 0 keeps the same moment for the first three frames; only the last moves the race
    // on. It is also the one read back below, and it is upright.
    for (const Frame f : {Frame{"a first frame", 0, 0}, Frame{"a second frame", 0, 0}, Frame{"a flipped frame", 1, 0},
                          Frame{"a frame a second later", 0, 1}}) {
        ride_step(ride.m, f.stepBefore);
        ASSERT_EQ(ride_renderer_draw(ride.m, target.name(), target.width(), target.height(), f.flipY), RIDE_OK)
            << f.what << ": " << ride_last_error(ride.m);
        EXPECT_EQ(changes(before, readState(gl, api)), "") << f.what;
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR)) << f.what << " left an error for the host to find";
    }
    ASSERT_EQ(ride_renderer_release(ride.m), RIDE_OK) << ride_last_error(ride.m);
    EXPECT_EQ(changes(before, readState(gl, api)), "") << "ride_renderer_release";

    // The frame filled the framebuffer it was given and only that one.
    const test::Picture drawn = target.read();
    EXPECT_EQ(pixelsOf(drawn, {0, 0, 255, 255}), 0) << "the frame left some of the host's blue";
    EXPECT_EQ(pixelsOf(host.drawFb.read(), {255, 0, 255, 255}), 32 * 32) << "the host's bound draw framebuffer was drawn into";
    EXPECT_EQ(pixelsOf(host.readFb.read(), {0, 255, 255, 255}), 16 * 16) << "the host's bound read framebuffer was drawn into";
    // And it is a picture, not one flat colour: the sky above, the road below.
    const std::uint8_t* sky = drawn.at(drawn.width / 2, drawn.height * 2 / 5);
    // In the 480 x 270 target the sky is sampled at x 240, y 108 and the road at x 240, y 243,
    // counting rows from the top.
    const std::uint8_t* road = drawn.at(drawn.width / 2, drawn.height * 9 / 10);
    EXPECT_GT(int(sky[2]), int(sky[0]) + 40) << "no blue sky in the middle";
    // Grey means red and blue are close, here at most 29 apart, while the sky's blue must lead its
    // red by more than 40. A flat colour cannot meet both.
    EXPECT_LT(std::abs(int(road[0]) - int(road[2])), 30) << "no grey road at the bottom";
}

// The race is not stepped between frames, so each shows the same moment and can be compared
// exactly. Each case changes one group of state from clean and puts it back, which ties a
// difference to that group.
TEST_P(ViewHostState, NothingTheHostLeftBoundOrSetChangesThePicture) {
    const HostGl& gl = ctx.gl();
    const Api api = GetParam();
    HostObjects host(gl, api);
    // A renderer of its own for each frame, made, drawn and released with the host's state in
    // place: the text atlas and the pictures upload, the shaders build, the targets are made.
    // The framebuffer is cleared first with clean state, so a frame that drew nothing shows.
    auto frame = [&](const std::function<void()>& set, const std::function<void()>& undo) {
        target.clear(0, 0, 1, 1);
        set();
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        const ride_renderer_settings rs = ctx.rendererSettings();
        // EXPECT is used because the lambda returns a picture, and a failed ASSERT's bare return
        // would not compile in it.
        EXPECT_EQ(ride_renderer_create(ride.m, &rs), RIDE_OK) << ride_last_error(ride.m);
        EXPECT_EQ(ride_renderer_draw(ride.m, target.name(), target.width(), target.height(), 0), RIDE_OK)
            << ride_last_error(ride.m);
        EXPECT_EQ(ride_renderer_release(ride.m), RIDE_OK);
        // Undone before the read, so that reading back, and the clear that opens the next frame,
        // run with clean state.
        undo();
        return target.read();
    };
    // The reference for the cases below: the same steps with nothing set and nothing undone.
    const test::Picture clean = frame([] {}, [] {});

    struct Case {
        const char* what;
        // undo must put back everything set touched. Anything left over would carry into the later
        // cases and be blamed on them.
        std::function<void()> set, undo;
        bool glOnly = false;
    };
    const Case cases[] = {
        {"a colour mask of red alone", [&] { gl.ColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE); },
         [&] { gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"a pixel unpack buffer full of one colour", [&] { gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, host.unpackBuffer); },
         [&] { gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); }},
        {"unpack rows of 13 pixels, 8-byte aligned, skipping some",
         [&] {
             // For four-byte pixels, a row of 13 is 52 bytes, padded to 56 by the alignment of 8.
             // Skipping 2 rows and 3 pixels starts the read 2 * 56 + 3 * 4 = 124 bytes in, so an
             // upload that kept these would come out skewed.
             gl.PixelStorei(GL_UNPACK_ALIGNMENT, 8);
             gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 13);
             gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 2);
             gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
         },
         [&] {
             // GL's initial values: rows aligned to 4 bytes, a row length of 0 meaning the
             // upload's own width, and nothing skipped.
             gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
             gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
             gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
             gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
         }},
        {"a nearest, repeating sampler on unit 0", [&] { gl.BindSampler(0, host.sampler0); }, [&] { gl.BindSampler(0, 0); }},
        {"texture unit 3 active", [&] { gl.ActiveTexture(GL_TEXTURE3); }, [&] { gl.ActiveTexture(GL_TEXTURE0); }},
        {"blending that subtracts a constant colour",
         [&] {
             gl.Enable(GL_BLEND);
             // The colour becomes destination times (1 - destination alpha) minus source times the
             // constant. Over an opaque pixel the first term is 0, so the result clamps to black.
             // GL_MAX ignores its factors and keeps the larger alpha.
             gl.BlendFuncSeparate(GL_CONSTANT_COLOR, GL_ONE_MINUS_DST_ALPHA, GL_ZERO, GL_SRC_COLOR);
             gl.BlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
             gl.BlendColor(0.125f, 0.25f, 0.5f, 0.75f);
         },
         [&] {
             gl.Disable(GL_BLEND);
             gl.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
             gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
             gl.BlendColor(0, 0, 0, 0);
         }},
        {"a depth test that passes nothing, depth writes off",
         [&] { gl.Enable(GL_DEPTH_TEST), gl.DepthFunc(GL_NEVER), gl.DepthMask(GL_FALSE); },
         [&] { gl.Disable(GL_DEPTH_TEST), gl.DepthFunc(GL_LESS), gl.DepthMask(GL_TRUE); }},
        {"front faces culled, clockwise ones in front",
         [&] { gl.Enable(GL_CULL_FACE), gl.CullFace(GL_FRONT), gl.FrontFace(GL_CW); },
         [&] { gl.Disable(GL_CULL_FACE), gl.CullFace(GL_BACK), gl.FrontFace(GL_CCW); }},
        {"a scissor box of 4 x 4 pixels", [&] { gl.Enable(GL_SCISSOR_TEST), gl.Scissor(10, 10, 4, 4); },
         [&] { gl.Disable(GL_SCISSOR_TEST), gl.Scissor(0, 0, target.width(), target.height()); }},
        {"a viewport in a corner", [&] { gl.Viewport(0, 0, 20, 10); }, [&] { gl.Viewport(0, 0, target.width(), target.height()); }},
        {"a stencil test that passes nothing", [&] { gl.Enable(GL_STENCIL_TEST), gl.StencilFunc(GL_NEVER, 1, 0xff); },
         [&] { gl.Disable(GL_STENCIL_TEST), gl.StencilFunc(GL_ALWAYS, 0, 0xff); }},
        {"rasteriser discard", [&] { gl.Enable(GL_RASTERIZER_DISCARD); }, [&] { gl.Disable(GL_RASTERIZER_DISCARD); }},
        {"a large polygon offset", [&] { gl.Enable(GL_POLYGON_OFFSET_FILL), gl.PolygonOffset(8, 4096); },
         [&] { gl.Disable(GL_POLYGON_OFFSET_FILL), gl.PolygonOffset(0, 0); }},
        {"the host's program, vertex array and buffers bound",
         [&] {
             gl.UseProgram(host.program);
             gl.BindVertexArray(host.vao);
             gl.BindBuffer(GL_ARRAY_BUFFER, host.arrayBuffer);
             // Recorded in host.vao, so it has to follow that bind.
             gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, host.elementBuffer);
             gl.BindBuffer(GL_UNIFORM_BUFFER, host.uniformBuffer);
         },
         [&] {
             gl.UseProgram(0);
             // This also takes the element buffer out of use, as it belongs to host.vao; that is
             // why it has no unbind of its own here.
             gl.BindVertexArray(0);
             gl.BindBuffer(GL_ARRAY_BUFFER, 0);
             gl.BindBuffer(GL_UNIFORM_BUFFER, 0);
         }},
        {"polygons drawn as lines", [&] { gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [&] { gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL); }, true},
    };
    for (const Case& c : cases) {
        if (c.glOnly && api != Api::Gl) continue;
        // Names the case in failures raised inside frame, whose own messages do not say which
        // state was set.
        SCOPED_TRACE(c.what);
        const test::Picture p = frame(c.set, c.undo);
        // A tolerance of 0 asks for identical pixels. Both pictures come from the same context and
        // moment, so no rounding between APIs has to be allowed for.
        const test::PictureDiff d = test::compare(clean, p, 0);
        EXPECT_EQ(d.differing, 0) << c.what << ": " << d.describe(p, 0);
    }
}

// Runs both tests once per API, each with a fresh fixture and so its own context, ride and target.
INSTANTIATE_TEST_SUITE_P(Apis, ViewHostState, ::testing::Values(Api::Gl, Api::Gles), test::apiName);

} // namespace
