#include "room/room_traffic_log.hpp"

#include "engine/core/assert.hpp"
#include "engine/util/text.hpp"

#include <cmath>

namespace room {

namespace {

// A name as a log line can hold it: at most kMaxNameBytes, cut at a character's start, with
// line breaks and other control bytes shown as '?'.
std::string printable(std::string_view name) {
    std::size_t end = name.size();
    if (end > RoomTrafficLog::kMaxNameBytes) {
        end = RoomTrafficLog::kMaxNameBytes;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    }
    std::string out(name.substr(0, end));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

const char* verb(bool outgoing) { return outgoing ? "sent" : "got"; }

} // namespace

std::vector<std::string> RoomTrafficLog::note(std::string_view event, bool outgoing, std::size_t frameBytes, double now) {
    std::vector<std::string> lines;
    if (!started_) {
        started_ = true;
        windowStart_ = now;
    } else if (now - windowStart_ >= kWindowSeconds) {
        summarise(now, lines);
    }
    Tallies& tallies = outgoing ? sent_ : got_;
    auto it = tallies.find(event);
    if (it == tallies.end()) {
        std::string name = tallies.size() < kMaxNames ? printable(event) : "(other names)";
        it = tallies.try_emplace(std::move(name)).first;
    }
    // Names beyond the first kMaxNames share one tally: a room naming endless events costs a
    // bounded log.
    RIDE_ASSERT(tallies.size() <= kMaxNames + 1);
    Tally& t = it->second;
    if (t.seenThisWindow) {
        ++t.more;
        t.bytes += frameBytes;
    } else {
        t.seenThisWindow = true;
        lines.push_back("room: " + std::string(verb(outgoing)) + " " + it->first + " (" + std::to_string(frameBytes) + " bytes)");
    }
    return lines;
}

std::vector<std::string> RoomTrafficLog::endWindow(double now) {
    std::vector<std::string> lines;
    if (started_) summarise(now, lines);
    return lines;
}

void RoomTrafficLog::summarise(double now, std::vector<std::string>& lines) {
    const std::string span = engine::text::number(std::round((now - windowStart_) * 10) / 10);
    windowStart_ = now;
    for (bool outgoing : {false, true}) {
        for (auto& [name, t] : outgoing ? sent_ : got_) {
            // A name that came once in the window said so already; after a quiet window the
            // next one is said at once again.
            if (t.more == 0) {
                t.seenThisWindow = false;
                continue;
            }
            lines.push_back("room: " + std::string(verb(outgoing)) + " " + name + ", " + std::to_string(t.more) + " more in " +
                            span + " s (" + std::to_string(t.bytes) + " bytes)");
            t.more = 0;
            t.bytes = 0;
        }
    }
}

} // namespace room
