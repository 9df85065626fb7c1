#pragma once
// Script values of the engine's enumerations and records that typed bindings
// return: the fixed Luau text of each (script/bind/luau_type_texts.h) and its
// pusher. Arguments of these types are read by their binders, whose messages
// name the binding, so no reader is given here.
#include <optional>
#include <string>
#include <string_view>

#include "assets/pack_reader.h"
#include "core/app_config.h"
#include "renderer/post/post_settings.h"
#include "script/bind/luau_type_texts.h"
#include "script/bind/node_class_bind.h"

namespace game {

template <>
struct ScriptValue<WindowMode> {
  static constexpr const char* type = kWindowModeLuauType;
  static std::string wrapped_type_text() { return std::string("(") + kWindowModeLuauType + ")"; }
  static void push(lua_State* L, WindowMode mode) {
    const std::string_view name = window_mode_name(mode);
    lua_pushlstring(L, name.data(), name.size());
  }
};

template <>
struct ScriptValue<DofMode> {
  static constexpr const char* type = kDofModeLuauType;
  static std::string wrapped_type_text() { return dof_mode_luau_type(); }
  static void push(lua_State* L, DofMode mode) { lua_pushstring(L, dof_mode_name(mode)); }
};

// The pack's application information; fields the pack leaves empty are
// absent from the table.
void push_app_info_table(lua_State* L, const PakAppInfo& info);

template <>
struct ScriptValue<PakAppInfo> {
  static constexpr const char* type = kAppInfoLuauType;
  static void push(lua_State* L, const PakAppInfo& info) { push_app_info_table(L, info); }
};

}  // namespace game
