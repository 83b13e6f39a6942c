#pragma once
// Repeated log lines in few, as the room link logs its events: the first line of a kind in a
// window of about ten seconds is said in full, later ones of that kind are only counted, and
// the count is said in one line when the window is over (at the next line after it) or the
// window is flushed. A peer sending thousands of bad frames a second so adds a line every ten
// seconds, not thousands, and nothing piles up for the main thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine::net {

class LogWindow {
public:
    static constexpr double kWindowSeconds = 10;
    // Kinds told apart; beyond them lines add up under one entry.
    static constexpr std::size_t kMaxKinds = 64;

    struct Line {
        std::string text;
        bool error = false;
    };

    // The lines to say for a line of `kind` (its full `text`) at `now` seconds: the counts of a
    // window that is over, then the line itself if it is the first of its kind in this window.
    std::vector<Line> note(std::string_view kind, std::string text, bool error, double now);
    // Ends the window now and returns its counts.
    std::vector<Line> flush(double now);

private:
    struct Tally {
        bool seenThisWindow = false;
        bool error = false;
        std::uint64_t more = 0;   // lines after the first of the window
    };
    void summarise(double now, std::vector<Line>& lines);
    std::map<std::string, Tally, std::less<>> tallies_;
    double windowStart_ = 0;
    bool started_ = false;
};

} // namespace engine::net
