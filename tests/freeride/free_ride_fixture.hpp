#pragma once
// A free-ride scene in this process on virtual time, its room server unreachable, so that tests
// drive the controllers directly: the room's answers are calls, not network traffic.
#include "engine/mesh/mesh_components.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/view/view_hints.hpp"
#include "freeride/barrage_input_ctrl.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "freeride/outfit.hpp"
#include "freeride/player_race_result.hpp"
#include "session/process_records.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test {

struct FreeRideFixture : ::testing::Test {
    std::unique_ptr<ModuleRun> m;
    std::vector<std::string> logs;

    static host::Settings settings(const std::string& webBase = "http://127.0.0.1:9/velto/api") {
        host::Settings s = ModuleRun::defaults();
        s.deployment.roomServerUrl = "ws://127.0.0.1:9";   // nobody listens: the link just retries
        s.deployment.webBaseUrl = webBase;
        return s;
    }
    // Opens the scene of a scene-type code through the host bridge, as the host would.
    void open(const char* code, host::Settings s = settings()) {
        m.reset();   // one module at a time: the controllers' Instances are process-wide
        logs.clear();
        m = std::make_unique<ModuleRun>(std::move(s));
        m->world().log().addReceiver([this](std::string_view t, engine::LogLevel, std::string_view) { logs.emplace_back(t); });
        m->call("AppToOrvo", "obtainUserInfo", "42,Ann,http://127.0.0.1:9/ann.jpg");
        m->call("AppToOrvo", "obtainSceneType", code);
        for (int i = 0; i < 600 && !freeride::FreeMotionInit::Instance; ++i) m->frames(1);
        ASSERT_NE(freeride::FreeMotionInit::Instance, nullptr) << "the free ride did not open";
    }
    freeride::FreeMotionInit& init() { return *freeride::FreeMotionInit::Instance; }
    freeride::FreeMotionUICtrl& ui() { return *freeride::FreeMotionUICtrl::Instance; }
    // The room's "mySocketId" answer.
    void roomAnswers(const std::string& id = "me") {
        session::RaceConfig::socketId = id;
        init().gameModelStart();
    }
    // The rider records the room sends, as the link hands them on once the id is listed.
    room::Json record(const std::string& id, int path, int point, const std::string& model = "0", const std::string& watch = "0") {
        return {{"socketId", id}, {"gameModel", model}, {"currentPoint", std::to_string(point)}, {"playerPath", std::to_string(path)},
                {"nickName", "N" + id}, {"watchType", watch}, {"avator", "http://127.0.0.1:9/" + id + ".jpg"}};
    }
    void addRemote(const room::Json& r) {
        init().PlayerSocketId.push_back(r["socketId"].get<std::string>());
        init().InstantiationRealPlayer(r);
    }
    freeride::FreeMotionPlayerCtrl* rider(const std::string& id) {
        auto* box = init().realPlayerBox;
        for (std::size_t i = 0; i < box->childCount(); ++i)
            if (auto* pc = box->child(i)->get<freeride::FreeMotionPlayerCtrl>(); pc && pc->socketId == id && !box->child(i)->gone()) return pc;
        return nullptr;
    }
    std::vector<freeride::PlayerRaceResult*> entries() {
        std::vector<freeride::PlayerRaceResult*> out;
        auto* c = init().RankContent;
        for (std::size_t i = 0; i < c->childCount(); ++i)
            if (!c->child(i)->gone()) out.push_back(c->child(i)->get<freeride::PlayerRaceResult>());
        return out;
    }
    int paceRiders() {
        int n = 0;
        auto* box = init().realPlayerBox;
        for (std::size_t i = 0; i < box->childCount(); ++i)
            if (auto* pc = box->child(i)->get<freeride::FreeMotionPlayerCtrl>(); pc && pc->isNpc && !box->child(i)->gone()) ++n;
        return n;
    }
    int count(const std::string& prefix) const {
        int n = 0;
        for (auto& l : logs) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    std::string get(std::string_view target, std::string_view field) { return m->get(target, field); }
};

} // namespace test
