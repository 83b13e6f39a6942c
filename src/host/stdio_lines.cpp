/*
 * Cuts a byte stream into lines and turns one line into a command for the stdio host's session.
 * Chunks of any size go in through feed, whole lines queue up, and next hands them out in order;
 * finish has to follow the last chunk so that an unterminated line still comes out. The splitter
 * takes no lock, so a caller that feeds and reads from different threads must hold its own.
 * parseCommand keeps no state: it picks a parser by the first word, and bad input comes back as a
 * Bad command with a message, not as an exception.
 */
#include "host/stdio_lines.hpp"

#include "engine/util/text.hpp"

namespace host {

// A chunk may end in mid-line or hold several lines; the unfinished tail stays in partial_ for the
// next call.
void LineSplitter::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        auto nl = bytes.find('\n');
        std::string_view piece = bytes.substr(0, nl);
        if (!overflow_) {
            // The bound covers the line without its newline, but a '\r' still counts: with a bound
            // of 10, ten characters and "\r\n" overflow. The text so far is freed and the rest
            // skipped up to the newline, so an endless line cannot eat memory.
            if (partial_.size() + piece.size() > max_) {
                overflow_ = true;
                partial_.clear();
                partial_.shrink_to_fit();
            } else {
                partial_.append(piece);
            }
        }
        if (nl == std::string_view::npos) return;
        endLine();
        bytes.remove_prefix(nl + 1);
    }
}

void LineSplitter::finish() {
    // An overflowed line has an empty partial_, so the flag must be tested too or its report would
    // be lost.
    if (!partial_.empty() || overflow_) endLine();
}

void LineSplitter::endLine() {
    // Stripped here and not in feed, because '\r' and '\n' may arrive in different chunks.
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    // Counted before the move empties partial_; next subtracts the same size again. An overflowed
    // line adds 0 bytes but still takes a place in the queue.
    waitingBytes_ += partial_.size();
    lines_.push_back({std::move(partial_), overflow_});
    // A moved-from string has no guaranteed content, so it is cleared before the next line starts.
    partial_.clear();
    overflow_ = false;
}

bool LineSplitter::next(Line& out) {
    if (lines_.empty()) return false;
    out = std::move(lines_.front());
    lines_.pop_front();
    waitingBytes_ -= out.text.size();
    return true;
}

namespace {

std::optional<double> seconds(std::string_view s) {
    auto v = engine::text::parseDouble(engine::text::trim(s));   // finite, or nothing
    if (!v || *v < 0 || *v > kMaxCommandSeconds) return std::nullopt;
    return v;
}

Command bad(std::string e) {
    Command c;
    c.verb = Command::Verb::Bad;
    c.error = std::move(e);
    return c;
}

std::string boundText() { return "from 0 to " + engine::text::number(kMaxCommandSeconds); }

Command parseCall(std::string_view rest) {
    // call <object> <operation> [<argument>]: the argument is everything after the single
    // space that follows the operation, so it may be empty or hold spaces and commas.
    auto a = rest.find(' ');
    // A leading space gives a == 0, an empty object name.
    if (a == std::string_view::npos || a == 0) return bad("call needs an object and an operation");
    Command c;
    c.verb = Command::Verb::Call;
    c.target = rest.substr(0, a);
    std::string_view tail = rest.substr(a + 1);
    auto b = tail.find(' ');
    c.op = tail.substr(0, b);
    c.arg = b == std::string_view::npos ? std::string_view{} : tail.substr(b + 1);
    if (c.op.empty()) return bad("call needs an operation");
    return c;
}

Command parseWait(std::string_view rest) {
    // wait host <text> <max seconds>
    if (rest.substr(0, 5) != "host ") return bad("wait understands: wait host <text> <max seconds>");
    rest.remove_prefix(5);
    // The last space splits off the bound, so the text may hold spaces: "ride is over 5" waits 5
    // seconds for "ride is over".
    auto sp = rest.rfind(' ');
    if (sp == std::string_view::npos) return bad("wait host needs a text and a bound");
    auto bound = seconds(rest.substr(sp + 1));
    if (!bound) return bad("wait host needs a bound in seconds " + boundText());
    Command c;
    c.verb = Command::Verb::Wait;
    c.text = rest.substr(0, sp);
    c.seconds = *bound;
    return c;
}

Command parseSeconds(Command::Verb verb, std::string_view rest, const char* what) {
    auto s = seconds(rest);
    if (!s) return bad(std::string(what) + " needs a number of seconds " + boundText());
    Command c;
    c.verb = verb;
    c.seconds = *s;
    return c;
}

// A command whose one argument is the rest of the line, trimmed, and may not be empty.
Command parseText(Command::Verb verb, std::string_view rest, const char* usage) {
    Command c;
    c.verb = verb;
    c.text = engine::text::trim(rest);
    if (c.text.empty()) return bad(usage);
    return c;
}

Command parseStep(std::string_view rest) {
    // step <ticks> [<count>]: the frames of a host log that were not of the standard length.
    const auto parts = engine::text::split(engine::text::trim(rest), ' ');
    const char* usage = "step needs a number of clock ticks and, for more than one frame, a count";
    if (parts.empty() || parts.size() > 2) return bad(usage);
    Command c;
    c.verb = Command::Verb::Step;
    if (auto ticks = engine::text::parseInt(parts[0])) c.ticks = *ticks;
    if (parts.size() == 2) {
        auto count = engine::text::parseInt(parts[1]);
        // An unreadable count becomes 0, which the range check below refuses; a missing one keeps
        // the default.
        c.count = count ? *count : 0;
    }
    // At these limits ticks times count is at most 10^16, which fits in 64 bits. The session
    // bounds the total running time itself.
    if (c.ticks < 1 || c.ticks > 1'000'000'000 || c.count < 1 || c.count > 10'000'000) return bad(usage);
    return c;
}

} // namespace

Command parseCommand(std::string_view l) {
    // The blank test comes first, since front() on an empty view is undefined. A '#' counts in the
    // first column alone: " # x" has an empty verb and ends as unknown.
    if (engine::text::trim(l).empty() || l.front() == '#') return {};
    auto sp = l.find(' ');
    std::string_view verb = l.substr(0, sp);
    std::string_view rest = sp == std::string_view::npos ? std::string_view{} : l.substr(sp + 1);
    if (verb == "quit") return Command{Command::Verb::Quit, {}, {}, {}, {}, 0, {}};
    if (verb == "call") return parseCall(rest);
    if (verb == "advance") return parseSeconds(Command::Verb::Advance, rest, "advance");
    if (verb == "wait") return parseWait(rest);
    if (verb == "settle") return parseSeconds(Command::Verb::Settle, rest, "settle");
    if (verb == "pace") return parseSeconds(Command::Verb::Pace, rest, "pace");
    if (verb == "step") return parseStep(rest);
    if (verb == "screenshot") return parseText(Command::Verb::Screenshot, rest, "screenshot needs a file name");
    if (verb == "key") return parseText(Command::Verb::Key, rest, "key needs the name of a key");
    if (verb == "click") return parseText(Command::Verb::Click, rest, "click needs an object");
    if (verb == "get") return parseText(Command::Verb::Get, rest, "get needs a target");
    if (verb == "type") {
        // type <object> <text>: the text is the rest of the line, spaces included.
        Command c;
        c.verb = Command::Verb::Type;
        auto a = rest.find(' ');
        c.target = rest.substr(0, a);
        // Not trimmed, and it may be empty: "type Name" types an empty text.
        c.text = a == std::string_view::npos ? std::string_view{} : rest.substr(a + 1);
        if (c.target.empty()) return bad("type needs an object and a text");
        return c;
    }
    // Keeps the answer short when a long line without spaces arrives: of 100 bytes, 80 are shown,
    // then "...".
    std::string shown(verb.substr(0, 80));
    return bad("unknown command '" + shown + (verb.size() > 80 ? "...'" : "'"));
}

} // namespace host
