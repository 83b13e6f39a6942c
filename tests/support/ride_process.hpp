#pragma once
// Runs the real `ride` binary with a host script on standard input and returns what it printed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace test {

struct RideOutput {
    std::vector<std::string> lines;
    int exitCode = -1;

    // Lines of one kind ("host", "scene", "get", "error", "log") as "<time> <text>".
    std::vector<std::string> of(const std::string& kind) const {
        std::vector<std::string> out;
        for (auto& l : lines) {
            auto sp = l.find(' ');
            if (sp == std::string::npos) continue;
            auto rest = l.substr(sp + 1);
            if (rest.rfind(kind + " ", 0) == 0) out.push_back(l.substr(0, sp) + " " + rest.substr(kind.size() + 1));
        }
        return out;
    }
    // Texts of one kind without their times.
    std::vector<std::string> texts(const std::string& kind) const {
        std::vector<std::string> out;
        for (auto& l : of(kind)) out.push_back(l.substr(l.find(' ') + 1));
        return out;
    }
    // The answer to the first `get <target>`, or to the nth (from 0) when the script asks again.
    std::string get(const std::string& target, std::size_t nth = 0) const {
        for (auto& t : texts("get"))
            if (t.rfind(target + " ", 0) == 0 && nth-- == 0) return t.substr(target.size() + 1);
        return "<none>";
    }
};

// One line of a host script and, for a `get`, the answer it must give, so that each expectation
// stands next to its query.
struct Step {
    std::string command;
    std::optional<std::string> expect = std::nullopt;
};

// Folders for one test process, all removed when the process ends: a suite run leaves nothing
// in the temporary folder. Tests start several rides from threads at once, hence the lock.
class ScratchDirs {
public:
    ~ScratchDirs() {
        std::error_code ec;
        for (auto& d : dirs_) std::filesystem::remove_all(d, ec);
    }
    // Makes `d` on its first use in this process, empty: a test process that was killed left
    // its folders behind, and a later one with the same process id must not find that run's
    // outbox there. Later uses get the folder as the test left it.
    void make(const std::filesystem::path& d) {
        std::lock_guard lock(mutex_);
        for (auto& k : dirs_) if (k == d) return;
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
        std::filesystem::create_directories(d);
        dirs_.push_back(d);
    }
private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> dirs_;
};

inline std::filesystem::path scratchDir(const std::string& name) {
    static ScratchDirs made;
    auto d = std::filesystem::temp_directory_path() / ("ride-test-" + std::to_string(::getpid()) + "-" + name);
    made.make(d);
    return d;
}

inline RideOutput runRide(const std::string& script, const std::string& args = "--headless --virtual-time --seed 7") {
    static std::atomic<int> n{0};   // several rides may start at once
    auto dir = scratchDir("run" + std::to_string(++n));
    auto in = dir / "script.ride", out = dir / "out.txt";
    std::ofstream(in) << script;
    std::string cmd = std::string(RIDE_BINARY) + " --host stdio " + args + " --data-dir " + (dir / "data").string() +
                      " < " + in.string() + " > " + out.string() + " 2>&1";
    RideOutput r;
    int rc = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream f(out);
    for (std::string l; std::getline(f, l);) r.lines.push_back(l);
    return r;
}

// Runs the steps, then "quit", and checks every expected answer against the answer to its own
// query (the nth `get` of a target is matched with the nth answer for it), naming the step.
inline RideOutput runSteps(const std::vector<Step>& steps, const std::string& args = "--headless --virtual-time --seed 7") {
    std::string script;
    for (const Step& s : steps) script += s.command + "\n";
    RideOutput r = runRide(script + "quit\n", args);
    std::map<std::string, std::size_t> asked;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.command.rfind("get ", 0) != 0) continue;
        const std::string target = s.command.substr(4);
        const std::size_t nth = asked[target]++;
        if (s.expect) {
            EXPECT_EQ(r.get(target, nth), *s.expect) << "step " << i + 1 << ": " << s.command;
        }
    }
    return r;
}

} // namespace test
