/*
 * Maps one SDL key code to the module's code in a single stateless switch: special keys by case,
 * then printable characters unchanged.
 */
#include "app/window/sdl_keys.hpp"

#include "ride/ride_module.h"

#include <SDL.h>

namespace app {

int rideKeyOf(int k) {
    switch (k) {
    case SDLK_BACKSPACE: return RIDE_KEY_BACKSPACE;
    case SDLK_TAB: return RIDE_KEY_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return RIDE_KEY_ENTER;
    case SDLK_ESCAPE: return RIDE_KEY_ESCAPE;
    case SDLK_LEFT: return RIDE_KEY_LEFT;
    case SDLK_RIGHT: return RIDE_KEY_RIGHT;
    case SDLK_UP: return RIDE_KEY_UP;
    case SDLK_DOWN: return RIDE_KEY_DOWN;
    case SDLK_F1: return RIDE_KEY_F1;
    case SDLK_F2: return RIDE_KEY_F2;
    case SDLK_F3: return RIDE_KEY_F3;
    case SDLK_F4: return RIDE_KEY_F4;
    // SDL gives keypad keys codes far above ASCII, so the range test below would miss them; keypad
    // 1 becomes '1', while keypad 5 has no case and yields 0.
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_1: return '1';
    case SDLK_KP_2: return '2';
    case SDLK_KP_3: return '3';
    case SDLK_KP_4: return '4';
    default:
        // SDL's printable keys are their lower-case characters already.
        if (k >= ' ' && k < 127) return k;
        return 0;
    }
}

} // namespace app
