#include "host/view/key_shortcuts.hpp"

#include "ride/ride_module.h"

namespace host {

namespace {

// Each key's controls, the topmost first: an open question before the button that opens it, a
// panel over the screen before the screen's own button. Paths are the screens' (src/scenes/).
constexpr Control kBack[] = {
    {"Canvas/exitGameToast/cancelBtn"},         // an open exit question: keep riding
    {"Canvas/UIElements/exitBtn"},              // the track race's exit question
    {"Canvas/UIElements/back"},                 // the free ride's
    {"Canvas/UIElements/backBtn", {}, true},    // the head-to-head race's way back to the lobby
    {"Canvas/endRankPanel/endBackBtn"},         // its results
    {"Canvas/endRecordPanel/backBtn"},          // a finished ride's record
    {"Canvas/lobbyRoomPanel/leaveBtn"},         // the waiting room
    {"Canvas/backBtn"},                         // the lobby's way back to the host
};
constexpr Control kConfirm[] = {{"Canvas/exitGameToast/confirmBtn"}, {"Canvas/endRankPanel/endBackBtn"}};
constexpr Control kMusicPanel[] = {{"", "ArrowButton"}};
constexpr Control kNextSong[] = {{"", "nextSong"}};
constexpr Control kPreviousSong[] = {{"", "preSong"}};
constexpr Control kResistanceUp[] = {{"plus", "dragCtrl"}};
constexpr Control kResistanceDown[] = {{"minus", "dragCtrl"}};
constexpr Control kView[] = {{"Canvas/UIElements/viewBtn"}, {"Canvas/UIElements/changeAngleBtn"}};
constexpr Control kMute[] = {{"Canvas/UIElements/muteBtn"}};
// The lobby's race rooms and free-ride rooms, by their numbers.
constexpr Control kRooms[4][1] = {{{"Canvas/RoomContent/room1/Button"}}, {{"Canvas/RoomContent/room2/Button"}},
                                  {{"Canvas/RoomContent/room3/Button"}}, {{"Canvas/RoomContent/room4/Button"}}};
constexpr Control kFreeRooms[4][1] = {{{"Canvas/FreeRooms/freeRoom1"}}, {{"Canvas/FreeRooms/freeRoom2"}},
                                      {{"Canvas/FreeRooms/freeRoom3"}}, {{"Canvas/FreeRooms/freeRoom4"}}};

} // namespace

std::optional<Shortcut> shortcutForKey(int k) {
    switch (k) {
    case RIDE_KEY_ESCAPE: return Shortcut{kBack};
    case RIDE_KEY_ENTER: return Shortcut{kConfirm};
    case 'm': return Shortcut{kMusicPanel};
    case 'n': case RIDE_KEY_RIGHT: return Shortcut{kNextSong};
    case 'p': case RIDE_KEY_LEFT: return Shortcut{kPreviousSong};
    case '+': case '=': case RIDE_KEY_UP: return Shortcut{kResistanceUp, true};
    case '-': case RIDE_KEY_DOWN: return Shortcut{kResistanceDown, true};
    case 'v': return Shortcut{kView};
    case 's': return Shortcut{kMute};
    case '1': return Shortcut{kRooms[0]};
    case '2': return Shortcut{kRooms[1]};
    case '3': return Shortcut{kRooms[2]};
    case '4': return Shortcut{kRooms[3]};
    case RIDE_KEY_F1: return Shortcut{kFreeRooms[0]};
    case RIDE_KEY_F2: return Shortcut{kFreeRooms[1]};
    case RIDE_KEY_F3: return Shortcut{kFreeRooms[2]};
    case RIDE_KEY_F4: return Shortcut{kFreeRooms[3]};
    default: return std::nullopt;
    }
}

} // namespace host
