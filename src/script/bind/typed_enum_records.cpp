/*
 * Builds the script table for the pack's application information, one string field per non-empty
 * value, and leaves it on top of the stack.
 */
#include "script/bind/typed_enum_records.h"

#include <string>
#include <utility>

namespace game {

void push_app_info_table(lua_State* L, const PakAppInfo& info) {
  lua_createtable(L, 0, 6);
  const std::pair<const char*, const std::string*> fields[] = {
      {"version", &info.version},   {"build_number", &info.build_number}, {"display_name", &info.display_name},
      {"profile", &info.profile},   {"platform", &info.platform},         {"workflow", &info.workflow}};
  for (const auto& [key, value] : fields) {
    // A skipped field reads as nil in the script, not as "".
    if (value->empty()) continue;
    lua_pushlstring(L, value->data(), value->size());
    lua_setfield(L, -2, key);
  }
}

}  // namespace game
