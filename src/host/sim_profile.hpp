#pragma once
// The rider's target speed over the ride: segments of "seconds:speed" (a steady target) or
// "seconds:from-to" (a linear ramp), in km/h. After the last segment its end speed holds.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class SpeedProfile {
public:
    struct Segment {
        double seconds = 0;
        double from = 0, to = 0;   // km/h at the segment's start and end
    };

    // Warm-up rising from 15, a steady stretch around 22 to 25, a sprint at 32.
    static SpeedProfile standard();
    // nullopt with a message that names the bad segment when the text is not a profile.
    static std::optional<SpeedProfile> parse(std::string_view text, std::string* error);

    double targetAt(double seconds) const;   // km/h
    double totalSeconds() const;
    const std::vector<Segment>& segments() const { return segments_; }

private:
    std::vector<Segment> segments_;
};

} // namespace host
