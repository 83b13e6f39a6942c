#pragma once
// Latencies in fixed 0.1 ms buckets up to 60 s: constant memory however many samples a long run records.
#include <cstdint>
#include <vector>

namespace bots {

class Histogram {
public:
    Histogram();
    void add(double seconds);
    void merge(const Histogram& other);
    std::uint64_t count() const { return count_; }
    // In milliseconds; 0 when empty. `q` from 0 to 1.
    double quantileMs(double q) const;
    double maxMs() const { return maxMs_; }

private:
    std::vector<std::uint64_t> buckets_;
    std::uint64_t count_ = 0;
    double maxMs_ = 0;
};

} // namespace bots
