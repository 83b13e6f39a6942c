/*
 * Turns what the user submits into a chat line that is screened, shown at once as a flying item,
 * and then sent to the room or held. Lines are held while FreeMotionInit reports that the room
 * does not know this connection, and FreeMotionInit calls sendHeldLines() once it has announced
 * the rider again. Flying items are remembered by object id rather than by pointer, since an item
 * destroys itself after crossing the screen.
 */
#include "freeride/barrage_input_ctrl.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"
#include "freeride/barrage_item.hpp"
#include "freeride/blocked_words.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/process_records.hpp"

namespace freeride {

using session::ConfigP;
using session::RaceConfig;

void BarrageInputCtrl::start() {
    Instance = this;
    ChatTarget::Instance = this;
    inputField = object().get<engine::InputField>();
}

void BarrageInputCtrl::onDestroy() {
    // Cleared only while it still points here, so a later instance that took the pointer over
    // keeps it.
    if (Instance == this) Instance = nullptr;
    if (ChatTarget::Instance == this) ChatTarget::Instance = nullptr;
}

void BarrageInputCtrl::OnSumbit() {
    if (auto* ui = FreeMotionUICtrl::Instance; ui && ui->dmIsClosed()) return;
    if (!inputField || inputField->text.empty()) return;
    // A refused line stays in the input field, as the text is cleared only at the end.
    if (holdsBlockedWord(inputField->text)) return;
    CreateItem(inputField->text);
    if (auto* init = FreeMotionInit::Instance; init && !init->roomKnowsMe()) {
        if (held_.size() >= kMaxHeldLines) {
            held_.pop_front();
            world().log().log("chat: the room is not back yet; the oldest line held for it is dropped");
        }
        held_.push_back(inputField->text);
    } else {
        send(inputField->text);
    }
    inputField->text.clear();
}

void BarrageInputCtrl::send(const std::string& text) {
    auto* link = room::RaceSocketCtrl::Instance;
    if (!link) return;
    nlohmann::ordered_json p;
    // The id is read at sending time, so a line held across a reconnect goes out under the new
    // one.
    p["socketId"] = RaceConfig::socketId;
    p["nickName"] = ConfigP::nickName;
    p["room"] = RaceConfig::roomName;
    p["message"] = text;
    link->emit("raceChat", p);
    ++sent;
}

void BarrageInputCtrl::sendHeldLines() {
    while (!held_.empty()) {
        send(held_.front());
        held_.pop_front();
    }
}

void BarrageInputCtrl::CreateItem(const std::string& text) {
    if (!item || !parent) return;
    // Items that flew off on their own are forgotten first, then the oldest make room.
    auto gone = [this](engine::ObjectId id) {
        const engine::Object* o = world().byId(id);
        return !o || o->gone();
    };
    // With 40 flying, the oldest goes and leaves 39, and the new line makes 40 again. Destruction
    // waits for the end of the frame, so the id is popped here to make the count fall at once.
    while (!flying_.empty() && (gone(flying_.front()) || flying_.size() >= kMaxItems)) {
        world().destroy(world().byId(flying_.front()));
        flying_.pop_front();
    }
    engine::Object& copy = world().instantiate(*item, parent);
    // Early enough: the item copies its text into the label in start(), which runs in a later
    // step.
    if (auto* b = copy.get<BarrageItem>()) b->text = text;
    flying_.push_back(copy.id());
}

std::string BarrageInputCtrl::shown() const {
    std::string out;
    if (!parent) return out;
    for (std::size_t i = 0; i < parent->childCount(); ++i) {
        const engine::Object* o = parent->child(i);
        auto* b = o->get<BarrageItem>();
        if (!b || o->gone()) continue;
        if (!out.empty()) out += " | ";
        out += b->text;
    }
    return out;
}

std::span<const engine::Operation> BarrageInputCtrl::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&BarrageInputCtrl::OnSumbit>("OnSumbit"),
        op<&BarrageInputCtrl::createItemText>("CreateItem"),
    };
    return ops;
}

std::span<const engine::Field> BarrageInputCtrl::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        engine::field<&BarrageInputCtrl::shown>("shown"),
        field<&BarrageInputCtrl::sent>("sent"),
        engine::fieldOf<BarrageInputCtrl>("input", [](const BarrageInputCtrl& self) {
             auto* f = self.inputField;
             return f ? f->text : std::string();
         }),
    };
    return fs;
}

} // namespace freeride
