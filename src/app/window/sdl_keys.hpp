#pragma once
// SDL's key codes as the module's (the C ABI's ride_key_code and lower-case ASCII); 0 for a key
// the module has no use for.
namespace app {

int rideKeyOf(int sdlKey);

} // namespace app
