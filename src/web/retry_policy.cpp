/*
 * Turns one HTTP answer into a verdict, and a count of failures into a waiting time.
 */
#include "web/retry_policy.hpp"

#include <algorithm>
#include <cmath>

namespace web {

AttemptVerdict judgeAttempt(const engine::net::HttpResponse& r) {
    if (r.networkError) return AttemptVerdict::Retry;
    if (r.status >= 200 && r.status < 300) return AttemptVerdict::Accepted;
    if (r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 429) return AttemptVerdict::SetAside;
    return AttemptVerdict::Retry;
}

double retryDelay(int failures, double unit) {
    const int doublings = std::clamp(failures - 1, 0, 20);
    const double base = std::min(longestRetrySeconds, firstRetrySeconds * std::ldexp(1.0, doublings));
    // The spread comes before the last clamp: 3 failures with unit 0 give 20 * 0.8 = 16 s, but 1
    // failure gives 4, raised to 5.
    const double spread = 0.8 + 0.4 * std::clamp(unit, 0.0, 1.0);
    return std::clamp(base * spread, firstRetrySeconds, longestRetrySeconds);
}

} // namespace web
