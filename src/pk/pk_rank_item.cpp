/*
 * Passes a tap on a live-rank entry to the race controller, and removes the entry when its rider's
 * id is named. `socketId` is the link to the rider: `pkInit` matches on it to write `rankCrossed`,
 * then orders the entries by that value. The place label is also written from there, never here.
 */
#include "pk/pk_rank_item.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/clone_remap.hpp"
#include "engine/world/world.hpp"
#include "pk/pk_init.hpp"

namespace pk {

// A clone must point at its own labels and image, not the template's; the id and count are plain
// values and need no remapping.
void pkRankItem::remap(const engine::CloneMap& map) {
    nickName = engine::remapped(map, nickName);
    index = engine::remapped(map, index);
    avatar = engine::remapped(map, avatar);
}

void pkRankItem::showMeCamera() {
    if (pkInit* p = pkInit::Instance) p->showMe(socketId);
}

void pkRankItem::destroyMyself(std::string_view id) {
    // Other ids are ignored, so the same id can be offered to every entry. The whole object goes,
    // not just this component.
    if (id == socketId) world().destroy(&object());
}

std::span<const engine::Operation> pkRankItem::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&pkRankItem::showMeCamera>("showMeCamera"),
        op<&pkRankItem::destroyMyself>("destroyMyself"),
    };
    return ops;
}

std::span<const engine::Field> pkRankItem::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&pkRankItem::socketId>("socketId"),
        field<&pkRankItem::rankCrossed>("rankCrossed"),
        engine::fieldOf<pkRankItem>("nickName", [](const pkRankItem& self) { auto* l = self.nickName; return l ? l->text : std::string(); }),
        engine::fieldOf<pkRankItem>("index", [](const pkRankItem& self) { auto* l = self.index; return l ? l->text : std::string(); }),
    };
    return fs;
}

} // namespace pk
