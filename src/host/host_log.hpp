#pragma once
// The host log: every host call with the module time it came at, every frame, the run seed and
// the settings that shape a ride, written as a stdio host script, so that
// `ride --replay-host FILE --virtual-time` plays the run back exactly (the same texts to the
// host, the same ranking, the same upload but for the start time read from the wall clock).
// Any stdio script is a host log too. The header is comment lines the stdio host skips:
//
//   #@ seed 1234
//   #@ fps 60
//   # web-base-url http://127.0.0.1:8080/velto/api
//
// Seed and fps shape the ride and apply to a replay. The addresses only say where the run went:
// a replay talks to the addresses of its own settings, so replaying a user's log on another
// machine never sends a copy of the ride to the user's service.
// Frames of the standard length are written as `advance`, others as `step <ticks> [<count>]`.
// The credential and the data folder are never written. Room events are not in the log: a
// multiplayer ride replays only what the host did.
#include "engine/time/clock.hpp"
#include "host/settings.hpp"

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class HostLogWriter {
public:
    // Throws std::runtime_error when `path` cannot be written.
    HostLogWriter(const std::string& path, const Settings& settings, std::uint64_t seed, engine::Ticks frameTicks);
    ~HostLogWriter();
    HostLogWriter(const HostLogWriter&) = delete;
    HostLogWriter& operator=(const HostLogWriter&) = delete;

    void frame(engine::Ticks dt);
    void call(double moduleTime, std::string_view target, std::string_view op, std::string_view arg);
    // Another stdio command as it came ("get MainCanvas distance").
    void command(std::string_view line);

private:
    void flushFrames();
    std::ofstream out_;
    std::string path_;
    int fps_;
    engine::Ticks frameTicks_;
    long long standard_ = 0;          // standard frames not written yet
    engine::Ticks oddTicks_ = 0;      // a run of frames of another length
    long long oddCount_ = 0;
    bool warnedLineBreak_ = false;
};

// What the header of a host log sets; unset where it says nothing.
struct HostLogHeader {
    std::optional<std::uint64_t> seed;
    std::optional<int> fps;
};

// Reads the "#@" lines at the top of a log; the stream is left where it was.
HostLogHeader readHostLogHeader(std::istream& in);

} // namespace host
