#include "host/stdio_host.hpp"

#include "engine/util/text.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

class Session {
public:
    Session(Runtime& rt, std::ostream& out) : rt_(rt), out_(out), start_(Clock::now()) {
        virtual_ = rt.settings().virtualTime;
        rt_.onHostText = [this](std::string_view t) {
            line("host", std::string(t));
            lastHost_.emplace_back(t);
        };
        rt_.world().onSceneActivated = [this](const std::string& s) { line("scene", s); };
        if (rt.settings().printLog)
            rt_.world().log().addReceiver([this](std::string_view t, engine::LogLevel, std::string_view) { line("log", std::string(t)); });
    }

    // Returns false on quit.
    bool command(std::string_view raw) {
        if (rt_.quitRequested) return false;
        std::string_view l = raw;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (engine::text::trim(l).empty() || l.front() == '#') return true;
        auto sp = l.find(' ');
        std::string_view verb = l.substr(0, sp);
        std::string_view rest = sp == std::string_view::npos ? std::string_view{} : l.substr(sp + 1);
        if (verb == "quit") return false;
        if (verb == "call") return doCall(rest), true;
        if (verb == "advance") return doAdvance(rest), true;
        if (verb == "wait") return doWait(rest), true;
        if (verb == "settle") return doSettle(rest), true;
        if (verb == "get") return doGet(rest), true;
        if (verb == "type") return doType(rest), true;
        error("unknown command '" + std::string(verb) + "'");
        return true;
    }

    // Frames run on their own between commands when the host is paced by the wall clock.
    void idleFrame() { wallFrame(); }

private:
    double now() const {
        if (virtual_) return rt_.world().time();
        return std::chrono::duration<double>(Clock::now() - start_).count();
    }

    void line(std::string_view kind, const std::string& text) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", now());
        out_ << t << ' ' << kind << ' ' << text << '\n';
        out_.flush();
    }
    void error(const std::string& e) { line("error", e); }

    void doCall(std::string_view rest) {
        // call <object> <operation> [<argument>]: the argument is everything after the single
        // space that follows the operation, so it may be empty or hold spaces and commas.
        auto a = rest.find(' ');
        if (a == std::string_view::npos || a == 0) return error("call needs an object and an operation");
        std::string_view target = rest.substr(0, a);
        std::string_view tail = rest.substr(a + 1);
        auto b = tail.find(' ');
        std::string_view op = tail.substr(0, b);
        std::string_view arg = b == std::string_view::npos ? std::string_view{} : tail.substr(b + 1);
        if (op.empty()) return error("call needs an operation");
        if (auto err = rt_.call(target, op, arg)) error(*err);
    }

    void doType(std::string_view rest) {
        // type <object> <text>: the text is the rest of the line, spaces included.
        auto a = rest.find(' ');
        std::string_view target = rest.substr(0, a);
        std::string_view text = a == std::string_view::npos ? std::string_view{} : rest.substr(a + 1);
        if (target.empty()) return error("type needs an object and a text");
        if (auto err = rt_.type(target, text)) error(*err);
    }

    std::optional<double> seconds(std::string_view s) {
        auto v = engine::text::parseDouble(engine::text::trim(s));
        if (!v || *v < 0 || *v > 1e7) return std::nullopt;
        return v;
    }

    void virtualFrame() { rt_.frame(rt_.frameTicks()); }

    // One frame paced by the wall clock: sleeps to the frame's slot, then steps by the time
    // that really passed (in virtual time, by exactly one frame).
    void wallFrame() {
        auto& clock = rt_.world().clock();
        auto frameDur = std::chrono::duration<double>(1.0 / double(rt_.settings().fps));
        nextSlot_ = std::max(nextSlot_, Clock::now());
        std::this_thread::sleep_until(nextSlot_);
        nextSlot_ += std::chrono::duration_cast<Clock::duration>(frameDur);
        if (virtual_) return virtualFrame();
        double target = std::chrono::duration<double>(Clock::now() - start_).count();
        engine::Ticks due = clock.toTicks(target) - clock.now();
        if (due > 0) rt_.frame(due);
    }

    void doAdvance(std::string_view rest) {
        auto s = seconds(rest);
        if (!s) return error("advance needs a number of seconds");
        if (virtual_) {
            long n = std::lround(*s * rt_.settings().fps);
            for (long i = 0; i < n && !rt_.quitRequested; ++i) virtualFrame();
        } else {
            auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*s));
            while (Clock::now() < end && !rt_.quitRequested) wallFrame();
        }
    }

    void doWait(std::string_view rest) {
        // wait host <text> <max seconds>
        if (rest.substr(0, 5) != "host ") return error("wait understands: wait host <text> <max seconds>");
        rest.remove_prefix(5);
        auto sp = rest.rfind(' ');
        if (sp == std::string_view::npos) return error("wait host needs a text and a bound");
        std::string text(rest.substr(0, sp));
        auto bound = seconds(rest.substr(sp + 1));
        if (!bound) return error("wait host needs a bound in seconds");
        lastHost_.clear();
        double end = now() + *bound;
        auto seen = [&] {
            for (auto& h : lastHost_) if (h == text) return true;
            return false;
        };
        while (!seen() && !rt_.quitRequested) {
            if (now() >= end - 1e-9) return error("'" + text + "' was not sent within " + engine::text::number(*bound) + " s");
            virtual_ ? virtualFrame() : wallFrame();
        }
    }

    void doSettle(std::string_view rest) {
        auto bound = seconds(rest);
        if (!bound) return error("settle needs a bound in seconds");
        auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*bound));
        // At least one frame, so work that the last command queued gets going.
        do {
            wallFrame();
        } while (!rt_.world().mainQueue().idle() && Clock::now() < end);
    }

    void doGet(std::string_view rest) {
        rest = engine::text::trim(rest);
        if (rest.empty()) return error("get needs a target");
        // Object names may hold spaces ("Player 1(Clone)"): try the first word as the target,
        // then everything but the last word, then the whole text as an object's name.
        auto sp = rest.find(' ');
        std::vector<std::pair<std::string_view, std::string_view>> tries{
            {rest.substr(0, sp), sp == std::string_view::npos ? std::string_view{} : engine::text::trim(rest.substr(sp + 1))}};
        if (sp != std::string_view::npos) {
            auto last = rest.rfind(' ');
            tries.push_back({rest.substr(0, last), rest.substr(last + 1)});
            tries.push_back({rest, {}});
        }
        std::string err;
        for (std::size_t i = 0; i < tries.size(); ++i) {
            auto [target, field] = tries[i];
            auto v = rt_.get(target, field, i == 0 ? &err : nullptr);
            if (!v) continue;
            std::string head(target);
            if (!field.empty()) head += " " + std::string(field);
            return line("get", head + " " + *v);
        }
        error(err);   // the plain reading's complaint says most
    }

    Runtime& rt_;
    std::ostream& out_;
    Clock::time_point start_;
    Clock::time_point nextSlot_{};
    bool virtual_ = false;
    std::vector<std::string> lastHost_;
};

// Reads standard input on its own thread, so frames keep running while the host is quiet.
class LineReader {
public:
    explicit LineReader(std::istream& in) : thread_([this, &in] {
        std::string l;
        while (std::getline(in, l)) {
            std::lock_guard lk(mu_);
            lines_.push_back(std::move(l));
        }
        std::lock_guard lk(mu_);
        eof_ = true;
    }) {}
    ~LineReader() { thread_.detach(); }
    // Returns false when no line is waiting; sets eof at the end of input.
    bool next(std::string& l, bool& eof) {
        std::lock_guard lk(mu_);
        eof = eof_ && lines_.empty();
        if (lines_.empty()) return false;
        l = std::move(lines_.front());
        lines_.pop_front();
        return true;
    }

private:
    std::mutex mu_;
    std::deque<std::string> lines_;
    bool eof_ = false;
    std::thread thread_;
};

} // namespace

int runStdioHost(Runtime& rt, std::istream& in, std::ostream& out) {
    Session s(rt, out);
    rt.world().flush();  // the first scene opens at time 0
    if (rt.settings().virtualTime) {
        std::string l;
        while (std::getline(in, l))
            if (!s.command(l)) break;
        return 0;
    }
    LineReader reader(in);
    for (;;) {
        std::string l;
        bool eof = false;
        while (reader.next(l, eof))
            if (!s.command(l)) return 0;
        if (eof || rt.quitRequested) return 0;
        s.idleFrame();
    }
}

} // namespace host
