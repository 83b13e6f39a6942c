/*
 * Carries a result row's widget pointers over to its clone and offers its texts joined as one
 * readable field.
 */
#include "pk/end_rank_item.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/clone_remap.hpp"

namespace pk {

void endRankItem::remap(const engine::CloneMap& map) {
    nickName = engine::remapped(map, nickName);
    index = engine::remapped(map, index);
    spendTime = engine::remapped(map, spendTime);
    avatar = engine::remapped(map, avatar);
}

// A label that is not set gives an empty text, but the two spaces between the parts stay.
std::string endRankItem::row() const {
    auto t = [](const engine::Label* l) { return l ? l->text : std::string(); };
    return t(index) + " " + t(nickName) + " " + t(spendTime);
}

std::span<const engine::Field> endRankItem::fields() const {
    static constexpr engine::Field fs[] = {
        engine::field<&endRankItem::socketId>("socketId"),
        engine::field<&endRankItem::row>("row"),
    };
    return fs;
}

} // namespace pk
