#include "goal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

namespace {
// Filled by static registration (as the benchmarks themselves are) and by the benchmarks as
// they run, read by main once they have: one thread.
std::vector<std::string>& marked() {
    static std::vector<std::string> v;
    return v;
}
std::vector<GoalResult>& results() {
    static std::vector<GoalResult> v;
    return v;
}

std::string number(double v) {
    char text[48];
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(text, sizeof text, "%.0f", v);
    else std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}
} // namespace

std::string goalLine(const GoalResult& r) {
    const std::string unit = r.goal.unit.empty() ? "" : " " + r.goal.unit;
    return "goal " + r.goal.name + ": " + number(r.figure) + unit + " against " + number(r.goal.limit) + unit + ": " +
           (r.met() ? "met" : "missed");
}

void goal(benchmark::State& state, std::initializer_list<GoalResult> measured) {
    std::string label;
    for (const GoalResult& r : measured) {
        // A benchmark without a fixed iteration count runs again with more: its last run counts.
        auto& all = results();
        auto same = std::find_if(all.begin(), all.end(), [&](const GoalResult& x) { return x.goal.name == r.goal.name; });
        if (same != all.end()) *same = r;
        else all.push_back(r);
        label += (label.empty() ? "" : "; ") + goalLine(r);
    }
    state.SetLabel(label);
}

bool markGoalBenchmark(const char* function) {
    marked().emplace_back(function);
    return true;
}
const std::vector<std::string>& goalBenchmarks() { return marked(); }
const std::vector<GoalResult>& goalResults() { return results(); }

} // namespace bench
