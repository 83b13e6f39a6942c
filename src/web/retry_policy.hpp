#pragma once
// What one attempt to deliver a sport record decides, and how long the next one waits.
#include "engine/net/http_request.hpp"

namespace web {

enum class AttemptVerdict {
    Accepted,   // 2xx: the service has the record
    Retry,      // no answer, a timeout, 5xx, 408, 429 (and any other non-4xx status): try again later
    SetAside,   // any other 4xx: the service will never take this record as it is
};

AttemptVerdict judgeAttempt(const engine::net::HttpResponse& response);

constexpr double firstRetrySeconds = 5;
constexpr double longestRetrySeconds = 600;

// Seconds to wait after `failures` failed attempts in a row (1 after the first): 5 s doubling
// up to 10 min, spread by ±20 % with `unit` in [0, 1] so that many modules coming back at once
// do not all knock at the same moment; never below 5 s or above 10 min.
double retryDelay(int failures, double unit);

} // namespace web
