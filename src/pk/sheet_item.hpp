#pragma once
// One participant's sheet in the waiting room. The first sheet of the list also asks the room,
// every 6 s, for one more pace rider or, from five participants on, for the race.
#include "engine/world/behaviour.hpp"

#include <string>

namespace engine { class Image; class Label; }

namespace pk {

class sheetItem : public engine::Cloneable<sheetItem> {
public:
    engine::Image* avatar = nullptr;
    engine::Label* nickName = nullptr;
    std::string accountId;
    std::string socketId;
    float totalTime = 0;
    int requestsSent = 0;

    void destroyMyself(std::string_view id);

    void fixedUpdate() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return true; }
    void remap(const engine::CloneMap& map) override;
    std::string_view typeName() const override { return "sheetItem"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    bool isFirstSheet() const;
};

} // namespace pk
