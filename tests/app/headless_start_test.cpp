// A headless start loads no window library: neither `ride`, the C ABI library nor these tests
// name one, a headless run of the real binary maps none and says nothing about displays, and a
// run that wants a window gets it from `ride-window` in the same process.
#include "support/ride_process.hpp"
#include "support/ride_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kWindowLibraries[] = {"libSDL2", "libGL", "libEGL", "libfreetype", "libharfbuzz", "libfribidi", "libX11", "libwayland"};

bool isWindowLibrary(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return std::any_of(std::begin(kWindowLibraries), std::end(kWindowLibraries),
                       [&](const char* w) { return name.starts_with(w); });
}

// The NEEDED entries of an ELF file, as readelf prints them.
std::vector<std::string> needed(const std::string& file) {
    std::vector<std::string> out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("readelf -d '" + file + "' 2>/dev/null").c_str(), "r"), pclose);
    if (!p) return out;
    char line[1024];
    while (fgets(line, sizeof line, p.get())) {
        std::string l = line;
        auto open = l.find("Shared library: ["), close = l.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open + 17)
            out.push_back(l.substr(open + 17, close - open - 17));
    }
    return out;
}

// The shared objects a live process has mapped.
std::vector<std::string> mappedLibraries(pid_t pid) {
    std::vector<std::string> out;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos && std::find(out.begin(), out.end(), path) == out.end())
            out.push_back(path);
    }
    return out;
}

void setDisplay(const char* display) {
    if (display) setenv("DISPLAY", display, 1);
    else unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TEST(HeadlessStart, NeitherTheExecutableNorTheLibraryNorTheTestsNeedAWindowLibrary) {
    for (const char* file : {RIDE_BINARY, RIDE_MODULE_LIBRARY}) {
        const auto libs = needed(file);
        ASSERT_FALSE(libs.empty()) << "readelf read no NEEDED entries of " << file;
        for (const auto& l : libs) EXPECT_FALSE(isWindowLibrary(l)) << file << " needs " << l;
    }
    // Nor do these tests: the window part's own are in ride_window_tests.
    for (const auto& l : mappedLibraries(getpid())) EXPECT_FALSE(isWindowLibrary(l)) << "the tests mapped " << l;
    // The check can see one: the window part needs SDL.
    const auto window = needed(RIDE_WINDOW_BINARY);
    EXPECT_TRUE(std::any_of(window.begin(), window.end(), isWindowLibrary)) << RIDE_WINDOW_BINARY;
}

TEST(HeadlessStart, AHeadlessRunMapsNoWindowLibraryAndSaysNothingAboutDisplays) {
    // Headless when asked, even with a display named, and when no display is there at all.
    struct Case { const char* display; const char* flags; };
    const Case cases[] = {{":97", "--headless"}, {nullptr, ""}, {nullptr, "--headless"}};
    const std::string data = test::scratchDir("headless-start").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(none)") + " " + c.flags);
        setDisplay(c.display);
        test::RideSession ride(std::string("--virtual-time --seed 7 --data-dir ") + data + " " + c.flags);
        ride.send("step 50");
        ASSERT_EQ(ride.get("ConfigP accountId"), "5666");
        const auto libs = mappedLibraries(ride.pid());
        ASSERT_FALSE(libs.empty());
        for (const auto& l : libs) EXPECT_FALSE(isWindowLibrary(l)) << "mapped " << l;
        // Nor libcurl: it comes with the first web request.
        for (const auto& l : libs) EXPECT_EQ(l.find("libcurl"), std::string::npos) << "mapped " << l;
        EXPECT_EQ(ride.finish(), 0);
        for (const auto& l : ride.lines()) {
            const std::string t = lower(l);
            EXPECT_EQ(t.find("display"), std::string::npos) << l;
            EXPECT_EQ(t.find("headless"), std::string::npos) << l;
        }
    }
}

TEST(HeadlessStart, ARunThatWantsAWindowBecomesTheWindowPartInTheSameProcess) {
    // A display that cannot be opened: the window part starts, says so once and rides headless.
    setDisplay(":97");
    test::RideSession ride("--virtual-time --seed 7 --data-dir " + test::scratchDir("window-part").string());
    ride.send("step 50");
    ASSERT_EQ(ride.get("ConfigP accountId"), "5666");
    const auto libs = mappedLibraries(ride.pid());
    EXPECT_TRUE(std::any_of(libs.begin(), libs.end(), [](const std::string& l) { return l.find("libSDL2") != std::string::npos; }));
    EXPECT_EQ(ride.finish(), 0);
    const auto said = std::count_if(ride.lines().begin(), ride.lines().end(),
                                    [](const std::string& l) { return l.find("running headless") != std::string::npos; });
    EXPECT_EQ(said, 1);
}
