// ride_bench's entry: Google Benchmark's own, plus `--check`, which runs only the benchmarks
// that measure a goal, prints one line per goal and exits 1 when one is missed (or a goal's
// benchmark could not measure it).
#include "goal.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The console's rows as usual, and which goal benchmarks ran and why one failed.
class CheckReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::string> failed;   // function name -> error
    std::vector<std::string> ran;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            ran.push_back(r.run_name.function_name);
            if (r.error_occurred) failed[r.run_name.function_name] = r.error_message;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string goalFilter() {
    std::string filter = "^(";
    for (const auto& name : bench::goalBenchmarks()) filter += (filter.size() > 2 ? "|" : "") + name;
    return filter + ")(/|$)";
}

} // namespace

int main(int argc, char** argv) {
    bool check = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--check") == 0) check = true;
        else args.push_back(argv[i]);
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;
    if (!check) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    CheckReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter, goalFilter());
    benchmark::Shutdown();

    bool missed = false;
    std::printf("\n");
    for (const auto& r : bench::goalResults()) {
        std::printf("%s\n", bench::goalLine(r).c_str());
        missed = missed || !r.met();
    }
    for (const auto& name : bench::goalBenchmarks()) {
        const auto f = reporter.failed.find(name);
        if (f != reporter.failed.end()) {
            std::printf("goal %s: not measured (%s): missed\n", name.c_str(), f->second.c_str());
            missed = true;
        } else if (std::find(reporter.ran.begin(), reporter.ran.end(), name) == reporter.ran.end()) {
            std::printf("goal %s: did not run: missed\n", name.c_str());
            missed = true;
        }
    }
    return missed ? 1 : 0;
}
