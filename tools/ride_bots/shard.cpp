/*
 * Runs a set of riders on one event loop. run queues each rider's connect time and posts step,
 * which takes the riders that are due, opens their links at their first wake, ticks them and
 * queues their next wake; socket events change the same riders between steps, on the same thread.
 * When the ride and a drain time are over, finish closes the links and awaitGoodbyes stops the
 * loop, after which run adds up the totals. Riders must all be added before run, because the link
 * handlers keep references into bots_.
 */
#include "shard.hpp"

#include <algorithm>
#include <cstdio>

namespace bots {

namespace {

// Error lines shown before the run only counts them.
constexpr int kShownErrors = 30;
// The loop looks at its riders at least this often, so events that gave a rider work are acted on soon.
constexpr double kStepAtMost = 0.01;
// How long the goodbyes may take before the rest of the sockets are dropped.
constexpr std::chrono::seconds kCloseBound{2};

} // namespace

void ErrorLines::say(double at, const std::string& text) {
    // fetch_add returns the count before this line, so shards on several threads together print
    // exactly kShownErrors lines.
    if (shown.fetch_add(1) < kShownErrors) std::fprintf(stderr, "%8.3f %s\n", at, text.c_str());
    else ++quiet;
}

Shard::Shard(const Options& options, engine::net::SocketIoAddress base, RunClock& clock, Lobbies& lobbies,
             ErrorLines& errors, unsigned seed)
    : opt_(options), base_(std::move(base)), clock_(clock), lobbies_(lobbies), errors_(errors), rng_(seed) {}

Shard::~Shard() {
    // Sockets go before the loop they were made on.
    for (auto& b : bots_) b.io.reset();
}

void Shard::addFreeRider(int number, int room, double connectAt) {
    Bot& b = bots_.emplace_back();
    // The index is the rider's position in bots_; the wake queue, the groups and byId_ store it
    // instead of a pointer.
    b.index = static_cast<int>(bots_.size()) - 1;
    b.number = number;
    b.nick = "bot-" + std::to_string(number);
    b.room = "bots" + std::to_string(room);
    b.connectAt = connectAt;
    ++measured.freeRiders;
}

void Shard::addPkRider(int number, int group, int seat, double connectAt) {
    Bot& b = bots_.emplace_back();
    b.index = static_cast<int>(bots_.size()) - 1;
    b.number = number;
    b.nick = "bot-" + std::to_string(number);
    b.headToHead = true;
    // The run's group numbers can have gaps within one shard, so each new one gets the next index:
    // groups 7 and then 3 become 0 and 1.
    auto [it, fresh] = groupIndex_.try_emplace(group, static_cast<int>(groups_.size()));
    if (fresh) groups_.emplace_back();
    b.group = it->second;
    b.pkGroup = group;
    b.seat = seat;
    b.connectAt = connectAt;
    groups_[static_cast<std::size_t>(b.group)].push_back(b.index);
}

// The distribution takes a rate, the inverse of the mean, so mean must be above zero.
double Shard::exponential(double mean) { return std::exponential_distribution<double>(1.0 / mean)(rng_); }

Bot* Shard::byId(const std::string& id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &bot(it->second);
}

// Ids learned earlier stay in the map, so an event that still carries an old one finds its rider.
void Shard::learnId(Bot& b, const std::string& id) {
    b.id = id;
    byId_[id] = b.index;
}

// The grace reaches back before since: with a grace of 2 s, a relay sent at 100 is excused by a
// connection lost at 98.5, as the loss may be noticed on either side of the send.
bool Shard::lostConnectionSince(int rider, double since) const {
    const auto& d = bots_[static_cast<std::size_t>(rider)].drops;
    return std::any_of(d.begin(), d.end(), [&](double t) { return t >= since - opt_.grace; });
}

// With a pkLobby of 4, group 9 takes entry 9 % 4 = 1, and its turn there is 9 / 4 = 2, after
// groups 1 and 5.
int Shard::pkRoomEntry(const Bot& b) const { return opt_.pkLobby > 0 ? b.pkGroup % opt_.pkLobby : b.pkGroup; }

bool Shard::pkTurn(const Bot& b) const {
    if (opt_.pkLobby <= 0) return true;
    return lobbies_.turn[static_cast<std::size_t>(pkRoomEntry(b))].load() == b.pkGroup / opt_.pkLobby;
}

void Shard::pkTurnDone(const Bot& b) {
    if (opt_.pkLobby <= 0) return;
    // Several riders of a group may report it done. The first moves the turn from mine to mine +
    // 1; for the rest the comparison fails and the turn stays as it is.
    int mine = b.pkGroup / opt_.pkLobby;
    // Only the group whose turn it is moves it on, once.
    lobbies_.turn[static_cast<std::size_t>(pkRoomEntry(b))].compare_exchange_strong(mine, mine + 1);
}

// A first placement has no drop before it and adds no figure; later ones count from the latest
// drop.
void Shard::placedAgain(const Bot& b, double at) {
    if (!b.drops.empty()) measured.backAfter.push_back(at - b.drops.back());
}

void Shard::openLink(Bot& b, const char* nsp, std::function<void()> onUp, std::function<void()> onDown) {
    auto address = base_;
    address.nsp = nsp;
    b.io = std::make_unique<Link>(
        ioc_, activity_, std::move(address),
        [this, &b](std::string_view, const std::string& text) { error(b.nick + ": " + text); }, rng_());
    b.io->on("connect", [this, &b, onUp = std::move(onUp)](const nlohmann::json&) {
        b.up = true;
        if (++b.connects > 1) ++measured.reconnects;
        if (onUp) onUp();
    });
    b.io->on("disconnect", [this, &b, onDown = std::move(onDown)](const nlohmann::json&) {
        b.up = false;
        // The drop is recorded before onDown runs, so the rider's own handler already sees it.
        b.drops.push_back(now());
        measured.dropped(b.drops.back());
        if (onDown) onDown();
    });
    b.io->open();
}

double Shard::tick(Bot& b, double t) { return b.headToHead ? tickPkRider(*this, b, t) : tickFreeRider(*this, b, t); }

void Shard::run() {
    for (const auto& b : bots_) wakes_.emplace(b.connectAt, b.index);
    // The loop returns from run when it has no work, so the first step is posted before it starts;
    // from then on the pending timer keeps it going.
    boost::asio::post(ioc_, [this] { step(); });
    ioc_.run();
    // What the ledgers still hold are relays that never reached a rider who stayed.
    double rideEnd = clock_.rideEnd.load();
    auto away = [this](int rider, double since) { return lostConnectionSince(rider, since); };
    measured.riders = riders();
    measured.pkRooms = static_cast<int>(groups_.size());
    measured.chats = chats.sentCount();
    // Each missing receipt is also entered in the loss timeline, at the time its relay was sent.
    measured.chatLost = chats.missing(rideEnd, away, [this](double at) { measured.loss(at); });
    measured.speeds = speeds.sentCount();
    measured.speedLost = speeds.missing(rideEnd, away, [this](double at) { measured.loss(at); });
    measured.duplicates = chats.duplicates() + speeds.duplicates();
    for (const auto& g : groups_)
        measured.pkRacing += std::all_of(g.begin(), g.end(), [&](int i) { return bot(i).stage == PkStage::Racing; });
    for (const auto& b : bots_) {
        measured.unseated += !b.placed();
        measured.unseatedNeverJoined += !b.placed() && b.connects == 0;
        measured.ridersMissingLists += b.listsMissed > 0;
    }
}

void Shard::step() {
    if (finishing_) return;
    double t = now();
    double rideEnd = clock_.rideEnd.load();
    // Riders stop sending at rideEnd, but the loop goes on for a list period, the grace and a
    // second more, so that lists and relays under way can still arrive.
    if (t >= rideEnd + opt_.listPeriod + opt_.grace + 1.0) return finish();
    bool send = t < rideEnd;
    // t is not read again inside this loop, so a tick that kept returning a time no later than t
    // would hold the shard here.
    while (!wakes_.empty() && wakes_.top().first <= t) {
        Bot& b = bot(wakes_.top().second);
        wakes_.pop();
        if (!b.io) b.headToHead ? startPkRider(*this, b) : startFreeRider(*this, b);
        double next = send ? tick(b, t) : kNever;
        // A rider with nothing planned looks again a little later: events may have given it work.
        wakes_.emplace(std::min(next, t + 0.25), b.index);
    }
    // Counting walks through every rider, so it is done about ten times a second, and other
    // threads read the stored results.
    if (t >= nextCount_) {
        nextCount_ = t + 0.1;
        placed_ = static_cast<int>(std::count_if(bots_.begin(), bots_.end(), [](const Bot& b) { return b.placed(); }));
        refused_ = static_cast<int>(
            std::count_if(bots_.begin(), bots_.end(), [](const Bot& b) { return b.stage == PkStage::Refused; }));
    }
    // The nearest wake, held between t and t + 0.01: at t = 5.000 a wake at 5.004 is kept, and one
    // at 5.200 becomes 5.010.
    double next = std::clamp(wakes_.empty() ? t + kStepAtMost : wakes_.top().first, t, t + kStepAtMost);
    // now() is read afresh so the time spent on this step comes off the wait; a negative wait
    // fires at once.
    timer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(next - now())));
    timer_.async_wait([this](boost::system::error_code ec) {
        if (!ec) step();
    });
}

void Shard::finish() {
    finishing_ = true;
    // Close all first, so the goodbyes overlap; whatever has not finished by the bound is dropped.
    for (auto& b : bots_)
        if (b.io) b.io->close();
    closeBy_ = now() + std::chrono::duration<double>(kCloseBound).count();
    awaitGoodbyes();
}

void Shard::awaitGoodbyes() {
    // A connection counts as busy until its goodbye is over.
    if (activity_.busy() == 0 || now() >= closeBy_) {
        for (auto& b : bots_)
            if (b.io) b.io->abort();
        // Stopping the loop lets ioc_.run() return, and run goes on to the final counts.
        ioc_.stop();
        return;
    }
    timer_.expires_after(std::chrono::milliseconds(20));
    timer_.async_wait([this](boost::system::error_code ec) {
        if (!ec) awaitGoodbyes();
    });
}

} // namespace bots
