#pragma once
// Screenshots of the real binary in a virtual X display: a stdio script played in virtual time
// in a window of a given size, and the pixels of the pictures it wrote, read by region.
#include "engine/image/image_decode.hpp"
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace test::shots {

inline bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

struct Px { int r, g, b; };
inline Px at(const engine::image::Texture& t, int x, int y) {
    const std::uint8_t* p = &t.rgba[(std::size_t(y) * std::size_t(t.width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}
// Pixels in a region given in fractions of the picture (y from the top) that `pred` accepts.
template <class Pred> int count(const engine::image::Texture& t, float x0, float y0, float x1, float y1, Pred pred) {
    int n = 0;
    for (int y = int(y0 * float(t.height)); y < int(y1 * float(t.height)); ++y)
        for (int x = int(x0 * float(t.width)); x < int(x1 * float(t.width)); ++x) n += pred(at(t, x, y)) ? 1 : 0;
    return n;
}
inline auto near(int r, int g, int b, int tol = 10) {
    return [=](Px p) { return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol; };
}
inline bool whiteText(Px p) { return p.r > 200 && p.g > 200 && p.b > 200; }
inline int distinctColours(const engine::image::Texture& t) {
    std::set<int> seen;
    for (int y = 0; y < t.height; y += 4)
        for (int x = 0; x < t.width; x += 4) { Px p = at(t, x, y); seen.insert((p.r << 16) | (p.g << 8) | p.b); }
    return int(seen.size());
}

struct Window { int width = 1280, height = 720; };

// Libraries a sanitizer run keeps loaded in the windowed ride: ./run names the graphics driver
// there, whose memory LeakSanitizer cannot follow once the window has unloaded it.
inline std::string windowPreload() {
    const char* libs = std::getenv("RIDE_TEST_WINDOW_PRELOAD");
    return libs && *libs ? std::string(" env LD_PRELOAD='") + libs + "'" : std::string();
}

struct Shots {
    std::map<std::string, engine::image::Texture> png;
    std::string log;
    const engine::image::Texture& operator[](const std::string& name) { return png[name]; }
};

// A picture the script writes and the size it must come out at.
struct Picture {
    std::string name;
    Window size;
};

// Plays `script` through the stdio host in virtual time, in a window of `win`'s size, and
// decodes the `pictures` it wrote. "@DIR@" in the script and in `args` stands for a scratch
// folder: `screenshot @DIR@/race.png` in the script, or `--screenshot @DIR@/shot.png
// --screenshot-at S` in the arguments. With a `display`, the virtual display has that size and
// the window the size it takes by itself or that `args` give it (--fullscreen, --window-size).
inline Shots runPictures(const std::string& name, std::string script, const std::vector<Picture>& pictures, std::string args,
                         Window win, std::optional<Window> display) {
    const std::filesystem::path dir = scratchDir("shot-" + name);
    for (std::string* s : {&script, &args})
        for (std::size_t p; (p = s->find("@DIR@")) != std::string::npos;) s->replace(p, 5, dir.string());
    std::ofstream(dir / "script.txt") << script;
    auto size = [](Window w) { return std::to_string(w.width) + "x" + std::to_string(w.height); };
    const std::string sizeFlag = display ? "" : " --window-size " + size(win);
    const std::string cmd = "xvfb-run -a -s '-screen 0 " + size(display.value_or(win)) + "x24'" + windowPreload() +
                            " " RIDE_BINARY " --host stdio --virtual-time --seed 7" + sizeFlag + " --data-dir '" + (dir / "data").string() + "' " + args + " < '" + (dir / "script.txt").string() +
                            "' > '" + (dir / "out.txt").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    Shots s;
    std::ifstream out(dir / "out.txt");
    s.log.assign(std::istreambuf_iterator<char>(out), {});
    EXPECT_EQ(rc, 0) << s.log;
    for (const Picture& p : pictures) {
        std::ifstream f(dir / (p.name + ".png"), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
        std::string error;
        if (auto t = engine::image::decodeImage(bytes, error)) {
            EXPECT_EQ(t->width, p.size.width) << p.name;
            EXPECT_EQ(t->height, p.size.height) << p.name;
            s.png[p.name] = std::move(*t);
        } else {
            ADD_FAILURE() << "no picture " << p.name << ": " << error << "\n" << s.log;
        }
    }
    return s;
}

// The same, every picture at `win`'s size: with a `display`, the window's pictures must still
// come out at that size.
inline Shots run(const std::string& name, std::string script, const std::vector<std::string>& names, std::string args = "",
                 Window win = {}, std::optional<Window> display = std::nullopt) {
    std::vector<Picture> pictures;
    for (const std::string& n : names) pictures.push_back({n, win});
    return runPictures(name, std::move(script), pictures, std::move(args), win, display);
}

} // namespace test::shots
