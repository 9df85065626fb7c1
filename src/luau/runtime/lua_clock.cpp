/*
 * Reads the monotonic clock and keeps one reading from static initialisation as the origin.
 */
#include "luau/runtime/lua_clock.h"

#include <time.h>

namespace game::luau {

double lua_clock() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 500000000 ns give 2.5.
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

namespace {
const double g_origin = lua_clock();
}

double lua_clock_origin() { return g_origin; }

}  // namespace game::luau
