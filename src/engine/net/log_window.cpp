#include "engine/net/log_window.hpp"

#include "engine/util/text.hpp"

#include <cmath>

namespace engine::net {

std::vector<LogWindow::Line> LogWindow::note(std::string_view kind, std::string text, bool error, double now) {
    std::vector<Line> lines;
    if (!started_) {
        started_ = true;
        windowStart_ = now;
    } else if (!(now - windowStart_ < kWindowSeconds)) {
        summarise(now, lines);
    }
    auto it = tallies_.find(kind);
    if (it == tallies_.end()) {
        std::string key = tallies_.size() < kMaxKinds ? std::string(kind) : "(other lines)";
        it = tallies_.try_emplace(std::move(key)).first;
    }
    Tally& t = it->second;
    if (t.seenThisWindow) {
        ++t.more;
        t.error = t.error || error;
    } else {
        t.seenThisWindow = true;
        t.error = error;
        lines.push_back({std::move(text), error});
    }
    return lines;
}

std::vector<LogWindow::Line> LogWindow::flush(double now) {
    std::vector<Line> lines;
    if (started_) summarise(now, lines);
    return lines;
}

void LogWindow::summarise(double now, std::vector<Line>& lines) {
    const std::string span = engine::text::number(std::round((now - windowStart_) * 10) / 10);
    windowStart_ = now;
    for (auto& [kind, t] : tallies_) {
        // A kind said once in the window said so already, and after a quiet window the next
        // line of it is said in full again; one that keeps coming is only counted.
        if (t.more == 0) {
            t.seenThisWindow = false;
            continue;
        }
        lines.push_back({kind + ": " + std::to_string(t.more) + " more in " + span + " s", t.error});
        t.more = 0;
    }
}

} // namespace engine::net
