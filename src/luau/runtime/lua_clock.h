#pragma once
// Monotonic seconds as a double, from an arbitrary origin (never goes back).

namespace game::luau {

double lua_clock();

// The value lua_clock had when the program's static initialisers ran; os.clock
// is lua_clock() minus this, so it starts near 0.
double lua_clock_origin();

}  // namespace game::luau
