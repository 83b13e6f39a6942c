/*
 * Keeps the distance of one ranking entry and the text that shows it. Reports set a remote rider's
 * distance in the viewer's units, changeMeInfo copies the own rider's from the screen label, and
 * update adds a small step every frame in between. Only a pace rider's label is rewritten by
 * update; the others change their text when a new value is taken.
 */
#include "freeride/player_race_result.hpp"

#include "engine/net/json_text.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "freeride/shown_distance.hpp"
#include "session/process_records.hpp"
#include "session/scene_facts.hpp"

#include <charconv>
#include <cmath>

namespace freeride {

using session::ConfigP;

namespace {

// After cloning, a pointer still leads to the template's widget; the map gives the copy's object
// instead. A widget outside the cloned tree is not in the map and stays shared.
template <class T> T* remapped(const engine::CloneMap& map, T* w) {
    if (!w) return nullptr;
    auto it = map.find(&w->object());
    return it == map.end() ? w : it->second->template get<T>();
}

// Hundredths as text without trailing zeros, into the label's own buffer: a steady frame
// allocates nothing.
void writeHundredths(std::string& out, long long h) {
    // Large enough for any value: a sign, 17 digits, the point and two decimals make 21
    // characters.
    char buf[32];
    char* p = buf;
    if (h < 0) { *p++ = '-'; h = -h; }
    p = std::to_chars(p, buf + sizeof buf, h / 100).ptr;
    // 1200 gives "12", 1250 gives "12.5" and 1205 gives "12.05"; the zero after the point is kept
    // because it is not trailing.
    long long frac = h % 100;
    if (frac) {
        *p++ = '.';
        *p++ = char('0' + frac / 10);
        if (frac % 10) *p++ = char('0' + frac % 10);
    }
    out.assign(buf, std::size_t(p - buf));
}

} // namespace

// Only the shown number is scaled, so an accumulated 3 reads 1.5 in the boat room while the
// entry's distance stays 3.
float shownPaceDistance(double distance) {
    float f = session::sceneFacts(ConfigP::loadSceneName).boat ? 0.5f : 1.0f;
    if (ConfigP::watchType != "0") f *= ConfigP::miTransformation;
    return float(distance) * f;
}

// Picks which of the four steps in _speed this entry uses for its whole life.
void PlayerRaceResult::start() { baseSpeed = world().random().range(0, 4); }

void PlayerRaceResult::onDestroy() {
    // Only remote riders' entries are recorded in remotes_, so own and pace entries have nothing
    // to clear.
    if (auto* init = FreeMotionInit::Instance; init && !isNpc && !isOwn) init->forget(*this);
}

void PlayerRaceResult::remap(const engine::CloneMap& map) {
    nickName = remapped(map, nickName);
    userDistance = remapped(map, userDistance);
    index = remapped(map, index);
    avator = remapped(map, avator);
    background = remapped(map, background);
}

void PlayerRaceResult::update(float) {
    // A fixed step per frame that ignores dt; the largest, 0.00027, adds about 0.016 in 60 frames.
    // The remainder keeps the index inside the array.
    distance += _speed[std::size_t(baseSpeed) % _speed.size()];
    if (!isNpc || !userDistance) return;
    // Rounded to hundredths with halves to even, as every shown distance.
    double h = std::nearbyint(double(shownPaceDistance(distance)) * 100.0);
    // NaN or infinity has no integer form, so the label keeps its last text.
    if (!std::isfinite(h)) return;
    auto hundredths = (long long)h;
    // At 0.00027 a frame an unscaled distance changes its hundredths about every 37 frames; the
    // other frames stop here. The initial -1 makes the first frame write even a zero.
    if (hundredths == shownHundredths_) return;
    shownHundredths_ = hundredths;
    writeHundredths(userDistance->text, hundredths);
}

void PlayerRaceResult::changePanelInfo(const nlohmann::json& data) {
    if (engine::net::memberText(data, "socketId") != socketId) return;
    const bool named = data.is_object() && data.contains("watchType");
    // A report without units passes on the entry's current ones, which leaves them unchanged.
    takeDistance(engine::net::memberFloat(data, "distance"), named ? engine::net::memberText(data, "watchType") : std::string(watchType));
}

void PlayerRaceResult::takeDistance(float v, std::string_view senderUnits) {
    // The announce may have come before the sender's first reading, with units it did not
    // know yet: every report says them again.
    if (!senderUnits.empty() && senderUnits != watchType) watchType.assign(senderUnits);
    // Any watchType other than "0" counts as miles. A value is converted only when sender and
    // viewer differ.
    const bool senderMetric = watchType == "0", viewerMetric = ConfigP::watchType == "0";
    if (senderMetric && !viewerMetric) v = v * ConfigP::miTransformation;
    else if (!senderMetric && viewerMetric) v = v / ConfigP::miTransformation;
    std::string shown = engine::text::roundHundredths(v);
    // Read back from the rounded text, so the stored distance equals the shown one: 1.234 becomes
    // 1.23 in both.
    distance = *engine::text::parseDouble(shown);   // the text of a finite number ("0" for one out of range)
    if (userDistance) userDistance->text = shown;
}

void PlayerRaceResult::changeMeInfo(std::string_view id) {
    if (id != socketId) return;
    auto* ui = FreeMotionUICtrl::Instance;
    if (!ui || !ui->distance) return;
    const std::string& text = ui->distance->text;
    // The text is copied before it is parsed, so a label without a number still shows while
    // distance keeps its old value.
    if (userDistance) userDistance->text = text;
    // A machine that writes its unit after the number ("1.5 km") still ranks by the number.
    auto v = leadingNumber(text);
    if (!v) throw std::runtime_error("the distance label '" + text + "' does not start with a number");
    distance = *v;
}

void PlayerRaceResult::distroyMyRankPanel(std::string_view id) {
    // Destroying the entry leads to onDestroy, which clears its pointer in remotes_.
    if (id == socketId && !isOwn) world().destroy(&object());
}

void PlayerRaceResult::showMe() {
    if (auto* bm = BroadMessage::Instance) bm->showClickPlayer(socketId);
}

std::span<const engine::Operation> PlayerRaceResult::operations() const {
    using engine::op;
    // Static, because the returned span refers to this table after the call ends.
    static constexpr engine::Operation ops[] = {
        op<&PlayerRaceResult::changeMeInfo>("changeMeInfo"),
        op<&PlayerRaceResult::distroyMyRankPanel>("distroyMyRankPanel"),
        op<&PlayerRaceResult::showMe>("showMe"),
    };
    return ops;
}

std::span<const engine::Field> PlayerRaceResult::fields() const {
    using engine::field;
    using B = const engine::Behaviour&;
    // Widgets are published as their text, with an empty string for one that is not set.
    static constexpr engine::Field fs[] = {
        field<&PlayerRaceResult::socketId>("socketId"),
        field<&PlayerRaceResult::watchType>("watchType"),
        field<&PlayerRaceResult::distance>("distance"),
        field<&PlayerRaceResult::isNpc>("isNpc"),
        field<&PlayerRaceResult::baseSpeed>("baseSpeed"),
        {"userDistance", [](B b) { auto* l = static_cast<const PlayerRaceResult&>(b).userDistance; return l ? l->text : std::string(); }},
        {"nickName", [](B b) { auto* l = static_cast<const PlayerRaceResult&>(b).nickName; return l ? l->text : std::string(); }},
        {"index", [](B b) { auto* l = static_cast<const PlayerRaceResult&>(b).index; return l ? l->text : std::string(); }},
    };
    return fs;
}

} // namespace freeride
