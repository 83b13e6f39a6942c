#pragma once
// A recorded ride: one telemetry line per machine reading, each with its time since the start,
// "<seconds>\t<line>". The lines are sent as recorded; only the times are checked.
#include <optional>
#include <string>
#include <vector>

namespace host {

class Replay {
public:
    struct Reading {
        double at = 0;       // seconds since the ride started
        std::string line;    // the telemetry line, unchanged
    };

    // nullopt with "<file>:<line>: <what>" when the file cannot be read or is not a recording.
    static std::optional<Replay> load(const std::string& path, std::string* error);
    static std::optional<Replay> parse(const std::string& text, const std::string& name, std::string* error);

    // The readings due by `seconds` that were not handed out yet, in order.
    std::vector<const Reading*> due(double seconds);
    bool finished() const { return next_ >= readings_.size(); }
    const std::vector<Reading>& readings() const { return readings_; }

private:
    std::vector<Reading> readings_;
    std::size_t next_ = 0;
};

} // namespace host
