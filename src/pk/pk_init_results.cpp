// pkInit's methods (declared in pk_init.hpp) for the live ranking of every physics step, the
// results panel, and the names the host and tests read. pk_init.cpp holds the rest.
#include "audio/music_manager.hpp"
#include "engine/core/assert.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "pk/end_rank_item.hpp"
#include "pk/pk_bike_man_ctrl.hpp"
#include "pk/pk_init.hpp"
#include "pk/pk_rank_item.hpp"
#include "pk/pk_ui.hpp"
#include "session/process_records.hpp"
#include "web/avatar.hpp"


namespace pk {

namespace {
// No two of `objects` carry the same socketId; a few riders, so pairwise and without allocating.
template <class Get> bool distinctIds(const std::vector<engine::Object*>& objects, Get get) {
    // A null from `get` matches nothing, so objects without the component never count as
    // duplicates. Starting `j` at `i + 1` compares each pair once, and a list of zero or one
    // object passes.
    for (std::size_t i = 0; i < objects.size(); ++i)
        for (std::size_t j = i + 1; j < objects.size(); ++j) {
            auto* a = get(objects[i]);
            auto* b = get(objects[j]);
            if (a && b && a->socketId == b->socketId) return false;
        }
    return true;
}

const engine::Color kDarkRow{0.29411766f, 0.2901961f, 0.2901961f, 0.2627451f};   // 75, 74, 74 at 67
const engine::Color kOwnRow{0, 0.6901961f, 1, 1};                                 // 0, 176, 255
}

// The riders are read first because both the ranking and the finish check work on `riders_` from
// this same step. Calling `liveRanking` without that read would rank a stale list, possibly with
// riders who have since left.
void pkInit::fixedUpdate() {
    collectLive(PlayerBox, riders_);
    if (canBeginGame) liveRanking();
    // The empty test matters: with no riders, zero arrived would equal zero present and the
    // results would open at once. `pkComplete` is set before the panel is built, so later steps
    // never build it a second time.
    if (!riders_.empty() && !pkComplete && everyPresentRiderArrived(riders_.size())) {
        pkComplete = true;
        showEndPanel();
    }
}

// Every rider still in the race has reached the finish. Arrivals of riders who left stay in
// the list, so the list's length alone would let those stand in for riders still riding.
bool pkInit::everyPresentRiderArrived(std::size_t present) const {
    std::size_t arrived = 0;
    for (engine::Object* o : riders_)
        if (auto* r = rider(o); r && r->isCompleteGame) ++arrived;
    // Both counts must agree. If four start, two arrive and one of those two leaves, three are
    // present but only one of them is complete, so the race goes on although two arrivals are
    // listed. A child of the box without a rider component counts as present but never as arrived,
    // which keeps the race open.
    return arrived == present && arrivedPeopleInfo.size() >= present;
}

// Runs after fixedUpdate has read the riders; the entries are read into a kept list too, so a
// physics step allocates nothing.
void pkInit::liveRanking() {
    collectLive(PlayerRankBox, entries_);
    const std::size_t n = riders_.size();
    // An entry takes the checkpoints of the rider with its id: two riders under one id would
    // share a rank (InstantiationPlayer skips a participant listed twice).
    RIDE_ASSERT(distinctIds(riders_, [this](engine::Object* o) { return rider(o); }));
    // The entry list may be shorter or longer than the rider list, for instance when only one of
    // the two has lost a child, so ids are matched only within the first `n` entries that exist.
    const std::size_t firstN = std::min(n, entries_.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Place numbers go by position, before the pass below reorders anything. An entry that
        // moves in this step therefore shows its new number on the next one.
        if (i < entries_.size())
            if (auto* e = entries_[i]->get<pkRankItem>(); e && e->index) e->index->text = std::to_string(i + 1);
        auto* r = rider(riders_[i]);
        if (!r) continue;
        // Matching is by id and not by position, because the entries change order during the race
        // while this method never reorders the riders.
        for (std::size_t j = 0; j < firstN; ++j)
            if (auto* e = entries_[j]->get<pkRankItem>(); e && e->socketId == r->socketId) e->rankCrossed = r->crossRankPanle;
    }
    // One pass over neighbours: an entry with more checkpoints than the one above it moves up
    // one place; the order is re-read after every move.
    for (std::size_t i = 0; n > 1 && i + 1 < n; ++i) {
        // With checkpoints 1, 2, 3 from the top, the first comparison gives 2, 1, 3 and the second
        // gives 2, 3, 1; the next physics step reaches 3, 2, 1. Each pass can carry a low entry
        // far down but lifts a high one by a single place.
        collectLive(PlayerRankBox, entries_);
        if (i + 1 >= entries_.size()) break;
        auto* a = entries_[i]->get<pkRankItem>();
        auto* b = entries_[i + 1]->get<pkRankItem>();
        // The strict comparison leaves tied riders in their present order, so equal entries don't
        // keep swapping. The sibling index is asked from the object because `entries_` leaves out
        // children being destroyed, so a position in the list can differ from the position in the
        // box.
        if (a && b && a->rankCrossed < b->rankCrossed) entries_[i + 1]->setSiblingIndex(entries_[i]->siblingIndex());
    }
}

void pkInit::showEndPanel() {
    if (endRankPanel) endRankPanel->setActive(true);
    if (UIElements) UIElements->setActive(false);
    if (auto* mm = audio::MusicManager::Instance) {
        mm->hideResistancePanel();
        mm->setArrowActive(false);
        mm->stopPlayMusic();
    }
    // Without the box or the row template the panel still opens and the music still stops; only
    // the rows are left out.
    if (!endRankBox || !endRankItem) return;
    // Rows follow the order of `arrivedPeopleInfo`, so `i + 1` is the place shown, and a rider who
    // arrived and then left still has a row.
    for (std::size_t i = 0; i < arrivedPeopleInfo.size(); ++i) {
        const session::pkArrivedInfo& a = arrivedPeopleInfo[i];
        engine::Object& o = world().instantiate(*endRankItem, endRankBox);
        auto* e = o.get<pk::endRankItem>();
        if (!e) continue;
        e->socketId = a.socketId;
        if (e->nickName) e->nickName->text = a.nickName;
        if (e->spendTime) e->spendTime->text = formatSecond(a.spendTime);
        if (e->index) e->index->text = std::to_string(i + 1);
        engine::World& w = world();
        w.guarded("results avatar", [&] { web::requestAvatar(w, e->avatar, a.avatar); });
        // Odd indexes are the second, fourth and later even places; the other rows keep the
        // template's background.
        if (i % 2 == 1)
            if (auto* bg = o.get<engine::Image>()) bg->color = kDarkRow;
        if (a.socketId == session::ConfigP::socketId)
            for (engine::Label* l : {e->nickName, e->index, e->spendTime})
                if (l) l->color = kOwnRow;
    }
}

// Minutes are not carried into hours: "125" gives "02:05" and "3725" gives "62:05". Surrounding
// blanks are accepted, but empty or non-numeric text throws, which also ends the row loop of
// `showEndPanel`.
std::string pkInit::formatSecond(std::string_view second) {
    auto s = engine::text::parseInt(engine::text::trim(second));
    if (!s) throw std::invalid_argument("race time '" + std::string(second) + "' is not a whole number");
    return engine::text::twoDigits(*s / 60) + ":" + engine::text::twoDigits(*s % 60);
}

// ---------------------------------------------------------------- names

std::span<const engine::Operation> pkInit::operations() const {
    using engine::op;
    // The table is static, so the returned span stays valid after the call. Entries ending in
    // `Text` are adapters that take text and convert it for the real method, published under that
    // method's plain name.
    static constexpr engine::Operation ops[] = {
        op<&pkInit::obtainRoomUsers>("obtainRoomUsers"),
        op<&pkInit::obtainRoomUsersPKInfo>("obtainRoomUsersPKInfo"),
        op<&pkInit::InvokeStartTime>("InvokeStartTime"),
        op<&pkInit::InstantiationPlayerText>("InstantiationPlayer"),
        op<&pkInit::tellOtherIsReady>("tellOtherIsReady"),
        op<&pkInit::tellOtheGameBegin>("tellOtheGameBegin"),
        op<&pkInit::showPlayerCamera>("showPlayerCamera"),
        op<&pkInit::obtainDataByApp>("obtainDataByApp"),
        op<&pkInit::changePlayerSpeedText>("changePlayerSpeed"),
        op<&pkInit::destroyWhoLeaveText>("destroyWhoLeave"),
        op<&pkInit::changeNpcSpeedText>("changeNpcSpeed"),
        op<&pkInit::showMe>("showMe"),
        op<&pkInit::showEndPanel>("showEndPanel"),
    };
    return ops;
}

namespace {

// The components C of the children of `box` that are not going, in sibling order.
template <class C> std::vector<const C*> presentIn(const engine::Object* box) {
    // A null box gives an empty list, and children without a `C` are skipped, so callers may use
    // each pointer unchecked. The pointers still belong to their objects and are meant for
    // immediate reading only.
    std::vector<const C*> out;
    for (std::size_t i = 0; box && i < box->childCount(); ++i)
        if (engine::Object* c = box->child(i); c && !c->gone())
            if (auto* x = c->get<C>()) out.push_back(x);
    return out;
}

std::vector<const pkBikeManCtrl*> ridersOf(const pkInit& p) { return presentIn<pkBikeManCtrl>(p.PlayerBox); }

// A rider without a path follower reads as speed 0, so it keeps its place in the joined list.
std::string pathSpeed(const pkBikeManCtrl* r) {
    auto* f = r->object().get<engine::PathFollower>();
    return engine::fieldText(f ? f->speed : 0.0f);
}
}

std::span<const engine::Field> pkInit::fields() const {
    using engine::field;
    // The entries with a lambda are worked out from the live objects at each reading, so they
    // reflect riders leaving and entries moving without any copy to keep in step.
    static constexpr engine::Field fs[] = {
        field<&pkInit::roomStartTimg>("roomStartTimg"),
        field<&pkInit::canBeginGame>("canBeginGame"),
        field<&pkInit::pkComplete>("pkComplete"),
        field<&pkInit::isCreatePlayers>("isCreatePlayers"),
        field<&pkInit::isReadyPlayers>("isReadyPlayers"),
        field<&pkInit::houseOwner>("houseOwner"),
        field<&pkInit::isClickOther>("isClickOther"),
        engine::fieldOf<pkInit>("RealPersionId", [](const pkInit& self) { return engine::text::join(self.RealPersionId); }),
        engine::fieldOf<pkInit>("participants", [](const pkInit& self) { return engine::text::join(ridersOf(self), [](auto* r) { return r->socketId; }); }),
        engine::fieldOf<pkInit>("names", [](const pkInit& self) { return engine::text::join(ridersOf(self), [](auto* r) { return r->shownName(); }); }),
        engine::fieldOf<pkInit>("paceSpeeds", [](const pkInit& self) {
             std::vector<const pkBikeManCtrl*> pace;
             for (auto* r : ridersOf(self)) if (r->isNpc) pace.push_back(r);
             return engine::text::join(pace, pathSpeed);
         }),
        engine::fieldOf<pkInit>("remoteSpeeds", [](const pkInit& self) {
             std::vector<const pkBikeManCtrl*> remote;
             // Neither pace riders nor the own rider belong here; the own speed has its own field
             // below. Each value carries its id, as in "a=5", unlike the pace list, which goes by
             // order alone.
             for (auto* r : ridersOf(self)) if (!r->isNpc && r->socketId != session::ConfigP::socketId) remote.push_back(r);
             return engine::text::join(remote, [](auto* r) { return r->socketId + "=" + pathSpeed(r); });
         }),
        engine::fieldOf<pkInit>("selfSpeed", [](const pkInit& self) {
             auto* me = self.mySelfObject;
             auto* f = me ? me->get<engine::PathFollower>() : nullptr;
             return engine::fieldText(f ? f->speed : 0.0f);
         }),
        engine::fieldOf<pkInit>("checkpoints", [](const pkInit& self) { return engine::text::join(ridersOf(self), [](auto* r) { return std::to_string(r->crossRankPanle); }); }),
        engine::fieldOf<pkInit>("arrived", [](const pkInit& self) {
             return engine::text::join(self.arrivedPeopleInfo, [](const session::pkArrivedInfo& a) { return a.socketId + "=" + a.spendTime; });
         }),
        engine::fieldOf<pkInit>("ranking", [](const pkInit& self) {
             return engine::text::join(presentIn<pkRankItem>(self.PlayerRankBox), [](auto* e) { return e->socketId; });
         }),
        engine::fieldOf<pkInit>("rankNames", [](const pkInit& self) {
             return engine::text::join(presentIn<pkRankItem>(self.PlayerRankBox), [](auto* e) { return e->nickName ? e->nickName->text : std::string(); });
         }),
        engine::fieldOf<pkInit>("endRankPanel", [](const pkInit& self) { auto* p = self.endRankPanel; return engine::fieldText(p && p->activeInHierarchy()); }),
    };
    return fs;
}

} // namespace pk
