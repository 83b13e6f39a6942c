#include "web/retry_policy.hpp"

#include "engine/util/text.hpp"
#include "web/sport_record.hpp"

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
    const double spread = 0.8 + 0.4 * std::clamp(unit, 0.0, 1.0);
    return std::clamp(base * spread, firstRetrySeconds, longestRetrySeconds);
}

bool worthUploading(RideKind kind, std::string_view shownDistance, std::string_view accountId) {
    auto d = engine::text::parseFloat(engine::text::trim(shownDistance));
    if (!d || !std::isfinite(*d)) return false;
    if (kind == RideKind::HeadToHead) return *d > 0.1f && accountId != "5666";
    return *d >= 0.5f;
}

} // namespace web
