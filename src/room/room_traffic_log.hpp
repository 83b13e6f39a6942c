#pragma once
// What the room link says in the log about the events it gets and sends: one line when an event
// name comes (or goes) for the first time in a window of about ten seconds, and while it keeps
// coming one summary line per window, so position reports at their steady rate add a line every
// ten seconds, not five a second. A window ends at the first event after its ten seconds (or at
// a disconnect), so its summaries are written in a frame that has traffic anyway and a quiet
// frame costs nothing. Names and frame sizes only, never payloads: they carry chat lines and ids.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace room {

class RoomTrafficLog {
public:
    static constexpr double kWindowSeconds = 10;
    // Names told apart per direction; a server inventing names adds up under one entry beyond.
    static constexpr std::size_t kMaxNames = 64;
    static constexpr std::size_t kMaxNameBytes = 64;

    // The lines to log for an event at module time `now`: the summaries of a window that is
    // over, then the event's own line if it is the first of its name in this window.
    std::vector<std::string> note(std::string_view event, bool outgoing, std::size_t frameBytes, double now);
    // Ends the window now (the link went quiet) and returns its summaries.
    std::vector<std::string> endWindow(double now);

private:
    struct Tally {
        bool seenThisWindow = false;
        std::uint64_t more = 0;     // events after the first of the window
        std::uint64_t bytes = 0;    // and their frames' bytes
    };
    using Tallies = std::map<std::string, Tally, std::less<>>;
    void summarise(double now, std::vector<std::string>& lines);
    Tallies got_, sent_;
    double windowStart_ = 0;
    bool started_ = false;
};

} // namespace room
