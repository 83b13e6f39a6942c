#pragma once
// The chat input of the free ride: filters what the user typed, shows it at once and sends it
// to the room; lines from the others come in through CreateItem.
#include "engine/world/behaviour.hpp"
#include "engine/world/object.hpp"
#include "room/room_targets.hpp"

#include <cstddef>
#include <deque>
#include <string>

namespace engine { class InputField; }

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

    // Items flying at once at most; a newer line takes the place of the oldest. Lines fly in a
    // band about seven text lines high and cross the screen in about nine seconds, so some forty
    // short lines fill it: more only pile into an unreadable smear, and a room server flooding
    // chat would make an object of each line until the frames slow to a stop.
    static constexpr std::size_t kMaxItems = 40;
    // Lines said while the room does not know this connection (right after a reconnect) wait for
    // it to, at most this many: the room drops a line from a connection it has not seen announce.
    static constexpr std::size_t kMaxHeldLines = 8;
    // The room knows this connection again: the lines held go out, in order, under its new id.
    void sendHeldLines();

private:
    void send(const std::string& text);
    std::deque<std::string> held_;
    void createItemText(std::string_view text) { CreateItem(std::string(text)); }
    std::deque<engine::ObjectId> flying_;   // the items made here, oldest first (some may be gone)
};

} // namespace freeride
