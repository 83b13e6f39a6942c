#include "host/sim_pk.hpp"

#include "engine/util/text.hpp"
#include "engine/world/world.hpp"

#include <algorithm>

namespace host {

std::string PkPilot::get(std::string_view target, std::string_view field) const {
    return rt_.get(target, field, nullptr).value_or("");
}

void PkPilot::tap(const std::string& why, std::string_view target, std::string_view op, std::string_view arg) {
    say_("tap: " + why + " (" + std::string(target) + " " + std::string(op) + (arg.empty() ? "" : " " + std::string(arg)) + ")");
    if (auto err = rt_.call(target, op, arg)) say_("could not tap: " + *err);
}

void PkPilot::pickRoom(double now) {
    // "room1:3:true,room2:5:false,...": the first room that admits, else the first one.
    std::string rooms = get("LobbyBroadMessage", "rooms");
    std::vector<std::string> open;
    for (auto r : engine::text::split(rooms, ',')) {
        auto f = engine::text::split(r, ':');
        if (f.size() == 3 && f[2] == "true") open.emplace_back(f[0]);
    }
    if (open.empty()) return;
    // A room that did not admit us within 10 s: the next one that admits.
    std::string room = open[std::size_t(roomTries_) % open.size()];
    ++roomTries_;
    tappedRoom_ = room;
    tappedAt_ = now;
    tap("room " + room, room, "isCanjoinRoom");
}

void PkPilot::step(double now) {
    const bool lobby = rt_.world().instanceOf("LobbyBroadMessage") != nullptr;
    if (lobby && !inLobby_) {
        ++lobbyVisits_;
        tappedAt_ = -1;
    }
    inLobby_ = lobby;
    if (lobby) {
        if (leftForHost_) return;
        if (lobbyVisits_ > 1) {
            leftForHost_ = true;
            tap("back to the host app", "LobbyCtrl", "goToAPP");
            return;
        }
        // Wait for the room list of this connection, then ask; ask again elsewhere if no answer.
        if (get("ConfigP", "socketId") == "5666s") return;
        bool waiting = get("pkControlCamera", "lobbyRoomPanel") == "true";
        if (!waiting && (tappedAt_ < 0 || now - tappedAt_ > 10)) pickRoom(now);
        return;
    }
    if (rt_.world().instanceOf("pkInit") == nullptr || leftRace_) return;
    if (get("pkInit", "pkComplete") != "true") return;
    if (resultsAt_ < 0) {
        resultsAt_ = now;
        say_("results: " + get("pkUI", "results"));
        return;
    }
    if (now - resultsAt_ >= resultsFor_) {
        leftRace_ = true;
        // As a tap, but the screen is read once more before the lobby replaces it: the
        // upload happens in the tap.
        say_("tap: back to the lobby (pkUI backToLobby)");
        engine::World& w = rt_.world();
        if (engine::Behaviour* ui = w.instanceOf("pkUI"))
            if (auto* op = ui->findOperation("backToLobby"))
                w.guarded("pkUI.backToLobby", [&] { op->call(*ui, ""); });
        atExit_ = view();
        w.flush();
    }
}

bool PkPilot::wantsWallClock() const {
    if (rt_.world().instanceOf("pkInit") == nullptr) return true;   // the lobby and the loading screens
    if (get("pkInit", "canBeginGame") != "true") return true;        // the field and the start come from the room
    // Alone among real riders this module draws every pace rider's speed itself.
    return get("pkInit", "RealPersionId") != get("ConfigP", "socketId");
}

RaceView PkPilot::view() const {
    RaceView v;
    if (rt_.world().instanceOf("pkInit") == nullptr) return v;
    v.inRace = true;
    v.started = get("pkInit", "canBeginGame") == "true";
    v.complete = get("pkInit", "pkComplete") == "true";
    const std::string me = get("ConfigP", "socketId");
    const std::string ids = get("pkInit", "ranking"), names = get("pkInit", "rankNames");
    auto name = engine::text::split(names, ',');
    int i = 0;
    for (auto id : engine::text::split(ids, ',')) {
        if (id.empty()) continue;
        if (id == me) v.rank = i + 1;
        v.ranking.emplace_back(std::size_t(i) < name.size() ? name[std::size_t(i)] : id);
        ++i;
    }
    v.riders = i;
    v.distance = get("pkUI", "distance");
    v.distanceUnit = get("pkUI", "kmUnit");
    v.seconds = int(engine::text::parseInt(get("pkUI", "totalSecond")).value_or(0));
    v.turns = get("pkUI", "Turns");
    v.uploads = int(engine::text::parseInt(get("pkUI", "uploads")).value_or(0));
    return v;
}

} // namespace host
