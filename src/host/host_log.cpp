/*
 * Turns a run into lines that a replay can read back, and reads the header of such a file. Frames
 * are counted as they come, not written; flushFrames() turns the pending run into advance or step
 * lines and has to run before a call or command line is written, so that the lines keep the order
 * in which things happened. Between calls at most one of standard_ and oddCount_ is above zero.
 */
#include "host/host_log.hpp"

#include "engine/util/text.hpp"
#include "host/stdio_lines.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <stdexcept>

namespace host {

HostLogWriter::HostLogWriter(const std::string& path, const Settings& s, std::uint64_t seed, engine::Ticks frameTicks)
    : out_(path, std::ios::out | std::ios::trunc), path_(path), fps_(s.fps), frameTicks_(frameTicks) {
    if (!out_) throw std::runtime_error("cannot write the host log " + path + ": " + std::strerror(errno));
    out_ << "# ride host log: ride --replay-host " << path << " --virtual-time\n"
         << "#@ seed " << seed << "\n"
         << "#@ fps " << s.fps << "\n"
         << "# web-base-url " << s.deployment.webBaseUrl << "\n"
         << "# room-server-url " << s.deployment.roomServerUrl << "\n"
         << "# default-avatar " << s.deployment.defaultAvatar << "\n";
    // Hands the header to the system now, so it survives a crash that comes before the first call.
    out_.flush();
}

// Frames that came after the last call or command exist as counts until this writes them.
HostLogWriter::~HostLogWriter() {
    flushFrames();
    out_.flush();
}

// Equal frames in a row are merged. With frameTicks_ 50, the frames 50, 50, 70, 70, 50 give an
// advance of two frames, then "step 70 2", then a new standard run that is still pending.
void HostLogWriter::frame(engine::Ticks dt) {
    if (dt == frameTicks_) {
        if (oddCount_) flushFrames();
        ++standard_;
        return;
    }
    if (standard_ || (oddCount_ && oddTicks_ != dt)) flushFrames();
    oddTicks_ = dt;
    ++oddCount_;
}

void HostLogWriter::flushFrames() {
    // One advance runs at most the stdio host's bound for a command.
    const long long most = static_cast<long long>(kMaxCommandSeconds) * fps_;
    // Frames become seconds here: 90 frames at 60 fps are an advance of 1.5 seconds. A longer run
    // than `most` is split over several lines.
    while (standard_ > 0) {
        const long long n = std::min(standard_, most);
        out_ << "advance " << engine::text::number(static_cast<double>(n) / fps_) << "\n";
        standard_ -= n;
    }
    if (oddCount_) {
        out_ << "step " << oddTicks_;
        if (oddCount_ > 1) out_ << " " << oddCount_;
        out_ << "\n";
        oddCount_ = 0;
    }
}

void HostLogWriter::call(double moduleTime, std::string_view target, std::string_view op, std::string_view arg) {
    // The frames before this call must stand above it, or a replay would make the call too early.
    flushFrames();
    char at[48];
    std::snprintf(at, sizeof at, "# %.3f s\n", moduleTime);
    out_ << at;
    // The argument comes last on the line and may hold spaces; a space in the object name would
    // shift what follows it.
    if (arg.find_first_of("\r\n") != std::string_view::npos || target.find(' ') != std::string_view::npos) {
        // A line-based log cannot carry it; say so where it happened rather than replay a different call.
        out_ << "# not replayable: a call of " << op << " whose object name or argument a line cannot hold\n";
        out_.flush();
        return;
    }
    out_ << "call " << target << " " << op;
    if (!arg.empty()) out_ << " " << arg;
    out_ << "\n";
    out_.flush();   // a crash after this call keeps it in the log
}

void HostLogWriter::command(std::string_view line) {
    if (line.find_first_of("\r\n") != std::string_view::npos) return;
    flushFrames();
    out_ << line << "\n";
    out_.flush();
}

// A value that does not parse or is out of range leaves its field unset.
HostLogHeader readHostLogHeader(std::istream& in) {
    HostLogHeader h;
    const auto start = in.tellg();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.rfind("#@ ", 0) != 0) {
            if (line.front() == '#') continue;
            break;   // the first command ends the header
        }
        std::string_view rest = std::string_view(line).substr(3);
        auto sp = rest.find(' ');
        std::string_view key = rest.substr(0, sp);
        std::string value(sp == std::string_view::npos ? std::string_view{} : engine::text::trim(rest.substr(sp + 1)));
        if (key == "seed") {
            std::uint64_t v = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // The whole value must be a number, so "12x" is ignored, and so is 0, which in
            // Settings asks for a fresh seed.
            if (ec == std::errc() && end == value.data() + value.size() && v > 0) h.seed = v;
        } else if (key == "fps") {
            if (auto v = engine::text::parseInt(value); v && *v >= 1 && *v <= 1000) h.fps = static_cast<int>(*v);
        }
    }
    // Reading to the end sets the fail bit, and seekg does nothing while that is set.
    in.clear();
    in.seekg(start);
    return h;
}

} // namespace host
