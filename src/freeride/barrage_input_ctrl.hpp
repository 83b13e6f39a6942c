#pragma once
// The chat input of the free ride: filters what the user typed, shows it at once and sends it
// to the room; lines from the others come in through CreateItem.
#include "engine/world/behaviour.hpp"
#include "room/room_targets.hpp"

#include <string>

namespace engine { class Object; class InputField; }

namespace freeride {

class BarrageInputCtrl : public engine::Behaviour, public room::ChatTarget {
public:
    inline static BarrageInputCtrl* Instance = nullptr;

    engine::InputField* inputField = nullptr;
    const engine::Object* item = nullptr;   // the barrage item template
    engine::Object* parent = nullptr;       // the flying area

    void OnSumbit();
    void CreateItem(const std::string& text) override;

    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "BarrageInputCtrl"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

    // The texts of the items on screen now, joined by " | ".
    std::string shown() const;
    int sent = 0;   // lines sent to the room

private:
    void createItemText(std::string_view text) { CreateItem(std::string(text)); }
};

} // namespace freeride
