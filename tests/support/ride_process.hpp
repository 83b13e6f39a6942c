#pragma once
// Runs the real `ride` binary with a host script on standard input and returns what it printed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    std::string get(const std::string& target) const {
        for (auto& t : texts("get"))
            if (t.rfind(target + " ", 0) == 0) return t.substr(target.size() + 1);
        return "<none>";
    }
};

inline std::filesystem::path scratchDir(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("ride-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(d);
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

} // namespace test
