/*
 * Keeps one room button in step with the room's state and turns a tap on it into a request for
 * admission. State messages arrive through changeBtnColor, already parsed or as text by way of
 * changeBtnColorText, and a button drops those whose roomName is not its own. A tap goes out
 * through isCanjoinRoom, which stores the room in ConfigP::pkRoomName and leaves a
 * pendingAdmission record on the waiting-room target. The record sits on that target and not on
 * the button, so a tap on one room also holds back taps on others.
 */
#include "pk/lobby_room_item.hpp"

#include "engine/net/json_text.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "pk/room_emit.hpp"
#include "session/process_records.hpp"

namespace pk {

using engine::net::memberText;
using session::ConfigP;

namespace {
const engine::Color kOpen{0.047058824f, 0.3254902f, 0.8980392f, 1};   // 12, 83, 229
const engine::Color kRacing{0.5f, 0.5f, 0.5f, 1};
}

void lobbyRoomItem::start() { Instance = this; }

void lobbyRoomItem::onDestroy() {
    // Instance names the button that started last, so a button going away clears it only while it
    // still points here.
    if (Instance == this) Instance = nullptr;
}

void lobbyRoomItem::changeBtnColor(const room::Json& data) {
    try {
        if (memberText(data, "roomName") != roomName) return;
        roomCount = int(engine::net::memberInt(data, "playerCount"));
        engine::Object* button = object().findChild("Button");
        engine::Object* text = object().find("Button/Text");
        auto* image = button ? button->get<engine::Image>() : nullptr;
        auto* label = text ? text->get<engine::Label>() : nullptr;
        // canJoin follows the message even when the image or label is missing. It is reported as a
        // field, and isCanjoinRoom does not consult it.
        if (engine::net::memberBool(data, "isAllowIn")) {
            canJoin = true;
            if (label) label->text = "加入";
            if (image) image->color = kOpen;
        } else {
            canJoin = false;
            if (image) image->color = kRacing;
            if (label) label->text = "比赛中";
        }
    } catch (const std::exception&) {
        // A room state this button cannot read leaves it as it is.
    }
}

void lobbyRoomItem::changeBtnColorText(std::string_view json) {
    // With exceptions turned off, malformed text gives a discarded value instead of a parse error.
    changeBtnColor(room::Json::parse(json, nullptr, false));
}

void lobbyRoomItem::isCanjoinRoom() {
    auto* wr = room::WaitingRoomTarget::Instance;
    const double now = world().time();
    // The comparison is strict: a request made at 10.0 s blocks a tap at 12.0 s and lets one
    // through at 15.0 s.
    if (wr && wr->pendingAdmission && now - wr->pendingAdmission->askedAt < kAdmissionWait) {
        auto& pending = *wr->pendingAdmission;
        // The flag belongs to the pending request, so repeated taps during one wait write a single
        // log line.
        if (!pending.refusalLogged)
            world().log().log("room tap on '" + roomName + "' ignored: the admission to '" + pending.room +
                              "' is not answered yet; room taps wait for it up to " + engine::text::number(kAdmissionWait) + " s");
        pending.refusalLogged = true;
        return;
    }
    // leaveTheRoom and the race's own requests take their room from this value, so it changes only
    // after the tap has passed the wait.
    ConfigP::pkRoomName = roomName;
    emitToRoom("isCanjoinRoom", {{"roomName", roomName}, {"avatar", ConfigP::avatar}, {"accountId", ConfigP::accountId},
                                 {"nickName", ConfigP::nickName}});
    if (wr) wr->pendingAdmission = room::WaitingRoomTarget::PendingAdmission{roomName, now, false};
}

std::span<const engine::Operation> lobbyRoomItem::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&lobbyRoomItem::changeBtnColorText>("changeBtnColor"),
        op<&lobbyRoomItem::isCanjoinRoom>("isCanjoinRoom"),
    };
    return ops;
}

std::span<const engine::Field> lobbyRoomItem::fields() const {
    using engine::field;
    using B = const engine::Behaviour&;
    static constexpr engine::Field fs[] = {
        field<&lobbyRoomItem::roomName>("roomName"),
        field<&lobbyRoomItem::roomCount>("roomCount"),
        field<&lobbyRoomItem::canJoin>("canJoin"),
        {"label", [](B b) {
             engine::Object* t = b.object().find("Button/Text");
             auto* l = t ? t->get<engine::Label>() : nullptr;
             return l ? l->text : std::string();
         }},
        {"colour", [](B b) {
             engine::Object* o = b.object().findChild("Button");
             auto* i = o ? o->get<engine::Image>() : nullptr;
             if (!i) return std::string();
             // Adding 0.5 before the cast rounds to the nearest whole number: 0.5 * 255 is 127.5,
             // which becomes 128.
             auto c = [](float v) { return std::to_string(int(v * 255.0f + 0.5f)); };
             return c(i->color.r) + "," + c(i->color.g) + "," + c(i->color.b);
         }},
    };
    return fs;
}

} // namespace pk
