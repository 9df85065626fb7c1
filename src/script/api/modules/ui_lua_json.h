#pragma once
// A Luau value as JSON for the UI module (data handed to components and
// handlers): arrays for sequences, objects of the string keys otherwise.
#include <nlohmann/json.hpp>

#include "luau/runtime/luau_state.h"

namespace game {

// Nesting beyond 256 tables, or a table that contains itself, raises a
// Luau error; functions, userdata and threads become null.
nlohmann::json lua_to_json(lua_State* L, int index);

}  // namespace game
