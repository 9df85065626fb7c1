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

// Declared values of call-backs that read and push their own values (their
// messages name the binding): each stands for its Luau text only.
template <const char* Text>
struct DeclaredValue {};
template <const char* Text>
struct ScriptValue<DeclaredValue<Text>> {
  static constexpr const char* type = Text;
};

inline constexpr const char kAnyLuauType[] = "any";
inline constexpr const char kModalHandleLuauType[] = "ModalHandle";

using AnyScriptValue = DeclaredValue<kAnyLuauType>;
using FogModeName = DeclaredValue<kFogModeLuauType>;
using MsaaModeName = DeclaredValue<kMsaaModeLuauType>;
using ScreenSpaceAaName = DeclaredValue<kScreenSpaceAaLuauType>;
using BoxShape3DValue = DeclaredValue<kBoxShape3DLuauType>;
using SphereShape3DValue = DeclaredValue<kSphereShape3DLuauType>;
using Shape2DValue = DeclaredValue<kShape2DLuauType>;
using BusEffectConfig = DeclaredValue<kBusEffectLuauType>;
using DuckingConfig = DeclaredValue<kDuckingLuauType>;
using PlayOptions = DeclaredValue<kPlayOptionsLuauType>;
using ModalHandleRef = DeclaredValue<kModalHandleLuauType>;
using RayQueryOptions3D = DeclaredValue<kRayQueryOptions3DLuauType>;
using CastShape3D = DeclaredValue<kCastShape3DLuauType>;

// The physics queries' own hit records.
struct RayHit3D;
struct RayHit2D;
struct ShapeCastHit3D;

template <>
struct ScriptValue<RayHit3D> {
  static constexpr const char* type = kRayHit3DLuauType;
};
template <>
struct ScriptValue<RayHit2D> {
  static constexpr const char* type = kRayHit2DLuauType;
};
template <>
struct ScriptValue<ShapeCastHit3D> {
  static constexpr const char* type = kShapeCastHit3DLuauType;
};

}  // namespace game
