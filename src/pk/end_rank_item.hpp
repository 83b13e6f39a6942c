#pragma once
// One row of the head-to-head results: place, name, race time and avatar of an arrival.
#include "engine/world/behaviour.hpp"

#include <string>

namespace engine { class Image; class Label; }

namespace pk {

class endRankItem : public engine::Cloneable<endRankItem> {
public:
    engine::Label* nickName = nullptr;
    engine::Label* index = nullptr;
    engine::Label* spendTime = nullptr;
    engine::Image* avatar = nullptr;
    std::string socketId;

    bool wantsUpdate() const override { return false; }
    void remap(const engine::CloneMap& map) override;
    std::string_view typeName() const override { return "endRankItem"; }
    std::span<const engine::Field> fields() const override;
    std::string row() const;   // "<place> <name> <time>"
};

} // namespace pk
