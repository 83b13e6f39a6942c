#include "histogram.hpp"

#include <algorithm>
#include <cmath>

namespace bots {

namespace {
constexpr double kBucketMs = 0.1;
constexpr std::size_t kBuckets = 600000; // 60 s; later samples share the last bucket
}

Histogram::Histogram() : buckets_(kBuckets, 0) {}

void Histogram::add(double seconds) {
    double ms = std::max(0.0, seconds * 1000.0);
    // 12.34 ms goes to bucket 123. The cap is applied before the cast, so no large sample can
    // index past the end.
    auto i = static_cast<std::size_t>(std::min(ms / kBucketMs, static_cast<double>(kBuckets - 1)));
    ++buckets_[i];
    ++count_;
    maxMs_ = std::max(maxMs_, ms);
}

void Histogram::merge(const Histogram& other) {
    for (std::size_t i = 0; i < buckets_.size(); ++i) buckets_[i] += other.buckets_[i];
    count_ += other.count_;
    maxMs_ = std::max(maxMs_, other.maxMs_);
}

double Histogram::quantileMs(double q) const {
    if (count_ == 0) return 0;
    auto rank = static_cast<std::uint64_t>(std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(count_)));
    // Rank 0 would be met by the first bucket even when it is empty.
    rank = std::max<std::uint64_t>(rank, 1);
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        seen += buckets_[i];
        // The bucket's upper edge, never above the largest sample seen.
        if (seen >= rank) return std::min(static_cast<double>(i + 1) * kBucketMs, maxMs_);
    }
    return maxMs_;
}

} // namespace bots
