#include "pk/sheet_item.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/clone_remap.hpp"
#include "engine/world/world.hpp"
#include "pk/pk_control_camera.hpp"
#include "pk/room_emit.hpp"
#include "session/process_records.hpp"

#include <cmath>

namespace pk {

namespace {
constexpr float kFixedStep = 0.02f;
}

void sheetItem::remap(const engine::CloneMap& map) {
    avatar = engine::remapped(map, avatar);
    nickName = engine::remapped(map, nickName);
}

bool sheetItem::isFirstSheet() const {
    engine::Object* parent = object().parent();
    if (!parent) return false;
    // A sheet removed this frame is still listed until the frame ends; it no longer counts.
    for (std::size_t i = 0; i < parent->childCount(); ++i) {
        engine::Object* c = parent->child(i);
        if (c && !c->gone()) return c == &object();
    }
    return false;
}

void sheetItem::fixedUpdate() {
    totalTime += kFixedStep;
    if (!isFirstSheet()) return;
    // Due at a whole multiple of 6 s, within half a step either way. A sheet that becomes the
    // first one carries a time summed over many steps, which lands a little off the multiple;
    // the window on both sides still meets it once per 6 s, where "above 5.99" alone can miss
    // every later multiple and leave the waiting room asking nothing.
    const float phase = std::fmod(totalTime, 6.0f);
    if (!(phase > 5.99f || phase < 0.01f)) return;
    totalTime = 0;
    int listed = pkControlCamera::Instance ? pkControlCamera::Instance->currentRoomPlayerCount : 0;
    ++requestsSent;
    emitToRoom(listed < 5 ? "giveOnePerson" : "goPkScene", {{"roomName", session::ConfigP::pkRoomName}});
}

void sheetItem::destroyMyself(std::string_view id) {
    if (id == socketId) world().destroy(&object());
}

std::span<const engine::Operation> sheetItem::operations() const {
    static constexpr engine::Operation ops[] = {engine::op<&sheetItem::destroyMyself>("destroyMyself")};
    return ops;
}

std::span<const engine::Field> sheetItem::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&sheetItem::socketId>("socketId"),
        field<&sheetItem::accountId>("accountId"),
        field<&sheetItem::totalTime>("totalTime"),
        field<&sheetItem::requestsSent>("requestsSent"),
        engine::fieldOf<sheetItem>("nickName", [](const sheetItem& self) { auto* l = self.nickName; return l ? l->text : std::string(); }),
    };
    return fs;
}

} // namespace pk
