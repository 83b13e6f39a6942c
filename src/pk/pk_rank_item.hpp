#pragma once
// One live-rank entry of a head-to-head race; a tap asks for that rider's view.
#include "engine/world/behaviour.hpp"

#include <string>

namespace engine { class Image; class Label; }

namespace pk {

class pkRankItem : public engine::Cloneable<pkRankItem> {
public:
    engine::Label* nickName = nullptr;
    engine::Label* index = nullptr;
    engine::Image* avatar = nullptr;
    std::string socketId;
    int rankCrossed = 0;

    void showMeCamera();
    void destroyMyself(std::string_view id);

    bool wantsUpdate() const override { return false; }
    void remap(const engine::CloneMap& map) override;
    std::string_view typeName() const override { return "pkRankItem"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;
};

} // namespace pk
