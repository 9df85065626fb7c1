#pragma once
// Save data between Luau values and JSON: what a section's serializer and
// deserializer, the migrators and the rollbacks of update and transaction
// exchange with the save core. Script-layer header (Luau C API and the JSON
// forward declarations).
//
// Every conversion walks nested tables recursively and refuses data nested
// deeper than save::kMaxSaveDataDepth, and a table that contains itself,
// with std::invalid_argument instead of running out of stack. None of them
// calls a metamethod; the Luau stack is left as it was, also on error.
#include <nlohmann/json_fwd.hpp>

#include "luau/runtime/luau_state.h"

namespace game::script_save {

// A Luau value as JSON: booleans, numbers (whole numbers in the signed 64-bit
// range as integers), strings, vectors as [x, y, z], BigIntegers as
// [mantissa, exponent], tables by json_from_lua_table; anything else null.
nlohmann::json json_from_lua_value(lua_State* L, int index);

// A table as a JSON array when its keys are exactly 1..n, else as an object
// (number keys written with "%g", keys of other types skipped). An empty
// table is an empty object.
nlohmann::json json_from_lua_table(lua_State* L, int index);

// Pushes one value: objects and arrays as new tables (array element i at
// index i), integers and floats as numbers, null as nil.
void push_json_as_lua(lua_State* L, const nlohmann::json& value);

// Removes the string keys and the whole 32-bit number keys of the table at
// `index` (raw writes), then copies the members of `value` into it when it
// is a table. The table keeps its identity.
void replace_table_from_json(lua_State* L, int index, const nlohmann::json& value);

}  // namespace game::script_save
