/*
 * Sets up a track race and then paces its riders. Waking draws the user's slot, fills infoList and
 * the speed rates and starts the nine-second countdown; start() then builds one rider per slot and
 * marks the user's. beginMoveNPC turns the rates into speeds, while standardRules and
 * changeNpcSpeedBase alter one rider at a time. The rate list is shared state: setRate appends to
 * it, beginMoveNPC and standardRules use it up, so the order of these calls decides what is left
 * to draw.
 */
#include "race/race_init.hpp"

#include "engine/core/assert.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/ui/published_fields.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "race/move_player.hpp"
#include "race/play_ctrl.hpp"
#include "race/rider_speed.hpp"
#include "race/rider_tag.hpp"
#include "session/process_records.hpp"
#include "session/scene_facts.hpp"

#include <ctime>

namespace race {

using session::ConfigP;

void Init::awake() {
    Instance = this;
    // Fresh generators for every race; derived from the run seed so a seeded run repeats.
    std::string stamp = std::to_string(world().frameCount());
    r = world().makeRng("Init.r@" + stamp);
    // A generator of its own for the user's slot, so this draw does not shift the template, name
    // and rate picks taken from r.
    p = world().makeRng("Init.p@" + stamp);
    setGameLevel();
    randomIndex = p.range(0, 5);
    for (int k = 0; k < 5; ++k) {
        session::playerInfo slot;
        slot.bornPoint = bornPoint[std::size_t(k)];
        slot.path = path[std::size_t(k)];
        infoList[std::to_string(k)] = slot;
    }
    setRate();
    startTask(ShowCutdownAndBeginGame());
}

void Init::onDestroy() {
    // Cleared only while it still points here: if another Init has woken since, its registration
    // stays.
    if (Instance == this) Instance = nullptr;
}

void Init::setGameLevel() {
    const session::SceneFacts& facts = session::sceneFacts(ConfigP::loadSceneName);
    npcBaseSpeed = facts.kind == session::RideKind::TrackRace && facts.boat ? 8 : 14;
}

// Appends four rates without clearing the list, so a second call before any are used leaves eight.
// They come from the world's generator, not from r.
void Init::setRate() {
    auto& rnd = world().random();
    rate1 = rnd.range(1.0f, 1.4f);
    rate2 = rnd.range(1.0f, 1.4f);
    rate3 = rnd.range(1.0f, 1.4f);
    rate4 = rnd.range(1.0f, 1.4f);
    for (float rt : {rate1, rate2, rate3, rate4}) npcSpeedRateList.push_back(rt);
}

void Init::start() {
    playerName = ConfigP::nickName;
    if (infoList.size() != 5) return;
    // A copy, because each template picked below is erased from it so that no two slots share one.
    auto templates = ConfigP::deviceType == "running" ? runningPlayer : player;
    if (templates.size() < 5) throw std::runtime_error("a track race needs five rider templates");
    // The index ranges do not overlap, so no two slots draw the same entry. With the upper end
    // left out the highest index is 73, hence the check for 74 entries.
    static constexpr int nameLo[5] = {0, 13, 25, 37, 49};
    static constexpr int nameHi[5] = {12, 24, 36, 48, 74};
    RIDE_ASSERT(info.NPCNames && info.NPCNames->size() >= std::size_t(nameHi[4]));
    engine::Object** slots[5] = {&Player1, &Player2, &Player3, &Player4, &Player5};
    for (int k = 0; k < 5; ++k) {
        int i = k < 4 ? r.range(0, 4 - k) : 0;
        engine::Object& rider = world().instantiate(*templates[std::size_t(i)]);
        *slots[k] = &rider;
        const session::playerInfo& slot = infoList[std::to_string(k)];
        if (slot.bornPoint) rider.setPosition(slot.bornPoint->position());
        // The user's slot draws a name too, replaced after the loop, so the number of draws from r
        // does not depend on randomIndex.
        setNameTag(rider, std::string((*info.NPCNames)[std::size_t(r.range(nameLo[k], nameHi[k]))]));
        if (auto* f = rider.get<engine::PathFollower>()) f->path = slot.path;
        if (auto* m = rider.get<engine::MinimapMarker>()) m->icon = minimapIcons[std::size_t(k)];
        templates.erase(templates.begin() + i);
    }
    engine::Object* mine = slotRider(randomIndex);
    RIDE_ASSERT(mine);   // randomIndex names one of the five slots just filled
    if (auto* pc = mine->get<playCtrl>()) pc->isPlayer = true;
    setNameTag(*mine, playerName);
}

engine::Object* Init::slotRider(int k) const {
    engine::Object* const slots[5] = {Player1, Player2, Player3, Player4, Player5};
    return k >= 0 && k < 5 ? slots[k] : nullptr;
}

engine::Task Init::ShowCutdownAndBeginGame() {
    co_await engine::wait(6);
    // Only schedules the removal: the cheering goes on for two more seconds, under the countdown
    // sound.
    destroyCheer();
    if (cutDownMusic) cutDownMusic->setActive(true);
    co_await engine::wait(3);
    if (movePlayer::instance) movePlayer::instance->beginGame();
}

void Init::showCutdown() { startTask(ShowCutdownAndBeginGame()); }

void Init::destroyCheer() {
    invoke(2, [this] {
        world().destroy(cheerMusic);
        cheerMusic = nullptr;
    });
}

std::string Init::obtainDateNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

// Erases each rate it hands out, so no two pace riders share a list entry. With randomIndex 2 and
// four rates, slots 0, 1 and 3 draw at random and slot 4 takes the one left. A rate of 1.2 at base
// 14 and coefficient 0.5 gives 8.4.
void Init::beginMoveNPC() {
    if (npcSpeedRateList.empty()) return;
    for (int k = 0; k < 4; ++k) {
        if (k == randomIndex || npcSpeedRateList.empty()) continue;
        int i = r.range(0, int(npcSpeedRateList.size()));
        setRiderSpeed(slotRider(k), npcSpeedRateList[std::size_t(i)] * npcBaseSpeed * coefficientOfSpeed);
        npcSpeedRateList.erase(npcSpeedRateList.begin() + i);
    }
    if (randomIndex != 4 && !npcSpeedRateList.empty()) {
        setRiderSpeed(slotRider(4), npcSpeedRateList.front() * npcBaseSpeed * coefficientOfSpeed);
        npcSpeedRateList.erase(npcSpeedRateList.begin());
    }
}

engine::Task Init::standardRules(engine::Object* rider) {
    setRate();
    co_await engine::nextFrame();
    RIDE_ASSERT(!npcSpeedRateList.empty());   // setRate just filled it
    int i = r.range(0, int(npcSpeedRateList.size()) - 1);
    if (rider && !rider->gone()) setRiderSpeed(rider, npcSpeedRateList[std::size_t(i)] * npcBaseSpeed);
    npcSpeedRateList.clear();
}

// After a random delay, changes the speed once a second for n steps; the default fields give 0 to
// 29 seconds and 3 to 8 steps. A speed argument below coefficientOfSpeed * 16, by default 8, makes
// the rider slow down instead.
engine::Task Init::changeNpcSpeedBase(float speed, engine::Object* npc) {
    int d = r.range(0, timePointOfChange);
    int n = r.range(durationOfAccelerationMin, durationOfAccelerationMax);
    float a = world().random().range(accelerationMin, accelerationMax);
    if (speed < coefficientOfSpeed * 16) a = -a;
    // Taken before the wait, since the rider may be destroyed meanwhile; each step looks up the id
    // before it touches the pointer.
    const engine::ObjectId id = npc->id();
    co_await engine::wait(d);
    for (int step = 0; step < n; ++step) {
        if (!world().byId(id)) co_return;   // the rider went: nothing left to pace
        float s = riderSpeed(npc);
        // The limits are tested before a step, not after it: a speed of 11.52 is set back to 11 a
        // second later, or stays if that was the last step.
        if (s > 11) { setRiderSpeed(npc, 11); co_return; }
        if (s < 6) { setRiderSpeed(npc, 6); co_return; }
        // In this order and in float, so a speed lands exactly where the rule says (10.8 -> 11.52).
        float sPrime = s * 5.0f / 9.0f;
        // 5/9 times 18/5 is 2, so a coefficient of 0.5 carries the old speed over unchanged and
        // adds 1.8 * a. Another coefficient would also scale the speed itself at every step.
        float c = (sPrime + a) * 18.0f / 5.0f * coefficientOfSpeed;
        setRiderSpeed(npc, c);
        co_await engine::wait(1);
    }
}

bool Init::isPaceRiderName(const std::string& name) {
    return name == "Player 1(Clone)" || name == "Player 2(Clone)" || name == "Player 3(Clone)" ||
           name == "Player 4(Clone)" || name == "Player 5(Clone)";
}

void Init::secondPartNpcSpeed(float speed, engine::Object* npc) {
    if (npc && isPaceRiderName(npc->name)) startTask(changeNpcSpeedBase(speed, npc));
}

void Init::thirdPartNpcSpeed(engine::Object* npc, bool) {
    if (!npc || !isPaceRiderName(npc->name)) return;
    // 8 is not below the default threshold of 0.5 * 16, so the rider speeds up.
    startTask(changeNpcSpeedBase(8, npc));
    if (npc->name == "Player 2(Clone)")
        world().log().log(obtainDateNow() + "   修改后的速度为：" + npc->name + ":" + engine::text::number(riderSpeed(npc)));
}

engine::Object* Init::riderByName(std::string_view name) const {
    name = engine::text::trim(name);
    for (int k = 0; k < 5; ++k)
        if (auto* o = slotRider(k); o && o->name == name) return o;
    return nullptr;
}

void Init::standardRulesOp(std::string_view rider) {
    engine::Object* o = riderByName(rider);
    if (!o) throw std::invalid_argument("no rider named '" + std::string(rider) + "'");
    startTask(standardRules(o));
}

void Init::thirdPartNpcSpeedOp(std::string_view rider) {
    engine::Object* o = riderByName(rider);
    if (!o) throw std::invalid_argument("no rider named '" + std::string(rider) + "'");
    thirdPartNpcSpeed(o, false);
}

std::span<const engine::Operation> Init::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&Init::showCutdown>("showCutdown"),
        op<&Init::beginMoveNPC>("beginMoveNPC"),
        op<&Init::standardRulesOp>("standardRules"),
        op<&Init::thirdPartNpcSpeedOp>("thirdPartNpcSpeed"),
        op<&Init::setRate>("setRate"),
    };
    return ops;
}

std::span<const engine::Field> Init::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&Init::randomIndex>("randomIndex"),
        field<&Init::npcBaseSpeed>("npcBaseSpeed"),
        engine::listField<&Init::npcSpeedRateList>("rates"),
        engine::fieldOf<Init>("names", [](const Init& self) {
             auto& in = self;
             std::string s;
             for (int k = 0; k < 5; ++k) s += (k ? "," : "") + nameTagOf(in.slotRider(k));
             return s;
         }),
        engine::fieldOf<Init>("templates", [](const Init& self) {
             auto& in = self;
             std::string s;
             for (int k = 0; k < 5; ++k) {
                 auto* o = in.slotRider(k);
                 // A slot without a rider leaves an empty entry, so the position in the list still
                 // tells the slot.
                 s += (k ? "," : "") + (o ? o->name : std::string());
             }
             return s;
         }),
    };
    return fs;
}

} // namespace race
