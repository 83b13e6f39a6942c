#pragma once
// A module handle over a runtime that someone else drives: `ride-window`'s stdio and simulated
// hosts step their own Runtime, and its window draws and takes input through the C ABI on this
// handle, like any embedding host, so what the window shows is what a host gets.
#include "ride/ride_module.h"

namespace host {

class Runtime;

// The handle draws, lays out and takes input; frames stay the caller's. One at a time, as
// ride_create's; NULL when a module exists already. Released with ride_destroy, which leaves the
// runtime to its owner.
ride_module* embedRuntime(Runtime& rt);

} // namespace host
