/*
 * Loads a recorded ride into memory and hands out its readings as the ride's time passes. Parsing
 * rejects the whole recording at the first bad line and insists that times do not go backwards;
 * the forward-moving cursor in due depends on that order.
 */
#include "host/sim_replay.hpp"

#include "engine/util/text.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

namespace host {

std::optional<Replay> Replay::load(const std::string& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = path + ": cannot be opened";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return parse(ss.str(), path, error);
}

std::optional<Replay> Replay::parse(const std::string& text, const std::string& name, std::string* error) {
    Replay r;
    std::istringstream in(text);
    int n = 0;
    double last = 0;
    for (std::string l; std::getline(in, l);) {
        ++n;
        // The file is opened in binary mode, so a carriage return before the line feed may remain
        // and would otherwise end up in the telemetry line.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (engine::text::trim(l).empty() || l.front() == '#') continue;
        auto fail = [&](const std::string& what) -> std::optional<Replay> {
            if (error) *error = name + ":" + std::to_string(n) + ": " + what;
            return std::nullopt;
        };
        auto tab = l.find('\t');
        if (tab == std::string::npos) return fail("expected <seconds><TAB><telemetry line>");
        auto at = engine::text::parseDouble(engine::text::trim(std::string_view(l).substr(0, tab)));
        if (!at || !std::isfinite(*at) || *at < 0) return fail("the time '" + l.substr(0, tab) + "' is not a number of seconds");
        // Equal times pass, so several readings may share one moment.
        if (*at < last) return fail("the time " + l.substr(0, tab) + " is earlier than the reading before it");
        last = *at;
        r.readings_.push_back({*at, l.substr(tab + 1)});
    }
    if (r.readings_.empty()) {
        if (error) *error = name + ": holds no readings";
        return std::nullopt;
    }
    return r;
}

// The pointers lead into readings_ and must not outlive it. With readings at 0, 0.5 and 1,
// due(0.6) returns the first two and a later due(1) only the third.
std::vector<const Replay::Reading*> Replay::due(double seconds) {
    std::vector<const Reading*> out;
    while (next_ < readings_.size() && readings_[next_].at <= seconds) out.push_back(&readings_[next_++]);
    return out;
}

} // namespace host
