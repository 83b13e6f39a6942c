#pragma once
// A Node script from tests/peers run as a child process: stdin kept open (the script exits when
// it closes), stdout read line by line. The script prints "PORT <n>" first.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ride_test {

class NodePeer {
public:
    // `script` is a file of tests/peers, or an absolute path; the first line it prints starts
    // with `portPrefix` followed by its port.
    NodePeer(const std::string& script, std::vector<std::string> args, const std::string& portPrefix = "PORT ",
             std::chrono::milliseconds startTimeout = std::chrono::seconds(10)) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::string path = script.front() == '/' ? script : std::string(RIDE_SOURCE_DIR) + "/tests/peers/" + script;
        std::vector<std::string> argv{"node", path};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t parent = ::getpid();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // A test process that dies must not leave its server holding the test runner's
            // output pipe open (the runner would wait for it until its timeout).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            dup2(in[0], 0);
            dup2(out[1], 1);
            std::vector<char*> cargs;
            for (auto& a : argv) cargs.push_back(a.data());
            cargs.push_back(nullptr);
            execvp("node", cargs.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        auto first = readLine(startTimeout);
        if (!first || first->rfind(portPrefix, 0) != 0)
            throw std::runtime_error("node peer " + script + " did not start (are its node_modules installed?)");
        std::from_chars(first->data() + portPrefix.size(), first->data() + first->size(), port_);
    }
    NodePeer(const NodePeer&) = delete;
    NodePeer& operator=(const NodePeer&) = delete;
    ~NodePeer() { kill(); }

    int port() const { return port_; }
    // The node process itself, for a test that pauses it.
    pid_t pid() const { return pid_; }

    // Writes one line to the peer's standard input.
    void send(const std::string& line) {
        std::string l = line + "\n";
        if (stdin_ >= 0 && ::write(stdin_, l.data(), l.size()) != ssize_t(l.size())) throw std::runtime_error("peer stdin closed");
    }

    // The next stdout line, or nullopt after `timeout` or at end of output.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || stdout_ < 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::read(stdout_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // A line the peer has printed already, without waiting for one.
    std::optional<std::string> pollLine() {
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (stdout_ < 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return std::nullopt;
            char chunk[4096];
            ssize_t n = ::read(stdout_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Skips lines until one starts with `prefix`; returns it.
    std::optional<std::string> waitForLine(const std::string& prefix,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            auto line = readLine(left);
            if (!line) return std::nullopt;
            if (line->rfind(prefix, 0) == 0) return line;
        }
        return std::nullopt;
    }

    // Closes the peer's stdin, its sign to stop, and waits up to `grace` for it to end (a peer with children of
    // its own stops them first); then kills it. True when it ended by itself.
    bool stop(std::chrono::milliseconds grace) {
        if (stdin_ >= 0) ::close(stdin_), stdin_ = -1;
        auto deadline = std::chrono::steady_clock::now() + grace;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        bool ended = pid_ < 0;
        kill();
        return ended;
    }

    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (stdin_ >= 0) ::close(stdin_), stdin_ = -1;
        if (stdout_ >= 0) ::close(stdout_), stdout_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int port_ = 0;
    std::string buffer_;
};

} // namespace ride_test
