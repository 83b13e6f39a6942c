/*
 * Turns a profile text into a list of speed segments and answers which speed to aim for at a given
 * time. The parser gives back a whole profile or none, and it refuses durations that are not above
 * zero, which the lookup relies on when it divides by them. The lookup walks the list from its
 * start and remembers no position, so times may be asked for in any order.
 */
#include "host/sim_profile.hpp"

#include "engine/util/text.hpp"

#include <cmath>

namespace host {

namespace {
constexpr double kMaxSpeed = 120;           // km/h: beyond any human on these machines
constexpr double kMaxSegment = 24 * 3600;   // a day
}

SpeedProfile SpeedProfile::standard() {
    SpeedProfile p;
    p.segments_ = {{60, 15, 22}, {120, 22, 25}, {60, 32, 32}};
    return p;
}

std::optional<SpeedProfile> SpeedProfile::parse(std::string_view text, std::string* error) {
    auto fail = [&](std::string e) -> std::optional<SpeedProfile> {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    using engine::text::parseDouble;
    using engine::text::trim;
    if (trim(text).empty()) return fail("the speed profile is empty; give segments such as 60:15-22,240:24,60:32");
    SpeedProfile p;
    int n = 0;
    for (std::string_view raw : engine::text::split(text, ',')) {
        ++n;
        std::string where = "segment " + std::to_string(n) + " '" + std::string(raw) + "'";
        std::string_view seg = trim(raw);
        auto colon = seg.find(':');
        if (colon == std::string_view::npos) return fail(where + " needs the form seconds:speed or seconds:from-to");
        auto secs = parseDouble(trim(seg.substr(0, colon)));
        // The test is written as not above 0 so that a NaN, which fails every comparison, is
        // refused along with zero and negative values.
        if (!secs || !(*secs > 0) || *secs > kMaxSegment)
            return fail(where + ": the duration must be a number of seconds above 0 and at most a day");
        std::string_view speeds = trim(seg.substr(colon + 1));
        // A '-' after the first character separates a ramp's two ends; a leading one would be a sign.
        auto dash = speeds.find('-', 1);
        auto from = parseDouble(trim(speeds.substr(0, dash)));
        // Without a dash both ends are equal, so 240:24 becomes a ramp from 24 to 24.
        auto to = dash == std::string_view::npos ? from : parseDouble(trim(speeds.substr(dash + 1)));
        if (!from || !to || !std::isfinite(*from) || !std::isfinite(*to) || *from < 0 || *to < 0 || *from > kMaxSpeed || *to > kMaxSpeed)
            return fail(where + ": the speed must be a number of km/h from 0 to " + engine::text::number(kMaxSpeed));
        p.segments_.push_back({*secs, *from, *to});
    }
    return p;
}

double SpeedProfile::targetAt(double t) const {
    if (segments_.empty()) return 0;
    if (t < 0) t = 0;
    for (const Segment& s : segments_) {
        // In the standard profile, t = 90 first loses the 60 s warm-up; 30 of the next 120 s then
        // give 22 + 3 * 0.25 = 22.75 km/h.
        if (t < s.seconds) return s.from + (s.to - s.from) * (t / s.seconds);
        t -= s.seconds;
    }
    return segments_.back().to;
}

double SpeedProfile::totalSeconds() const {
    double s = 0;
    for (auto& g : segments_) s += g.seconds;
    return s;
}

} // namespace host
