// A free-ride rider: asks to start, announces itself in its room, reports its position every period, chats now
// and then, and checks that every list it receives carries its roommates' reports in time.
#include "shard.hpp"

#include "engine/net/json_text.hpp"

#include <algorithm>
#include <charconv>

namespace bots {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kNamespace = "/sprite/roadRaceRoom";

std::string avatarOf(const Bot& b) { return "http://127.0.0.1/avatars/" + std::to_string(b.number % 32) + ".jpg"; }

void announce(Shard& f, Bot& b, double t) {
    ordered_json p;
    p["currentPoint"] = "0";
    p["playerPath"] = std::to_string(b.number % 4);
    p["socketId"] = b.id;
    p["nickName"] = b.nick;
    p["avator"] = avatarOf(b);
    p["room"] = b.room;
    p["watchType"] = "0";
    p["gameModel"] = "0";
    b.io->emitOrdered("otherInRoomModel_0", p);
    b.seatedAt = t;
    if (b.connects > 1) f.placedAgain(b, t);
    // From now on one position list is owed every period.
    b.listDue = t + f.options().listPeriod + f.options().grace;
    std::uniform_real_distribution<double> phase(0.0, f.options().reportPeriod);
    b.nextReport = t + phase(f.rng());
    b.nextChat = t + 1.0 + f.exponential(f.options().chatEvery);
}

void report(Shard& f, Bot& b, double t) {
    long long seq = b.reportTimes.add(t);
    ordered_json p;
    p["currentPoint"] = std::to_string(seq % 1000);
    p["speed"] = "21.5";
    p["playerPath"] = std::to_string(b.number % 4);
    // The distance carries the report's number, so a receiver can tell which report a list holds.
    p["distance"] = std::to_string(seq);
    p["room"] = b.room;
    p["nickName"] = b.nick;
    p["avator"] = avatarOf(b);
    p["gameModel"] = "0";
    p["watchType"] = "0";
    b.io->emitOrdered("sendPlayerTransform", p);
    b.nextReport = t + f.options().reportPeriod;
}

void chat(Shard& f, Bot& b, double t) {
    std::string message = "b" + std::to_string(b.number) + "." + std::to_string(b.chatSeq++);
    ordered_json p;
    p["socketId"] = b.id;
    p["nickName"] = b.nick;
    p["room"] = b.room;
    p["message"] = message;
    b.io->emitOrdered("raceChat", p);
    // Promised to the roommates of the latest list that have been in the room a while.
    if (f.settled(b, t)) {
        std::vector<int> expected;
        for (int i : b.roommates)
            if (f.settled(f.bot(i), t)) expected.push_back(i);
        f.chats.sent(std::move(message), b.index, t, std::move(expected));
    }
    b.nextChat = t + std::max(2.5, f.exponential(f.options().chatEvery)); // within the server's chat rate
}

long long parseSeq(const json& entry) {
    std::string text = engine::net::memberText(entry, "distance");
    long long v = -1;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && ptr == text.data() + text.size() ? v : -1;
}

void onList(Shard& f, Bot& r, const json& payload) {
    double t = f.now();
    ++f.measured.lists;
    if (r.listDue < kNever) ++f.measured.listsExpected;
    if (r.seatedAt < kNever) r.listDue = t + f.options().listPeriod + f.options().grace;
    auto it = payload.find("raceDataList");
    if (it == payload.end() || !it->is_array()) {
        f.error(r.nick + ": a position list without its array");
        return;
    }
    // A report sent before this moment must be in this list or overtaken by a newer one.
    double cutoff = t - (f.options().listPeriod + f.options().grace);
    std::vector<int> present;
    for (const auto& entry : *it) {
        if (!entry.is_object()) continue;
        auto sid = entry.find("socketId");
        if (sid == entry.end() || !sid->is_string()) continue;
        Bot* s = f.byId(sid->get<std::string>());
        if (!s || s == &r) continue;
        long long seq = parseSeq(entry);
        if (!s->reportTimes.known(seq)) continue;
        present.push_back(s->index);
        PeerView& pv = r.peers[s->index];
        if (seq > pv.maxSeq) {
            f.measured.positionAge.add(t - s->reportTimes.at(seq));
            pv.maxSeq = seq;
        }
        if (r.seatedAt == kNever || s->seatedAt == kNever) continue;
        long long due = s->reportTimes.newestBy(cutoff);
        long long from = s->reportTimes.firstFrom(std::max(r.seatedAt, s->seatedAt));
        long long judged = std::max({pv.checkedUpTo, pv.maxSeq, from - 1});
        if (due > judged) {
            f.measured.positionLate += static_cast<std::uint64_t>(due - judged);
            f.measured.loss(t, static_cast<std::uint64_t>(due - judged));
        }
        pv.checkedUpTo = std::max(judged, due);
    }
    // A roommate seen before, still riding and reporting, must not drop out of the list.
    if (r.seatedAt <= cutoff) {
        for (const auto& [i, pv] : r.peers) {
            if (std::find(present.begin(), present.end(), i) != present.end()) continue;
            Bot& s = f.bot(i);
            if (!s.up || s.seatedAt > cutoff || f.lostConnectionSince(i, cutoff)) continue;
            if (s.reportTimes.newestBy(cutoff) >= s.reportTimes.firstFrom(s.seatedAt)) {
                ++f.measured.positionMissing;
                f.measured.loss(t);
            }
        }
    }
    r.roommates = std::move(present);
}

} // namespace

void startFreeRider(Shard& f, Bot& b) {
    f.openLink(b, kNamespace, [&f, &b] { b.nextStartAsk = f.now(); }, [&b] {
        b.seatedAt = kNever;
        b.nextStartAsk = b.nextReport = b.nextChat = b.listDue = kNever;
    });
    b.io->on("mySocketId", [&f, &b](const json& p) {
        // Every "requstStart" is answered; only the first answer of a connection starts the ride.
        if (b.seatedAt != kNever) return;
        f.learnId(b, engine::net::memberText(p, "socketId"));
        b.nextStartAsk = kNever;
        if (f.sending()) announce(f, b, f.now());
    });
    b.io->on("obtainPlayerTransform", [&f, &b](const json& p) { onList(f, b, p); });
    b.io->on("sendMessage", [&f, &b](const json& p) {
        f.chats.received(engine::net::memberText(p, "message"), b.index, f.now(), f.measured.relayLatency);
    });
}

double tickFreeRider(Shard& f, Bot& b, double t) {
    if (!b.up) return kNever;
    if (b.nextStartAsk <= t) {
        b.io->emit("requstStart", json{{"nickName", b.nick}});
        b.nextStartAsk = t + 1.0;
    }
    if (b.nextReport <= t) report(f, b, t);
    if (b.nextChat <= t) chat(f, b, t);
    // Lists that stop altogether are losses too, not only late or incomplete ones.
    for (; b.listDue <= t; b.listDue += f.options().listPeriod) {
        ++f.measured.listsExpected;
        ++f.measured.listsMissing;
        ++b.listsMissed;
        f.measured.loss(b.listDue);
    }
    return std::min({b.nextStartAsk, b.nextReport, b.nextChat, b.listDue});
}

} // namespace bots
