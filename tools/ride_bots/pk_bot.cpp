// A head-to-head rider: takes its seat in its group's room in turn, goes through the start handshake like the
// module does, then reports its speed every second; the speeds that come back are the relays it measures.
#include "shard.hpp"

#include "engine/net/json_text.hpp"

#include <cstdio>

namespace bots {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kNamespace = "/sprite/PKRoom";
constexpr int kSeats = 5;
// The owner polls once a second, so it gives up after about half a minute.
constexpr int kMaxPolls = 30;

ordered_json roomAsk(const Bot& b) {
    ordered_json p;
    p["socketId"] = b.id;
    p["roomName"] = b.pkRoom;
    return p;
}

void askForSeat(Bot& b) {
    if (b.stage != PkStage::Waiting || b.pkRoom.empty() || !b.up) return;
    ordered_json p;
    p["roomName"] = b.pkRoom;
    p["avatar"] = "http://127.0.0.1/avatars/" + std::to_string(b.number % 32) + ".jpg";
    p["accountId"] = "acct-" + std::to_string(b.number);
    p["nickName"] = b.nick;
    b.io->emitOrdered("isCanjoinRoom", p);
    b.stage = PkStage::Asking;
}

void sendSpeed(Shard& f, Bot& b, double t) {
    // The decimals carry the report's number: unique per rider for the whole run.
    char speed[32];
    std::snprintf(speed, sizeof speed, "%d.%05lld", 25 + b.number % 10, b.speedSeq++ % 100000);
    ordered_json p;
    p["socketId"] = b.id;
    p["accountId"] = "acct-" + std::to_string(b.number);
    p["speed"] = speed;
    p["roomName"] = b.pkRoom;
    p["isNpc"] = "false";
    b.io->emitOrdered("npcSpeed", p);
    if (f.settled(b, t)) {
        // Every member of the room gets it, the sender included.
        std::vector<int> expected;
        for (int i : f.group(b.group))
            if (f.bot(i).stage == PkStage::Racing && f.settled(f.bot(i), t)) expected.push_back(i);
        f.speeds.sent(std::to_string(b.index) + "|" + speed, b.index, t, std::move(expected));
    }
    b.nextSpeed = t + 1.0;
}

} // namespace

void pkSeatTaken(Shard& f, Bot& b) {
    const auto& g = f.group(b.group);
    if (b.seat + 1 < static_cast<int>(g.size())) {
        askForSeat(f.bot(g[static_cast<std::size_t>(b.seat + 1)]));
        return;
    }
    // The room is full: its owner, the first seat, moves everyone to the race.
    Bot& owner = f.bot(g.front());
    if (owner.stage == PkStage::Seated) owner.io->emitOrdered("goPkScene", ordered_json{{"roomName", owner.pkRoom}});
}

void startPkRider(Shard& f, Bot& b) {
    f.openLink(b, kNamespace);
    b.io->on("socketId", [&f, &b](const json& p) {
        std::string id = engine::net::memberText(p, "socketId");
        if (!b.id.empty() && id != b.id && b.stage != PkStage::Waiting) {
            // A new identity after a reconnect: the seat of the old one is gone.
            b.stage = PkStage::Unseated;
            b.nextSpeed = b.nextPoll = kNever;
            b.seatedAt = kNever;
        } else if (b.stage == PkStage::Racing) {
            b.seatedAt = f.now(); // the same connection, resumed
            f.placedAgain(b, b.seatedAt);
        }
        f.learnId(b, id);
    });
    b.io->on("pkRoomInfo", [&f, &b](const json& p) {
        if (!b.pkRoom.empty() || b.stage != PkStage::Waiting) return;
        json rooms = engine::net::dataList(p);
        int entry = f.pkRoomEntry(b);
        if (entry >= static_cast<int>(rooms.size())) {
            b.stage = PkStage::Refused;
            f.pkTurnDone(b);
            f.error(b.nick + ": the lobby has " + std::to_string(rooms.size()) + " rooms, group " +
                    std::to_string(b.pkGroup) + " has none");
            return;
        }
        b.pkRoom = engine::net::memberText(rooms[static_cast<std::size_t>(entry)], "roomName");
        // The lobby's list goes to every rider on every change; this one has what it needs from it.
        b.io->off("pkRoomInfo");
        if (b.seat == 0 && f.pkTurn(b)) askForSeat(b); // otherwise its tick asks once the turn is its group's
        else if (f.bot(f.group(b.group)[static_cast<std::size_t>(b.seat - 1)]).stage >= PkStage::Seated &&
                 f.bot(f.group(b.group)[static_cast<std::size_t>(b.seat - 1)]).stage <= PkStage::Racing)
            askForSeat(b);
    });
    b.io->on("pkCanJoin", [&f, &b](const json& p) {
        if (b.stage != PkStage::Asking) return;
        if (!engine::net::memberBool(p, "canJoin")) {
            b.stage = PkStage::Refused;
            // The seats after it ask in turn after it, so they never will: their group is refused as a whole.
            const auto& g = f.group(b.group);
            for (auto i = static_cast<std::size_t>(b.seat) + 1; i < g.size(); ++i)
                if (Bot& next = f.bot(g[i]); next.stage == PkStage::Waiting) next.stage = PkStage::Refused;
            f.pkTurnDone(b);
            f.error(b.nick + ": refused a seat in " + b.pkRoom);
            return;
        }
        b.stage = PkStage::Seated;
        if (b.seat + 1 == static_cast<int>(f.group(b.group).size())) f.pkTurnDone(b);
        pkSeatTaken(f, b);
    });
    b.io->on("goToPk", [&b](const json&) {
        if (b.stage != PkStage::Seated) return;
        b.stage = PkStage::Readying;
        b.io->emitOrdered("roomUsers", roomAsk(b));
    });
    b.io->on("pkRoomUsersInfo", [&f, &b](const json&) {
        if (b.stage != PkStage::Readying) return;
        b.io->emitOrdered("imReady", roomAsk(b));
        if (b.seat == 0) b.nextPoll = f.now() + 1.0;
    });
    b.io->on("pkRoomPlayerUsersInfo", [&b](const json& p) {
        if (b.seat != 0 || b.nextPoll == kNever) return;
        json list = engine::net::dataList(p);
        int ready = 0;
        for (const auto& x : list) ready += engine::net::memberBool(x, "isReady");
        if (ready >= kSeats && ready == static_cast<int>(list.size())) {
            b.io->emitOrdered("PKBegin", roomAsk(b));
            b.nextPoll = kNever;
        }
    });
    b.io->on("gameBegin", [&f, &b](const json&) {
        if (b.stage != PkStage::Readying) return;
        b.stage = PkStage::Racing;
        double t = f.now();
        b.seatedAt = t;
        std::uniform_real_distribution<double> phase(0.0, 1.0);
        b.nextSpeed = t + phase(f.rng());
    });
    b.io->on("changeNpcSpeed", [&f, &b](const json& p) {
        Bot* s = f.byId(engine::net::memberText(p, "socketId"));
        if (!s) return;
        f.speeds.received(std::to_string(s->index) + "|" + engine::net::memberText(p, "speed"), b.index, f.now(),
                          f.measured.relayLatency);
    });
}

double tickPkRider(Shard& f, Bot& b, double t) {
    if (!b.up) return kNever;
    if (b.nextPoll <= t) {
        if (++b.polls > kMaxPolls) {
            f.error(b.nick + ": " + b.pkRoom + " never became ready");
            b.nextPoll = kNever;
        } else {
            b.io->emitOrdered("obtainPKRoomPlayersInfo", roomAsk(b));
            b.nextPoll = t + 1.0;
        }
    }
    if (b.nextSpeed <= t && b.stage == PkStage::Racing) sendSpeed(f, b, t);
    if (b.seat == 0 && b.stage == PkStage::Waiting && !b.pkRoom.empty()) {
        if (f.pkTurn(b)) askForSeat(b);
        else return t + 0.01; // its group waits for the one before it in the same lobby room
    }
    return std::min(b.nextPoll, b.nextSpeed);
}

} // namespace bots
