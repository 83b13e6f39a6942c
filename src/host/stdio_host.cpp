#include "host/stdio_host.hpp"

#include "engine/util/text.hpp"

#include "host/stdio_lines.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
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
            logReceiver_ = rt_.world().log().addReceiver(
                [this](std::string_view t, engine::LogLevel, std::string_view) { line("log", std::string(t)); });
    }
    // The runtime outlives the session: nothing it calls later may reach a session that is gone.
    ~Session() {
        rt_.onHostText = nullptr;
        rt_.world().onSceneActivated = nullptr;
        if (logReceiver_) rt_.world().log().removeReceiver(logReceiver_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Returns false on quit.
    bool command(const LineSplitter::Line& input) {
        if (rt_.quitRequested) return false;
        if (input.tooLong) {
            error("a line over " + std::to_string(LineSplitter::kMaxLine) + " bytes was dropped");
            return true;
        }
        std::string_view l = input.text;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        Command c = parseCommand(l);
        switch (c.verb) {
        case Command::Verb::None: return true;
        case Command::Verb::Quit: return false;
        case Command::Verb::Bad: error(c.error); return true;
        case Command::Verb::Call: doCall(c); return true;
        case Command::Verb::Advance: doAdvance(c.seconds); return true;
        case Command::Verb::Wait: doWait(std::string(c.text), c.seconds); return true;
        case Command::Verb::Settle: doSettle(c.seconds); return true;
        case Command::Verb::Get: doGet(c.text); return true;
        case Command::Verb::Type:
            if (auto err = rt_.type(c.target, c.text)) error(*err);
            return true;
        case Command::Verb::Step: doStep(c.ticks, c.count); return true;
        case Command::Verb::Pace: doPace(c.seconds); return true;
        case Command::Verb::Screenshot: doScreenshot(std::string(c.text)); return true;
        case Command::Verb::Key: doKey(std::string(c.text)); return true;
        case Command::Verb::Click: doClick(std::string(c.text)); return true;
        }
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

    void doCall(const Command& c) {
        if (auto err = rt_.call(c.target, c.op, c.arg)) error(*err);
    }

    void virtualFrame() { rt_.frame(rt_.frameTicks()); }

    // One frame paced by the wall clock: sleeps to the frame's slot, then steps by the time
    // that really passed (in virtual time, by exactly one frame).
    void wallFrame() {
        auto frameDur = std::chrono::duration<double>(1.0 / double(rt_.settings().fps));
        nextSlot_ = std::max(nextSlot_, Clock::now());
        std::this_thread::sleep_until(nextSlot_);
        nextSlot_ += std::chrono::duration_cast<Clock::duration>(frameDur);
        if (virtual_) return virtualFrame();
        rt_.frameToWallClock(start_);
    }

    void doAdvance(double s) {
        if (virtual_) {
            long n = std::lround(s * rt_.settings().fps);
            for (long i = 0; i < n && !rt_.quitRequested; ++i) virtualFrame();
        } else {
            auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
            while (Clock::now() < end && !rt_.quitRequested) wallFrame();
        }
    }

    void doWait(const std::string& text, double bound) {
        lastHost_.clear();
        double end = now() + bound;
        auto seen = [&] {
            for (auto& h : lastHost_) if (h == text) return true;
            return false;
        };
        while (!seen() && !rt_.quitRequested) {
            if (now() >= end - 1e-9) return error("'" + text + "' was not sent within " + engine::text::number(bound) + " s");
            virtual_ ? virtualFrame() : wallFrame();
        }
    }

    // Frames paced by the wall clock for that long, in virtual time too: lets a virtual-time
    // script give real peers the time their answers take (a lobby's room server).
    void doPace(double seconds) {
        auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < end && !rt_.quitRequested) wallFrame();
    }

    // The window draws the module as it is now and writes the picture.
    void doScreenshot(const std::string& file) {
        if (!rt_.screenshot) return error("screenshot needs a window: run without --headless");
        std::string err;
        if (!rt_.screenshot(file, err)) return error("screenshot failed: " + err);
        line("screenshot", file);
    }

    // A key pressed and let go in the window; the next frame handles it.
    void doKey(const std::string& name) {
        if (!rt_.pressKey) return error("key needs a window: run without --headless");
        std::string err;
        if (!rt_.pressKey(name, err)) error(err);
    }

    // A mouse click in the window at the middle of a shown object; the next frame handles it.
    void doClick(const std::string& object) {
        if (!rt_.click) return error("click needs a window: run without --headless");
        std::string err;
        if (!rt_.click(object, err)) error(err);
    }

    void doSettle(double bound) {
        auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bound));
        // At least one frame, so work that the last command queued gets going. In virtual time
        // the module's clock then stands still while the peers answer (their results are
        // delivered between frames), so a script's timings never depend on the machine's load.
        wallFrame();
        auto& q = rt_.world().mainQueue();
        while (!q.idle() && Clock::now() < end) {
            if (!virtual_) {
                wallFrame();
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            q.drain();
            rt_.world().flush();
        }
    }

    // Frames of an exact length, as a host log recorded them, run at once.
    void doStep(long long ticks, long long count) {
        const auto& clock = rt_.world().clock();
        if (static_cast<double>(ticks) * static_cast<double>(count) > static_cast<double>(clock.toTicks(kMaxCommandSeconds)))
            return error("step runs at most " + engine::text::number(kMaxCommandSeconds) + " s");
        for (long long i = 0; i < count && !rt_.quitRequested; ++i) rt_.frame(ticks);
    }

    void doGet(std::string_view rest) {
        rt_.recordCommand("get " + std::string(rest));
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
        // Names the question it answers, so a host that asks many at once can tell them apart;
        // the plain reading's complaint says most.
        error("get " + std::string(rest) + ": " + err);
    }

    Runtime& rt_;
    std::ostream& out_;
    Clock::time_point start_;
    Clock::time_point nextSlot_{};
    bool virtual_ = false;
    std::vector<std::string> lastHost_;
    int logReceiver_ = 0;
};

// Reads standard input on its own thread, so frames keep running while the host is quiet. The
// thread reads the descriptor itself (never through std::cin, whose buffer the main thread may
// share) and waits on a wake pipe as well, so it is joined, not abandoned, when the session ends.
// It stops reading while many lines, or many bytes of them, wait: a flooding host is held back
// by its own pipe.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {
        if (::pipe(wake_) != 0) throw std::runtime_error(std::string("stdio host: cannot make a pipe: ") + std::strerror(errno));
        thread_ = std::thread([this] { run(); });
    }
    ~LineReader() {
        {
            std::lock_guard lk(mu_);
            stop_ = true;
        }
        room_.notify_all();
        char b = 1;
        while (::write(wake_[1], &b, 1) < 0 && errno == EINTR) {}
        thread_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Returns false when no line is waiting; sets eof at the end of input.
    bool next(LineSplitter::Line& l, bool& eof) {
        std::lock_guard lk(mu_);
        eof = eof_ && lines_.waiting() == 0;
        if (!lines_.next(l)) return false;
        room_.notify_all();
        return true;
    }

private:
    static constexpr std::size_t kMaxWaiting = 4096;
    // A few long lines; with at most one more line in the making and one read's buffer on top.
    static constexpr std::size_t kMaxWaitingBytes = 8 * LineSplitter::kMaxLine;

    void run() {
        char buf[4096];
        for (;;) {
            {
                std::unique_lock lk(mu_);
                room_.wait(lk, [&] { return stop_ || (lines_.waiting() < kMaxWaiting && lines_.waitingBytes() < kMaxWaitingBytes); });
                if (stop_) return;
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) return;
            if (!fds[0].revents) continue;
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            std::lock_guard lk(mu_);
            lines_.feed(std::string_view(buf, std::size_t(n)));
        }
        std::lock_guard lk(mu_);
        lines_.finish();
        eof_ = true;
    }

    int fd_;
    int wake_[2] = {-1, -1};
    std::mutex mu_;
    std::condition_variable room_;
    LineSplitter lines_;
    bool eof_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// One line from a stream read on the calling thread, cut at the same bound as the reader's.
bool readLine(std::istream& in, LineSplitter::Line& out) {
    out.text.clear();
    out.tooLong = false;
    int c;
    bool any = false;
    while ((c = in.get()) != std::char_traits<char>::eof()) {
        any = true;
        if (c == '\n') return true;
        if (out.text.size() < LineSplitter::kMaxLine) out.text.push_back(char(c));
        else out.tooLong = true;
    }
    return any;
}

} // namespace

void finishNetwork(Runtime& rt, double wallSeconds) {
    auto& q = rt.world().mainQueue();
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wallSeconds));
    while (!q.idle() && Clock::now() < end) {
        if (q.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rt.world().flush();
    }
}

int runStdioHost(Runtime& rt, std::istream& in, std::ostream& out) {
    // The stream must not flush `out` on every read: that write would race with the session's
    // own lines (and in a thread, duplicate them).
    in.tie(nullptr);
    Session s(rt, out);
    rt.world().flush();  // the first scene opens at time 0
    LineSplitter::Line l;
    if (rt.settings().virtualTime || &in != &std::cin) {
        while (readLine(in, l))
            if (!s.command(l)) break;
        return 0;
    }
    LineReader reader(STDIN_FILENO);
    for (;;) {
        bool eof = false;
        while (reader.next(l, eof))
            if (!s.command(l)) return 0;
        if (eof || rt.quitRequested) return 0;
        s.idleFrame();
    }
}

} // namespace host
