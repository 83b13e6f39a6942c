#pragma once
// The lobby and the head-to-head race in this process on virtual time, against the scripted
// Socket.IO peer: the test plays the room server ("emit"), and reads back every request the
// module sent it. Network work needs wall time, so the pumps also wait a little per frame.
#include "engine/net/node_peer.hpp"
#include "engine/net/socketio_client.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/process_records.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace test {

inline const std::string kPkNamespace = "/sprite/PKRoom";

struct Sent {
    std::string event;
    nlohmann::json payload;
    std::string raw;   // the payload's JSON text as the server received it
};

struct PkRoom : ::testing::Test {
    explicit PkRoom(host::Settings s = ModuleRun::defaults()) : m(std::move(s)) {}
    ModuleRun m;
    ride_test::NodePeer peer{"sio_server.js", {}};
    std::vector<Sent> sent;   // every event the module emitted, in order
    int connections = 0;
    std::vector<std::string> logs;

    void SetUp() override {
        m.world().log().addReceiver([this](std::string_view t, engine::LogLevel, std::string_view) { logs.emplace_back(t); });
        session::Deployed::roomServerBaseUrl = "ws://127.0.0.1:" + std::to_string(peer.port());
    }

    // Reads what the peer printed so far.
    void drain() {
        while (auto l = peer.pollLine()) take(*l);
    }
    void take(const std::string& line) {
        if (line.rfind("connection " + kPkNamespace, 0) == 0) ++connections;
        const std::string prefix = "event " + kPkNamespace + " ";
        if (line.rfind(prefix, 0) != 0) return;
        std::string rest = line.substr(prefix.size());
        auto sp = rest.find(' ');
        sent.push_back({rest.substr(0, sp), nlohmann::json::parse(rest.substr(sp + 1), nullptr, false), rest.substr(sp + 1)});
    }
    std::vector<Sent> of(const std::string& event) {
        drain();
        std::vector<Sent> out;
        for (auto& s : sent)
            if (s.event == event) out.push_back(s);
        return out;
    }
    int count(const std::string& event) { return int(of(event).size()); }
    // Frames until `done`, each frame followed by a short wall wait for the network.
    bool until(const std::function<bool()>& done, double wallSeconds = 10) {
        return m.framesUntil(done, wallSeconds, std::chrono::milliseconds(1), [this] { drain(); });
    }
    // The server sends `event` to every client; returns once the module has handled it.
    void emit(const std::string& event, const nlohmann::json& payload) {
        const std::string wanted = "sent " + kPkNamespace + " " + event;
        peer.send("emit " + kPkNamespace + " " + event + " " + payload.dump());
        // The peer prints "sent" after writing to the socket; the module needs a few frames.
        for (;;) {
            auto l = peer.readLine(std::chrono::seconds(5));
            ASSERT_TRUE(l.has_value()) << "the peer did not send " << event;
            if (*l == wanted) break;
            take(*l);   // what the module sent meanwhile
        }
        settle();
    }
    // Lets queued network events reach the module: a few frames with wall waits.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            m.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        drain();
    }
    static nlohmann::json listPayload(const nlohmann::json& array) { return {{"data", array.dump()}}; }

    // The lobby, connected.
    void openLobby() {
        session::ConfigP::loadSceneName = "Lobby";
        m.world().loadScene("Lobby");
        bool up = until([this] { return connections >= 1 && linkConnected(); });
        std::string seen;
        for (auto& l : logs) seen += l + "\n";
        ASSERT_TRUE(up) << "connections " << connections << ", linked " << linkConnected() << "; log:\n" << seen;
    }
    bool linkConnected() {
        auto* l = room::RaceSocketCtrl::Instance;
        return l && l->socketIO && l->socketIO->connected();
    }
};

} // namespace test
