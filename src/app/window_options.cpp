/*
 * Binds the window's command-line flags to a WindowOptions owned by the caller. The flags keep
 * references to it, so it must live until parsing is done.
 */
#include "app/window_options.hpp"

#include <CLI/CLI.hpp>

#include <charconv>

namespace app {

namespace {
constexpr int kMinSide = 16, kMaxSide = 16384;

// The whole text has to be one number in range: an empty text, "12a" and "+20" all give nullopt.
std::optional<int> side(std::string_view t) {
    int v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || v < kMinSide || v > kMaxSide) return std::nullopt;
    return v;
}
} // namespace

std::optional<WindowSize> parseWindowSize(std::string_view text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        auto w = side(text);
        // 1280 gives 1280x720. The derived height has its own check: a width of 28 gives 15 and is
        // refused, so 29 is the smallest lone width.
        if (!w || *w * 9 / 16 < kMinSide) return std::nullopt;
        return WindowSize{*w, *w * 9 / 16};
    }
    // Splits at the first x only, so "640x480x2" fails on its second part, "480x2".
    auto w = side(text.substr(0, x)), h = side(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return WindowSize{*w, *h};
}

void addWindowOptions(CLI::App& cli, WindowOptions& win) {
    cli.add_option_function<std::string>(
           "--window-size",
           [&win](const std::string& text) {
               auto s = parseWindowSize(text);
               if (!s) throw CLI::ValidationError("--window-size", "give WIDTHxHEIGHT (or a width alone for 16:9), 16 to 16384 each");
               win.width = s->width;
               win.height = s->height;
           },
           "window size in pixels, WIDTHxHEIGHT or a width for 16:9 (default: two thirds of the display)")
        ->type_name("WxH");
    cli.add_flag("--fullscreen", win.fullscreen, "open full screen (F11 toggles)");
    cli.add_option("--render-scale", win.renderScale, "3D resolution as a share of the window's, 0.25 to 1 (default: half on software GL)")
        ->check(CLI::Range(0.25, 1.0));
    cli.add_option("--screenshot", win.screenshotFile, "write a PNG of the window to this file");
    cli.add_option("--screenshot-at", win.screenshotAt, "module time in seconds for --screenshot");
}

} // namespace app
