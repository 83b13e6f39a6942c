#include "race/move_player.hpp"

#include "audio/music_manager.hpp"
#include "engine/core/assert.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "race/main_canvas.hpp"
#include "race/play_ctrl.hpp"
#include "race/race_init.hpp"
#include "race/rider_speed.hpp"
#include "race/rider_tag.hpp"
#include "session/app_to_orvo.hpp"
#include "session/process_records.hpp"
#include "session/scene_facts.hpp"
#include "session/telemetry.hpp"

#include <algorithm>

namespace race {

using session::ConfigP;

// Five slots serve each pass: clear keeps the capacity, so the later push_back calls do not
// allocate.
movePlayer::movePlayer() { rankingList.reserve(5); }

// playCtrl::start registers a rider only if instance is already set, so this has to run before the
// riders' own start.
void movePlayer::start() {
    instance = this;
    feeder_ = world().makeRng("movePlayer.ss");
}

void movePlayer::onDestroy() {
    // Only the current holder clears the pointer; if another movePlayer has taken over, destroying
    // the old one leaves it in place.
    if (instance == this) instance = nullptr;
}

void movePlayer::obtainDataByApp(std::string_view data) {
    MainCanvas* screen = MainCanvas::Instance;
    if (!isStart || (screen && screen->signalBreak)) return;
    auto t = session::parseTelemetry(data);
    if (!t) return;
    if (screen) {
        session::TelemetryScreen s{screen->calorie, screen->distance, screen->cadence, screen->heartRate,
                                   screen->heartRateValue, {screen->kmhUnit, screen->EndKmhUnit},
                                   {screen->kmUnit, screen->endKmUnit}, &screen->Turns, screen->countsPanel,
                                   screen->countsText, session::sceneFacts(ConfigP::loadSceneName).strokes};
        session::applyCommonRules(*t, s);
        if (screen->playerSpeed) screen->playerSpeed->text = t->speedText;
    } else {
        session::applyCommonRules(*t, {});
    }
    if (playerObj) changePlayerSpeed(session::plausibleSpeed(t->speed) * session::Config::coefficientOfSpeed);
    if (t->seconds != "0" && screen) {
        screen->cancelTime();
        screen->formatTime(t->seconds);
    }
}

void movePlayer::changePlayerSpeed(float speed) { setRiderSpeed(playerObj, speed); }

void movePlayer::changePlayerSpeedText(std::string_view v) {
    auto f = engine::text::parseFloat(engine::text::trim(v));
    if (!f) throw std::invalid_argument("changePlayerSpeed needs a number, not '" + std::string(v) + "'");
    changePlayerSpeed(*f);
}

// While the race runs, a second call returns at once, so the bridge is not told again and the
// clock is not restarted.
void movePlayer::beginGame() {
    if (isStart) return;
    if (auto* bridge = session::AppToOrvo::Instance) bridge->tellBegin();
    isStart = true;
    if (!ConfigP::isVRModel) {
        showPlayerCamera();
        if (auto* mm = audio::MusicManager::Instance) mm->setArrowActive(true);
    }
    if (auto* mm = audio::MusicManager::Instance) mm->playBgMusic();
    if (auto* screen = MainCanvas::Instance) {
        screen->beginTimeing();
        screen->StartTime = Init::obtainDateNow();
    }
    madeMyIconToTop();
}

// The opening camera is destroyed only after the rider's own camera is on. If the rider or its
// "Camera" child is missing, the old view stays.
void movePlayer::showPlayerCamera() {
    playerCamera = playerObj ? playerObj->findChild("Camera") : nullptr;
    if (playerObj && playerCamera) {
        playerCamera->tag = "MainCamera";
        playerCamera->setActive(true);
        world().destroy(beginCamera);
        beginCamera = nullptr;
    }
}

void movePlayer::madeMyIconToTop() {
    engine::Object* icons = world().find("Canvas/UIElements/Minimap/MapContent/MapTexture/Icons");
    if (!icons || !Init::Instance) return;
    // Icon children do not match the slots one to one: slot 0 maps to child 0 and slots 1 to 3 map
    // to child k + 1, so slot 2 moves child 3. Slot 4 moves nothing.
    int k = Init::Instance->randomIndex;
    if (k == 0) {
        if (auto* c = icons->child(0)) c->setAsLastSibling();
    } else if (k >= 1 && k <= 3) {
        if (auto* c = icons->child(std::size_t(k + 1))) c->setAsLastSibling();
    }
}

void movePlayer::abortCountToOrvo(std::string_view) {
    if (auto* mm = audio::MusicManager::Instance) mm->hideMusicPanel();
    changePlayerSpeed(0);
    if (auto* screen = MainCanvas::Instance) screen->showSignalToast();
}

void movePlayer::changeNpcSpeedBySelf() {
    float v = riderSpeed(playerObj);
    Init* init = Init::Instance;
    if (v < 0.1f) {
        for (std::size_t i = 0; i < NPC.size() && i < 2; ++i) setRiderSpeed(NPC[i], v + 0.5f);
        return;
    }
    if (v < 5) {
        if (init)
            for (auto* npc : NPC) init->secondPartNpcSpeed(v, npc);
        return;
    }
    auto& r = world().random();
    float r1 = r.range(-1.0f, 1.0f), r2 = r.range(-1.0f, 1.0f);
    if (NPC.size() > 0) setRiderSpeed(NPC[0], v + r1);
    if (NPC.size() > 1) setRiderSpeed(NPC[1], v + r2);
    if (init)
        for (std::size_t i = 2; i < NPC.size(); ++i) init->secondPartNpcSpeed(v, NPC[i]);
}

void movePlayer::stopNpc() {
    for (auto* npc : NPC) setRiderSpeed(npc, 0);
}

void movePlayer::stopPlayer() {
    if (playerObj)
        if (auto* cam = playerObj->findChild("Camera")) cam->setActive(false);
    changePlayerSpeed(0);
}

void movePlayer::obtainPlayerObj(engine::Object* player) { playerObj = player; }

// An unknown name throws instead of storing null, so a mistyped call leaves the current rider
// attached.
void movePlayer::obtainPlayerObjByName(std::string_view name) {
    engine::Object* o = world().findByName(engine::text::trim(name));
    if (!o) throw std::invalid_argument("no rider named '" + std::string(name) + "'");
    obtainPlayerObj(o);
}

void movePlayer::changeTo2D() { startTask(SwitchTo2D()); }

engine::Task movePlayer::SwitchTo2D() {
    world().xr.loadedDevice.clear();
    world().xr.enabled = false;
    if (VrCamera) VrCamera->setActive(false);
    if (Canvas) {
        Canvas->setParent(object().parent(), true);
        Canvas->setLocalScale({1, 1, 1});
    }
    co_await engine::nextFrame();
}

// Sends a made-up line of ten fields through obtainDataByApp, so it passes the same gates as real
// telemetry. feeder_ is separate from the world's shared generator, so these draws do not shift
// the pacing numbers.
void movePlayer::ss() {
    auto n = [this](int lo, int hi) { return std::to_string(feeder_.range(lo, hi)); };
    std::string line = n(40, 50) + ",1,12," + n(40, 80) + "," + n(0, 4) + ",20," + n(0, 4) + ",3958," + n(10, 40) + "," + n(10, 40);
    obtainDataByApp(line);
}

void movePlayer::fixedUpdate() {
    if (NPC.empty() || !playerObj || isCompleteGame) return;
    // The counter is reset only after a pass. If fewer than four pace riders are registered at
    // step 11, it stays past the limit and the pass runs on the first fixed step after the fourth
    // arrives.
    if (++changeRankTimeTag < 11) return;
    if (NPC.size() < 4) return;
    rankingPass();
    changeRankTimeTag = 0;
}

void movePlayer::rankingPass() {
    // The user and four pace riders: the caller waits until all five have registered.
    RIDE_ASSERT(playerObj && NPC.size() >= 4);
    // Each pass adds the bare speed, not speed times time, so the sums serve only to compare
    // riders: a speed of 10 held for three passes adds 30.
    selfDistance += riderSpeed(playerObj);
    npcOneDistance += riderSpeed(NPC[0]);
    npcTwoDistance += riderSpeed(NPC[1]);
    npcThreeDistance += riderSpeed(NPC[2]);
    npcFourDistance += riderSpeed(NPC[3]);
    rankingList.clear();
    self = {playerObj, selfDistance};
    npcOne = {NPC[0], npcOneDistance};
    npcTwo = {NPC[1], npcTwoDistance};
    npcThree = {NPC[2], npcThreeDistance};
    npcFour = {NPC[3], npcFourDistance};
    for (auto* e : {&self, &npcOne, &npcTwo, &npcThree, &npcFour}) rankingList.push_back(e);
    // Stable insertion sort, largest first: equal progress keeps the order above, and five
    // entries need no buffer (a library stable sort may allocate one).
    for (std::size_t i = 1; i < rankingList.size(); ++i) {
        auto* e = rankingList[i];
        std::size_t j = i;
        // The strict comparison is what leaves ties in place: self 30, npcOne 42 and npcTwo 30
        // become npcOne, self, npcTwo.
        while (j > 0 && rankingList[j - 1]->distance < e->distance) {
            rankingList[j] = rankingList[j - 1];
            --j;
        }
        rankingList[j] = e;
    }
    RIDE_ASSERT(std::is_sorted(rankingList.begin(), rankingList.end(),
                               [](const session::RankingClass* a, const session::RankingClass* b) { return a->distance > b->distance; }));
    MainCanvas* screen = MainCanvas::Instance;
    if (screen) screen->changeRank(rankingList);
    if (screen && screen->isCompleteTheGame) {
        screen->hideAllElements();
        screen->gameEndRank(rankingList);
        screen->showGameEndPank();
        // Clearing isStart stops telemetry and the pacing in playCtrl; isCompleteGame stops
        // fixedUpdate, so the end panels are filled once.
        isStart = false;
        isCompleteGame = true;
    }
}

std::span<const engine::Operation> movePlayer::operations() const {
    using engine::op;
    // The returned span only points at this table, so the table has to be static. Behind the names
    // changePlayerSpeed and obtainPlayerObj stand the text variants, which parse a string and
    // throw on bad input.
    static constexpr engine::Operation ops[] = {
        op<&movePlayer::obtainDataByApp>("obtainDataByApp"),
        op<&movePlayer::changePlayerSpeedText>("changePlayerSpeed"),
        op<&movePlayer::beginGame>("beginGame"),
        op<&movePlayer::showPlayerCamera>("showPlayerCamera"),
        op<&movePlayer::madeMyIconToTop>("madeMyIconToTop"),
        op<&movePlayer::abortCountToOrvo>("abortCountToOrvo"),
        op<&movePlayer::changeNpcSpeedBySelf>("changeNpcSpeedBySelf"),
        op<&movePlayer::stopNpc>("stopNpc"),
        op<&movePlayer::stopPlayer>("stopPlayer"),
        op<&movePlayer::obtainPlayerObjByName>("obtainPlayerObj"),
        op<&movePlayer::changeTo2D>("changeTo2D"),
        op<&movePlayer::ss>("ss"),
    };
    return ops;
}

std::span<const engine::Field> movePlayer::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&movePlayer::isStart>("isStart"),
        field<&movePlayer::isCompleteGame>("isCompleteGame"),
        field<&movePlayer::changeRankTimeTag>("changeRankTimeTag"),
        field<&movePlayer::selfDistance>("selfDistance"),
        engine::fieldOf<movePlayer>("selfSpeed", [](const movePlayer& mover) { return engine::fieldText(riderSpeed(mover.playerObj)); }),
        engine::fieldOf<movePlayer>("selfAnimSpeed", [](const movePlayer& mover) { return engine::fieldText(riderAnimSpeed(mover.playerObj)); }),
        engine::fieldOf<movePlayer>("npcSpeeds", [](const movePlayer& mover) {
             return engine::text::join(mover.NPC, [](auto* n) { return engine::fieldText(riderSpeed(n)); });
         }),
        engine::fieldOf<movePlayer>("ranking", [](const movePlayer& mover) {
             return engine::text::join(mover.rankingList, [](auto* e) { return nameTagOf(e->player); });
         }),
        engine::fieldOf<movePlayer>("selfRounds", [](const movePlayer& mover) {
             auto* p = mover.playerObj;
             auto* pc = p ? p->get<playCtrl>() : nullptr;
             return engine::fieldText(pc ? pc->rounds : 0);
         }),
        engine::fieldOf<movePlayer>("npcLevels", [](const movePlayer& mover) {
             return engine::text::join(mover.NPC, [](auto* n) {
                 auto* pc = n->template get<playCtrl>();
                 return engine::fieldText(pc ? pc->npcLevel : -1);
             });
         }),
        engine::fieldOf<movePlayer>("player", [](const movePlayer& mover) {
             auto* p = mover.playerObj;
             return p ? p->name : std::string();
         }),
        engine::fieldOf<movePlayer>("cameraTag", [](const movePlayer& mover) {
             auto* c = mover.playerCamera;
             return c ? c->tag : std::string();
         }),
    };
    return fs;
}

} // namespace race
