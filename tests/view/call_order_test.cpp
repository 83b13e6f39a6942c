// A host that calls the C ABI in the wrong order, without a context, with the wrong API or with
// nonsense values gets an error code and a reason, never a crash, and the module rides on.
#include "view/view_ride.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

namespace {

using test::Api;

// NaN makes every ordered comparison false, so a check written only as "reject when below the
// minimum" would let it through. The rows for pointers, density and render scale need it for that
// reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Infinity passes a plain "greater than zero" test, so it exercises a different check from the one
// that stops 0 or a negative density.
constexpr float kInf = std::numeric_limits<float>::infinity();

// A host with a context current, a module on its loading screen and a framebuffer of its own.
struct Host {
    // The context must stay the first member: fb is built from ctx.gl(), and members are destroyed
    // in reverse order, so the framebuffer and then the module go while the context object still
    // exists.
    test::EglContext ctx;
    test::ViewRide ride;
    test::Framebuffer fb{ctx.gl(), 64, 36};
    explicit Host(Api api) : ctx(api) {}
    ride_module* m() const { return ride.m; }
    // Makes the renderer with settings that fit the host's own context. Many rows ignore the code
    // returned here, because the call they do return could not give the expected result without a
    // renderer.
    int create() {
        const ride_renderer_settings rs = ctx.rendererSettings();
        return ride_renderer_create(ride.m, &rs);
    }
    // The framebuffer's name and the frame's size are separate arguments, so a row can pass a name
    // that was never made, or a size the framebuffer does not have.
    int draw(unsigned framebuffer, int w, int h) { return ride_renderer_draw(ride.m, framebuffer, w, h, 0); }
    int draw() { return draw(fb.name(), fb.width(), fb.height()); }
};

// A lookup that finds every entry point but one.
ride_gl_proc lookupWithout(void* missing, const char* name) {
    // The user pointer carries the name to hide, and the comparison is by content, so any literal
    // with the same spelling matches. Every other name goes on to the real lookup, which leaves
    // one entry point as the only thing wrong.
    return std::strcmp(name, static_cast<const char*>(missing)) == 0 ? nullptr : test::eglLookup(nullptr, name);
}
ride_gl_proc lookupNothing(void*, const char*) { return nullptr; }

// Starts from settings that work and lets the row spoil them, so a refusal can only come from what
// the row changed. The struct is a local here, alive just until ride_renderer_create returns.
int createWith(Host& h, const std::function<void(ride_renderer_settings&)>& change) {
    ride_renderer_settings rs = h.ctx.rendererSettings();
    change(rs);
    return ride_renderer_create(h.m(), &rs);
}

// One row of the table: a misuse, the code it must give and the API of the host it runs on.
struct Case {
    const char* what;
    int expected;
    // Gets a host with its context current and no renderer yet, so a row that needs one makes it
    // first. It must leave the host's own context current again, since the loop creates and draws
    // afterwards.
    std::function<int(Host&)> call;
    // Rows that end after the lambda run on GL; the ones that need a GLES host add the API as a
    // last item.
    Api api = Api::Gl;
};

std::string notAFont() {
    const auto file = test::scratchDir("not-a-font") / "font.ttf";
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the path is handed out.
    std::ofstream(file) << "these are words, not glyphs\n";
    return file.string();
}

} // namespace

TEST(ViewCallOrder, WrongOrdersMissingContextsAndBadValuesGetACodeAndAReason) {
    // Has to outlive the table: the row that uses it captures it by reference and puts its raw
    // c_str() into the settings.
    const std::string badFont = notAFont();
    const Case cases[] = {
        // The renderer's life.
        {"drawing before ride_renderer_create", RIDE_ERROR_ORDER, [](Host& h) { return h.draw(); }},
        {"a second ride_renderer_create", RIDE_ERROR_ORDER, [](Host& h) { h.create(); return h.create(); }},
        {"releasing twice", RIDE_ERROR_ORDER, [](Host& h) { h.create(); ride_renderer_release(h.m()); return ride_renderer_release(h.m()); }},
        {"releasing with none made", RIDE_ERROR_ORDER, [](Host& h) { return ride_renderer_release(h.m()); }},
        {"abandoning with none made", RIDE_ERROR_ORDER, [](Host& h) { return ride_renderer_abandon(h.m()); }},
        {"abandoning twice", RIDE_ERROR_ORDER, [](Host& h) { h.create(); ride_renderer_abandon(h.m()); return ride_renderer_abandon(h.m()); }},
        {"drawing after the release", RIDE_ERROR_ORDER, [](Host& h) { h.create(); ride_renderer_release(h.m()); return h.draw(); }},
        {"drawing after abandoning", RIDE_ERROR_ORDER, [](Host& h) { h.create(); ride_renderer_abandon(h.m()); return h.draw(); }},
        // Contexts.
        {"drawing with no context current", RIDE_ERROR_NO_CONTEXT,
         [](Host& h) {
             h.create();
             // Dropped only after the renderer is made, so the missing context is met by the draw
             // and not by the create.
             test::EglContext::dropCurrent();
             const int rc = h.draw();
             // The loop goes on to release, create and draw on this host, which needs its context
             // current again.
             h.ctx.makeCurrent();
             return rc;
         }},
        {"ride_renderer_create with no context current", RIDE_ERROR_NO_CONTEXT,
         [](Host& h) {
             test::EglContext::dropCurrent();
             const int rc = h.create();
             h.ctx.makeCurrent();
             return rc;
         }},
        {"drawing with a GLES context current into a GL renderer", RIDE_ERROR_NO_CONTEXT,
         [](Host& h) {
             h.create();
             int rc = 1;
             {
                 // The second context takes the place of the host's as the current one. The inner
                 // block ends its life before the host's context is made current again.
                 test::EglContext other(Api::Gles);
                 // Framebuffer names belong to the context they were made in, so the draw gets one
                 // made in the second context. The wrong API is then the only thing left to
                 // refuse.
                 test::Framebuffer fb(other.gl(), 64, 36);
                 rc = h.draw(fb.name(), 64, 36);
             }
             h.ctx.makeCurrent();
             return rc;
         }},
        {"releasing a GLES renderer with a GL context current", RIDE_ERROR_NO_CONTEXT,
         [](Host& h) {
             h.create();
             int rc = 1;
             {
                 test::EglContext other(Api::Gl);
                 // The refused release leaves the renderer in place; the loop's own release, made
                 // later under the right context, has to let go of it or the following create
                 // would be a second one.
                 rc = ride_renderer_release(h.m());
             }
             h.ctx.makeCurrent();
             return rc;
         }, Api::Gles},
        // Another context of the same API has none of the renderer's objects: the driver says so.
        {"drawing with another GL context current", RIDE_ERROR_GL,
         [](Host& h) {
             h.create();
             int rc = 1;
             {
                 // Here the API matches, so unlike the GLES row above this one is not refused as a
                 // missing context.
                 test::EglContext other(Api::Gl);
                 test::Framebuffer fb(other.gl(), 64, 36);
                 rc = h.draw(fb.name(), 64, 36);
             }
             h.ctx.makeCurrent();
             return rc;
         }},
        {"asking for GL with a GLES context current", RIDE_ERROR_NO_CONTEXT,
         [](Host& h) { return createWith(h, [](ride_renderer_settings& s) { s.api = RIDE_GL_CORE_3_3; }); }, Api::Gles},
        {"asking for GLES with a GL context current", RIDE_ERROR_NO_CONTEXT,
         [](Host& h) { return createWith(h, [](ride_renderer_settings& s) { s.api = RIDE_GL_ES_3_0; }); }},
        // The renderer's settings.
        {"a lookup without glBlitFramebuffer", RIDE_ERROR_GL_FUNCTION,
         [](Host& h) {
             return createWith(h, [](ride_renderer_settings& s) {
                 s.get_proc_address = &lookupWithout;
                 // The cast is there only because the user pointer is a plain void*; lookupWithout
                 // reads the name and does not write to it.
                 s.get_proc_address_user = const_cast<char*>("glBlitFramebuffer");
             });
         }},
        {"a GLES lookup without glDepthRangef", RIDE_ERROR_GL_FUNCTION,
         [](Host& h) {
             // glDepthRangef is the float form that OpenGL ES has in its core, so hiding it is
             // tried on a GLES host.
             return createWith(h, [](ride_renderer_settings& s) {
                 s.get_proc_address = &lookupWithout;
                 s.get_proc_address_user = const_cast<char*>("glDepthRangef");
             });
         }, Api::Gles},
        {"a lookup that finds nothing", RIDE_ERROR_GL_FUNCTION,
         [](Host& h) { return createWith(h, [](ride_renderer_settings& s) { s.get_proc_address = &lookupNothing; }); }},
        {"no lookup", RIDE_ERROR_ARGUMENT,
         [](Host& h) { return createWith(h, [](ride_renderer_settings& s) { s.get_proc_address = nullptr; }); }},
        {"api 3", RIDE_ERROR_ARGUMENT, [](Host& h) { return createWith(h, [](ride_renderer_settings& s) { s.api = 3; }); }},
        {"renderer settings of size 0", RIDE_ERROR_ARGUMENT,
         [](Host& h) { return createWith(h, [](ride_renderer_settings& s) { s.size = 0; }); }},
        {"renderer settings one byte short of the first header's", RIDE_ERROR_ARGUMENT,
         [](Host& h) { return createWith(h, [](ride_renderer_settings& s) { s.size = sizeof s - 1; }); }},
        {"no renderer settings", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_renderer_create(h.m(), nullptr); }},
        {"a font file that is not there", RIDE_ERROR_RESOURCE,
         [](Host& h) { return createWith(h, [](ride_renderer_settings& s) { s.font_file = "/nonexistent/font.ttf"; }); }},
        {"a font file that is not a font", RIDE_ERROR_RESOURCE,
         [&](Host& h) { return createWith(h, [&](ride_renderer_settings& s) { s.font_file = badFont.c_str(); }); }},
        // The host's framebuffer.
        {"drawing into a framebuffer that does not exist", RIDE_ERROR_ARGUMENT,
         [](Host& h) { h.create(); return h.draw(4242, 64, 36); }},
        {"drawing into a GLES framebuffer name never made", RIDE_ERROR_GL,   // ES binds an unmade name: it is incomplete
         [](Host& h) { h.create(); return h.draw(4242, 64, 36); }, Api::Gles},
        {"drawing into a framebuffer with nothing attached", RIDE_ERROR_GL,
         [](Host& h) {
             h.create();
             GLuint empty = 0;
             // The name is reserved but the test attaches no image to it, and a framebuffer with
             // no attachments is incomplete.
             h.ctx.gl().GenFramebuffers(1, &empty);
             const int rc = h.draw(empty, 64, 36);
             h.ctx.gl().DeleteFramebuffers(1, &empty);
             return rc;
         }},
        {"a frame 0 pixels wide", RIDE_ERROR_ARGUMENT, [](Host& h) { h.create(); return h.draw(h.fb.name(), 0, 36); }},
        {"a frame -1 pixels high", RIDE_ERROR_ARGUMENT, [](Host& h) { h.create(); return h.draw(h.fb.name(), 64, -1); }},
        {"a frame 100000 pixels wide", RIDE_ERROR_ARGUMENT, [](Host& h) { h.create(); return h.draw(h.fb.name(), 100000, 36); }},
        {"a frame INT_MAX pixels square", RIDE_ERROR_ARGUMENT,
         [](Host& h) { h.create(); return h.draw(h.fb.name(), INT_MAX, INT_MAX); }},
        // Text, pointers, keys and the view.
        {"text with no field focused", RIDE_ERROR_ORDER, [](Host& h) { return ride_text(h.m(), "hello"); }},
        {"no text", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_text(h.m(), nullptr); }},
        {"a lone continuation byte", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_text(h.m(), "a\x80z"); }},
        {"a cut-off two-byte character", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_text(h.m(), "ab\xc3"); }},
        {"an overlong slash", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_text(h.m(), "\xc0\xaf"); }},
        {"a UTF-16 surrogate", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_text(h.m(), "\xed\xa0\x80"); }},
        {"a code point past U+10FFFF", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_text(h.m(), "\xf4\x90\x80\x80"); }},
        {"a pointer at NaN", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_pointer(h.m(), 0, RIDE_POINTER_DOWN, kNaN, 10); }},
        {"a pointer moving to infinity", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_pointer(h.m(), 0, RIDE_POINTER_MOVE, 10, -kInf); }},
        {"pointer phase 4", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_pointer(h.m(), 0, 4, 10, 10); }},
        {"pointer phase -1", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_pointer(h.m(), 0, -1, 10, 10); }},
        {"a view of NaN density", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_view_set_size(h.m(), 640, 360, kNaN); }},
        {"a view of infinite density", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_view_set_size(h.m(), 640, 360, kInf); }},
        {"a view of density 0", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_view_set_size(h.m(), 640, 360, 0); }},
        {"a view 0 pixels wide", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_view_set_size(h.m(), 0, 360, 1); }},
        {"a view INT_MIN pixels high", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_view_set_size(h.m(), 640, INT_MIN, 1); }},
        {"a view 100000 pixels wide", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_view_set_size(h.m(), 100000, 360, 1); }},
        {"a negative safe area", RIDE_ERROR_ARGUMENT, [](Host& h) { return ride_view_set_safe_area(h.m(), 0, -4, 0, 0); }},
        // Calls the module's own work cannot take: from inside the host callback.
        {"drawing from inside the host callback", RIDE_ERROR_ORDER,
         [](Host& h) {
             h.create();
             // An rc of 1 means the callback has not made its call yet. If the module never calls
             // the host, the 1 comes back and shows up as a mismatch.
             struct Inner { Host* h; int rc = 1; } inner{&h};
             // A lambda passed as a C function pointer cannot capture, so the host and the result
             // travel through the user pointer.
             ride_set_host_callback(h.m(), [](const char*, void* u) {
                 auto* in = static_cast<Inner*>(u);
                 // The callback may run more than once during the step; the test on rc keeps the
                 // first answer and makes no further calls after it.
                 if (in->rc == 1) in->rc = in->h->draw();
             }, &inner);
             // One step of 2 s goes past the 1.6 s mark, so the request to the host comes while
             // ride_step is still running.
             ride_step(h.m(), 2);   // the loading screen asks for a scene at 1.6 s
             // The callback must be taken away before inner goes out of scope, because the loop
             // steps the module again and would otherwise hand it a dangling pointer.
             ride_set_host_callback(h.m(), nullptr, nullptr);
             return inner.rc;
         }},
        {"a pointer from inside the host callback", RIDE_ERROR_ORDER,
         [](Host& h) {
             // No renderer is made here: the pointer call is refused for coming from inside the
             // step, not for anything to do with drawing.
             struct Inner { Host* h; int rc = 1; } inner{&h};
             ride_set_host_callback(h.m(), [](const char*, void* u) {
                 auto* in = static_cast<Inner*>(u);
                 if (in->rc == 1) in->rc = ride_pointer(in->h->m(), 0, RIDE_POINTER_DOWN, 5, 5);
             }, &inner);
             ride_step(h.m(), 2);
             ride_set_host_callback(h.m(), nullptr, nullptr);
             return inner.rc;
         }},
        // What is odd but harmless.
        {"a render scale of NaN", RIDE_OK,
         [](Host& h) {
             // The create's code is dropped, but the draw covers it: had the create failed, the
             // draw would give RIDE_ERROR_ORDER instead of RIDE_OK.
             createWith(h, [](ride_renderer_settings& s) { s.render_scale = kNaN; });
             return h.draw();
         }},
        {"a render scale of 1e30", RIDE_OK,
         [](Host& h) {
             // Unlike NaN this is an ordinary finite float, only absurdly large, so it tests the
             // upper end of the scale.
             createWith(h, [](ride_renderer_settings& s) { s.render_scale = 1e30f; });
             return h.draw();
         }},
        {"settings of a newer header, 64 bytes longer", RIDE_OK,
         [](Host& h) {
             // The known settings come first, so a pointer to them is also a pointer to the whole
             // larger struct, and the braces zero the extra bytes.
             struct { ride_renderer_settings s; char later[64]; } newer{};
             newer.s = h.ctx.rendererSettings();
             // Must follow the copy, which brings the ordinary size with it. The size now covers
             // the settings and the 64 bytes behind them.
             newer.s.size = sizeof newer;
             return ride_renderer_create(h.m(), &newer.s);
         }},
        {"a pointer cancelled at NaN", RIDE_OK, [](Host& h) { return ride_pointer(h.m(), 0, RIDE_POINTER_CANCEL, kNaN, kNaN); }},
        {"a pointer far outside the view", RIDE_OK,
         [](Host& h) {
             // These coordinates are finite, so they are accepted where NaN and infinity are not.
             // Only the answer to the up is checked.
             ride_pointer(h.m(), 0, RIDE_POINTER_DOWN, 1e30f, -1e30f);
             return ride_pointer(h.m(), 0, RIDE_POINTER_UP, 1e30f, -1e30f);
         }},
        {"an up with no down", RIDE_OK, [](Host& h) { return ride_pointer(h.m(), 9, RIDE_POINTER_UP, 5, 5); }},
        {"a key no one knows", RIDE_OK, [](Host& h) { return ride_key(h.m(), INT_MIN, 1, 0); }},
        {"a frame much larger than its framebuffer", RIDE_OK, [](Host& h) { h.create(); return h.draw(h.fb.name(), 4000, 3000); }},
    };
    // Each row gets a host of its own, so nothing a misuse leaves behind can reach the next row.
    // The order of the rows does not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + test::nameOf(c.api) + ")");
        Host h(c.api);
        // A failed ASSERT leaves the whole test, not just this row: without a context or a module
        // the later rows would tell nothing.
        ASSERT_TRUE(h.ctx.ok()) << h.ctx.error();
        ASSERT_NE(h.m(), nullptr);
        EXPECT_EQ(c.call(h), c.expected) << ride_last_error(h.m());
        // The reason is read before any other call on the module, so it belongs to the row's call.
        // Rows that expect RIDE_OK make no claim about the text.
        if (c.expected != RIDE_OK) {
            EXPECT_STRNE(ride_last_error(h.m()), "") << "no reason given";
        }
        // The module rides on, and draws when asked properly.
        const double before = ride_time(h.m());
        // Time moving on shows that the refused call did not leave the module stopped or stuck
        // inside a step.
        ride_step(h.m(), 0.5);
        EXPECT_GT(ride_time(h.m()), before);
        // The result is ignored on purpose: some rows leave a renderer behind and others have
        // none, in which case this gives RIDE_ERROR_ORDER. Either way the create below starts with
        // no renderer; without this line it would fail as a second create after rows such as the
        // framebuffer ones.
        ride_renderer_release(h.m());
        ASSERT_EQ(h.create(), RIDE_OK) << ride_last_error(h.m());
        EXPECT_EQ(h.draw(), RIDE_OK) << ride_last_error(h.m());
    }
}

// Every function with no module: an argument error or nothing, and a reason that says so.
TEST(ViewCallOrder, NoModuleIsAnArgumentErrorEverywhere) {
    // A current context and valid settings leave the null module as the only thing wrong with the
    // calls below.
    test::EglContext ctx(Api::Gl);
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    const ride_renderer_settings rs = ctx.rendererSettings();
    struct Call { const char* what; int rc; };
    // The calls run while the array is being filled, in the order written; the loop afterwards
    // only compares the stored codes.
    const Call calls[] = {
        {"ride_renderer_create", ride_renderer_create(nullptr, &rs)},
        {"ride_renderer_draw", ride_renderer_draw(nullptr, 0, 64, 36, 0)},
        {"ride_renderer_release", ride_renderer_release(nullptr)},
        {"ride_renderer_abandon", ride_renderer_abandon(nullptr)},
        {"ride_view_set_size", ride_view_set_size(nullptr, 640, 360, 1)},
        {"ride_view_set_safe_area", ride_view_set_safe_area(nullptr, 0, 0, 0, 0)},
        {"ride_pointer", ride_pointer(nullptr, 0, RIDE_POINTER_DOWN, 1, 1)},
        {"ride_key", ride_key(nullptr, RIDE_KEY_ESCAPE, 1, 0)},
        {"ride_text", ride_text(nullptr, "hi")},
        {"ride_pause", ride_pause(nullptr)},
        {"ride_resume", ride_resume(nullptr)},
    };
    for (const Call& c : calls) EXPECT_EQ(c.rc, RIDE_ERROR_ARGUMENT) << c.what;
    // ride_call does not share the error codes checked above: its answer for no module is -1.
    EXPECT_EQ(ride_call(nullptr, "AppToOrvo", "obtainSceneType", "1"), -1);
    // With no module to hold it, the reason is still readable by passing null, which is how a host
    // learns why a call without a handle failed.
    EXPECT_STRNE(ride_last_error(nullptr), "");
    EXPECT_EQ(ride_time(nullptr), 0);
    // The ones that answer nothing do nothing.
    ride_set_host_callback(nullptr, nullptr, nullptr);
    // These return nothing to compare, so coming back from each of them is the whole check.
    ride_set_text_input_callback(nullptr, nullptr, nullptr);
    ride_step(nullptr, 1);
    ride_run(nullptr);
    ride_stop(nullptr);
    ride_destroy(nullptr);
    // And a module is still there to be made.
    test::ViewRide ride;
    // Made after ride_stop and ride_destroy were given null, so it also shows that those calls
    // left nothing behind that prevents a new module.
    EXPECT_NE(ride.m, nullptr);
}
