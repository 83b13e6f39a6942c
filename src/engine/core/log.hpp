#pragma once
// The log: every failure the module reports goes through here. Receivers (the on-screen log,
// the log file, the stdio host's --print-log) subscribe. Main thread only: other threads post
// their messages through the MainQueue first.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

class Log {
public:
    // `detail` says where an error came from (the failing callback), when known.
    using Receiver = std::function<void(std::string_view text, LogLevel level, std::string_view detail)>;

    void log(std::string_view text) { emit(text, LogLevel::Info, {}); }
    void error(std::string_view text, std::string_view detail = {}) { emit(text, LogLevel::Error, detail); }

    int addReceiver(Receiver r);
    void removeReceiver(int id);

    // Longer lines are cut to this and say their full size: a 400 MB answer is no log line.
    static constexpr std::size_t kMaxLineBytes = 4096;

private:
    static std::string cut(std::string_view text);
    void emit(std::string_view text, LogLevel level, std::string_view detail);
    struct Entry { int id; Receiver fn; };
    std::vector<Entry> receivers_;
    int nextId_ = 1;
};

} // namespace engine
