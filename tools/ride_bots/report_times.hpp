#pragma once
// The send times of one rider's position reports, by sequence number, kept only as far back as a list could
// still be judged by them: an hour of reports every 0.1 s from 20 000 riders would be gigabytes.
#include <algorithm>
#include <cstddef>
#include <deque>

namespace bots {

class ReportTimes {
public:
    // Older reports than this are forgotten; a list later than this is counted missing anyway.
    static constexpr double kKeep = 180;

    // The new report's sequence number.
    long long add(double at) {
        times_.push_back(at);
        while (times_.front() < at - kKeep) {
            times_.pop_front();
            ++base_;
        }
        return end() - 1;
    }
    long long end() const { return base_ + static_cast<long long>(times_.size()); }
    bool known(long long seq) const { return seq >= base_ && seq < end(); }
    double at(long long seq) const { return times_[static_cast<std::size_t>(seq - base_)]; }
    // The newest report sent at or before `t`, or one before the oldest kept.
    long long newestBy(double t) const {
        return base_ + static_cast<long long>(std::upper_bound(times_.begin(), times_.end(), t) - times_.begin()) - 1;
    }
    // The first report sent at or after `t` (the oldest kept when `t` is older).
    long long firstFrom(double t) const {
        return base_ + static_cast<long long>(std::lower_bound(times_.begin(), times_.end(), t) - times_.begin());
    }

private:
    std::deque<double> times_;
    long long base_ = 0; // sequence number of times_.front()
};

} // namespace bots
