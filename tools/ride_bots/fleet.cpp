#include "fleet.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <queue>
#include <thread>

#include <sys/resource.h>

namespace bots {

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point kStart = Clock::now();

// Error lines shown before the tool only counts them: a server that goes away makes every rider say so.
constexpr int kShownErrors = 30;
// How long after the ramp the ride waits for riders still taking their places.
constexpr double kPlacementWait = 30.0;

} // namespace

Fleet::Fleet(Options options, std::string base) : opt_(std::move(options)), base_(std::move(base)), rng_(opt_.seed) {
    log_.addReceiver([this](std::string_view text, engine::LogLevel level, std::string_view) {
        if (level != engine::LogLevel::Error) return;
        if (loggedErrors_ < kShownErrors) {
            ++loggedErrors_;
            std::fprintf(stderr, "%8.3f %.*s\n", now(), static_cast<int>(text.size()), text.data());
        } else {
            ++quietErrors_;
        }
    });
    queue_.onError = [this](const char* what) { log_.error(std::string("rider handler failed: ") + what); };

    int pkRiders = opt_.pk ? 5 * opt_.pkRooms : 0;
    bots_.resize(static_cast<std::size_t>(opt_.riders + pkRiders));
    for (int i = 0; i < static_cast<int>(bots_.size()); ++i) {
        Bot& b = bots_[static_cast<std::size_t>(i)];
        b.index = i;
        b.nick = "bot-" + std::to_string(i);
        if (i < opt_.riders) {
            b.room = "bots" + std::to_string(i / opt_.roomSize);
        } else {
            b.headToHead = true;
            int j = i - opt_.riders;
            b.group = j / 5;
            b.seat = j % 5;
            if (b.seat == 0) groups_.emplace_back();
            groups_.back().push_back(i);
        }
    }
    double ramp = opt_.ramp >= 0 ? opt_.ramp : std::min(10.0, static_cast<double>(bots_.size()) / 250.0);
    for (auto& b : bots_) b.connectAt = ramp * static_cast<double>(b.index) / static_cast<double>(std::max<std::size_t>(1, bots_.size()));
}

Fleet::~Fleet() {
    // Each client joins its own thread as it goes; close them all first so the goodbyes overlap.
    for (auto& b : bots_)
        if (b.io) b.io->close();
    for (auto& b : bots_) b.io.reset();
}

double Fleet::now() const { return std::chrono::duration<double>(Clock::now() - kStart).count(); }

double Fleet::exponential(double mean) { return std::exponential_distribution<double>(1.0 / mean)(rng_); }

Bot* Fleet::byId(const std::string& id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &bot(it->second);
}

void Fleet::learnId(Bot& b, const std::string& id) {
    b.id = id;
    byId_[id] = b.index;
}

bool Fleet::lostConnectionSince(int rider, double since) const {
    const auto& d = bots_[static_cast<std::size_t>(rider)].drops;
    return std::any_of(d.begin(), d.end(), [&](double t) { return t >= since - opt_.grace; });
}

void Fleet::openLink(Bot& b, const char* nsp, std::function<void()> onUp, std::function<void()> onDown) {
    b.io = std::make_unique<engine::net::SocketIoClient>(queue_, log_);
    b.io->setAddress(base_ + nsp);
    b.io->connect();
    b.io->on("connect", [this, &b, onUp = std::move(onUp)](const nlohmann::json&) {
        b.up = true;
        if (++b.connects > 1) ++reconnects;
        if (onUp) onUp();
    });
    b.io->on("disconnect", [this, &b, onDown = std::move(onDown)](const nlohmann::json&) {
        b.up = false;
        b.drops.push_back(now());
        if (onDown) onDown();
    });
}

void Fleet::raiseMeasuringThread() {
    // Every rider's client has its own thread, and they all compete with this one, which takes every receipt's
    // time: on a busy machine its turn would come late and the figures would measure the scheduler. Once the
    // clients' threads exist (they keep the priority they were made with), this thread alone goes first where
    // the system allows it.
    if (::setpriority(PRIO_PROCESS, 0, -10) != 0)
        std::fprintf(stderr, "ride-bots: the measuring thread keeps its priority (not allowed to raise it)\n");
}

double Fleet::tick(Bot& b, double t) { return b.headToHead ? tickPkRider(*this, b, t) : tickFreeRider(*this, b, t); }

Results Fleet::run() {
    using Wake = std::pair<double, int>;
    std::priority_queue<Wake, std::vector<Wake>, std::greater<>> wakes;
    double t0 = now();
    for (auto& b : bots_) wakes.emplace(t0 + b.connectAt, b.index);
    double rampEnd = t0 + (bots_.empty() ? 0 : bots_.back().connectAt);
    // The ride's seconds count from the moment every rider has its place (head-to-head riders go through their
    // start handshake first), or from a while after the ramp for riders that never get one.
    double rideEnd = kNever;
    double nextPlacedCheck = 0;
    auto drainEnd = [&] { return rideEnd + opt_.listPeriod + opt_.grace + 1.0; };

    // One loop for the whole run: deliver what the clients received, then run every rider whose time has come.
    for (double t = now(); t < drainEnd(); t = now()) {
        queue_.drain();
        if (rideEnd == kNever && t >= nextPlacedCheck) {
            nextPlacedCheck = t + 0.1;
            bool all = connected_ == bots_.size() && std::all_of(bots_.begin(), bots_.end(), [](const Bot& b) {
                return b.headToHead ? b.stage == PkStage::Racing : b.seatedAt < kNever;
            });
            if (all || t >= rampEnd + kPlacementWait) rideEnd = t + opt_.seconds;
        }
        if (sending_ && t >= rideEnd) sending_ = false;
        while (!wakes.empty() && wakes.top().first <= t) {
            Bot& b = bot(wakes.top().second);
            wakes.pop();
            if (!b.io) {
                b.headToHead ? startPkRider(*this, b) : startFreeRider(*this, b);
                if (++connected_ == bots_.size()) raiseMeasuringThread();
            }
            double next = sending_ ? tick(b, t) : kNever;
            // A rider with nothing planned looks again a little later: events may have given it work.
            wakes.emplace(std::min(next, t + 0.25), b.index);
        }
        double until = std::min(wakes.empty() ? t + 0.001 : wakes.top().first, t + 0.001);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, until - now())));
    }
    queue_.drain();

    Results r;
    r.riders = static_cast<int>(bots_.size());
    r.freeRiders = opt_.riders;
    r.pkRooms = static_cast<int>(groups_.size());
    for (const auto& g : groups_) {
        bool racing = std::all_of(g.begin(), g.end(), [&](int i) { return bot(i).stage == PkStage::Racing; });
        r.pkRacing += racing;
    }
    for (const auto& b : bots_) {
        bool placed = b.headToHead ? b.stage == PkStage::Racing : b.seatedAt < kNever;
        r.unseated += !placed;
    }
    auto away = [this](int rider, double since) { return lostConnectionSince(rider, since); };
    r.chats = chats.sentCount();
    r.chatLost = chats.missing(rideEnd, away);
    r.speeds = speeds.sentCount();
    r.speedLost = speeds.missing(rideEnd, away);
    r.duplicates = chats.duplicates() + speeds.duplicates();
    r.lists = lists;
    r.positionLate = positionLate;
    r.positionMissing = positionMissing;
    r.reconnects = reconnects;
    r.relaySamples = relayLatency.count();
    r.p50 = relayLatency.quantileMs(0.5);
    r.p99 = relayLatency.quantileMs(0.99);
    r.max = relayLatency.maxMs();
    r.ageP50 = positionAge.quantileMs(0.5);
    r.ageP99 = positionAge.quantileMs(0.99);
    r.ageMax = positionAge.maxMs();
    if (quietErrors_ > 0) std::fprintf(stderr, "(%llu more error lines not shown)\n", static_cast<unsigned long long>(quietErrors_));
    return r;
}

} // namespace bots
