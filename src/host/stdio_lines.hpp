#pragma once
// Turns the bytes a host writes on standard input into command lines, and a line into the
// command it asks for. Pure functions of their input, so the stdio host can be tried with any
// bytes at all.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Splits a byte stream at '\n' (a '\r' before it is dropped). A line longer than the cap is not
// kept whole: it comes out once as `tooLong`, so a host that never ends a line cannot grow memory.
class LineSplitter {
public:
    static constexpr std::size_t kMaxLine = 1 << 20;
    struct Line {
        std::string text;
        bool tooLong = false;
    };
    explicit LineSplitter(std::size_t maxLine = kMaxLine) : max_(maxLine) {}

    void feed(std::string_view bytes);
    // At the end of input a last line without its '\n' still counts.
    void finish();
    bool next(Line& out);
    std::size_t waiting() const { return lines_.size(); }
    // Bytes of the lines waiting, so a reader can bound the memory they hold, not only their count.
    std::size_t waitingBytes() const { return waitingBytes_; }

private:
    void endLine();
    std::size_t max_;
    std::string partial_;
    bool overflow_ = false;
    std::deque<Line> lines_;
    std::size_t waitingBytes_ = 0;
};

// The longest stretch of time one command may run, so no line can stall the host for good.
inline constexpr double kMaxCommandSeconds = 21600;   // six hours

struct Command {
    enum class Verb { None, Quit, Call, Advance, Wait, Settle, Get, Type, Step, Screenshot, Key, Click, Pace, Bad };
    Verb verb = Verb::None;        // None: a blank line or a comment
    std::string_view target, op, arg, text;   // type: target and text; screenshot: file; key: key name; click: object
    double seconds = 0;            // advance, wait, settle, pace
    std::string error;             // Bad: what to tell the host
    long long ticks = 0, count = 1;  // step: frames of exactly `ticks` clock ticks, `count` of them
};

// Views in the result point into `line`.
Command parseCommand(std::string_view line);

} // namespace host
