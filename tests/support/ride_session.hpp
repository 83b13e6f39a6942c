#pragma once
// The real `ride` binary on the stdio host protocol, driven line by line: a test writes a
// command, reads the lines it printed, starts or stops peers in between, and may kill it with
// SIGKILL mid-ride as a crash would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class RideSession {
public:
    // `args` are the flags after "--host stdio", split at blanks.
    explicit RideSession(const std::string& args) {
        std::vector<std::string> argv{RIDE_BINARY, "--host", "stdio"};
        std::istringstream in(args);
        for (std::string a; in >> a;) argv.push_back(a);
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            dup2(fromChild[1], 2);
            std::vector<char*> cargs;
            for (auto& a : argv) cargs.push_back(a.data());
            cargs.push_back(nullptr);
            execv(cargs[0], cargs.data());
            _exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    RideSession(const RideSession&) = delete;
    RideSession& operator=(const RideSession&) = delete;
    ~RideSession() { kill9(); }

    void send(const std::string& lines) {
        std::string l = lines.ends_with('\n') ? lines : lines + "\n";
        if (in_ < 0 || ::write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) throw std::runtime_error("ride's stdin closed");
    }

    // Sends `get <what>` and returns the value it printed (everything after "get <what> "), or
    // its error answer ("error get <what>: ...") whole, in angle brackets. Lines are read by
    // their kind: a log line that quotes a question is no answer to it.
    std::string get(const std::string& what, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        send("get " + what);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const std::string answer = "get " + what + " ", refusal = "error get " + what + ": ";
        for (;;) {
            auto line = readLine(deadline);
            if (!line) return "<no answer>";
            const auto sp = line->find(' ');
            if (sp == std::string::npos) continue;
            const std::string_view rest = std::string_view(*line).substr(sp + 1);
            if (rest.starts_with(answer)) return std::string(rest.substr(answer.size()));
            if (rest.starts_with(refusal)) return "<" + *line + ">";
        }
    }

    // The process, for a look at /proc/<pid>/.
    pid_t pid() const { return pid_; }

    // Every line printed so far (also the ones get() went past).
    const std::vector<std::string>& lines() const { return lines_; }

    // Closes standard input and waits for the exit code (the run ends at the end of its input).
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        if (in_ >= 0) ::close(in_), in_ = -1;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (readLine(deadline)) {}
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }

    void kill9() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (in_ >= 0) ::close(in_), in_ = -1;
        if (out_ >= 0) ::close(out_), out_ = -1;
    }

private:
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                lines_.push_back(line);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
};

} // namespace test
