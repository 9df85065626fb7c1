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
// messages name the binding): each stands for its text only.
struct AnyScriptValue {};
struct FogModeName {};
struct MsaaModeName {};
struct ScreenSpaceAaName {};
struct BoxShape3DValue {};
struct SphereShape3DValue {};
struct Shape2DValue {};
struct BusEffectConfig {};
struct DuckingConfig {};
struct PlayOptions {};
struct ModalHandleRef {};
struct RayQueryOptions3D {};
struct CastShape3D {};
// The physics queries' own hit records.
struct RayHit3D;
struct RayHit2D;
struct ShapeCastHit3D;

template <>
struct ScriptValue<AnyScriptValue> {
  static constexpr const char* type = "any";
};
template <>
struct ScriptValue<FogModeName> {
  static constexpr const char* type = kFogModeLuauType;
};
template <>
struct ScriptValue<MsaaModeName> {
  static constexpr const char* type = kMsaaModeLuauType;
};
template <>
struct ScriptValue<ScreenSpaceAaName> {
  static constexpr const char* type = kScreenSpaceAaLuauType;
};
template <>
struct ScriptValue<BoxShape3DValue> {
  static constexpr const char* type = kBoxShape3DLuauType;
};
template <>
struct ScriptValue<SphereShape3DValue> {
  static constexpr const char* type = kSphereShape3DLuauType;
};
template <>
struct ScriptValue<Shape2DValue> {
  static constexpr const char* type = kShape2DLuauType;
};
template <>
struct ScriptValue<BusEffectConfig> {
  static constexpr const char* type = kBusEffectLuauType;
};
template <>
struct ScriptValue<DuckingConfig> {
  static constexpr const char* type = kDuckingLuauType;
};
template <>
struct ScriptValue<PlayOptions> {
  static constexpr const char* type = kPlayOptionsLuauType;
};
template <>
struct ScriptValue<ModalHandleRef> {
  static constexpr const char* type = "ModalHandle";
};
template <>
struct ScriptValue<RayQueryOptions3D> {
  static constexpr const char* type = kRayQueryOptions3DLuauType;
};
template <>
struct ScriptValue<RayHit3D> {
  static constexpr const char* type = kRayHit3DLuauType;
};
template <>
struct ScriptValue<RayHit2D> {
  static constexpr const char* type = kRayHit2DLuauType;
};
template <>
struct ScriptValue<CastShape3D> {
  static constexpr const char* type = kCastShape3DLuauType;
};
template <>
struct ScriptValue<ShapeCastHit3D> {
  static constexpr const char* type = kShapeCastHit3DLuauType;
};

}  // namespace game
