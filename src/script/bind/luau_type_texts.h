#pragma once
// The fixed Luau texts of the enumerations and records that typed bindings
// exchange with scripts. The native types belong to the subsystems that bind
// them; each one's ScriptValue names its text from here, so the declaration
// files say the same thing wherever a type occurs.
#include <string>

namespace game {

// Enumerations passed as names.
inline constexpr const char kFogModeLuauType[] = "\"depth\" | \"exponential\"";
inline constexpr const char kMsaaModeLuauType[] = "\"disabled\" | \"2x\" | \"4x\" | \"8x\"";
inline constexpr const char kScreenSpaceAaLuauType[] = "\"disabled\" | \"fxaa\"";
inline constexpr const char kWindowModeLuauType[] =
    "\"windowed\" | \"fullscreen\" | \"exclusive_fullscreen\" | \"maximized\" | \"minimized\"";
inline constexpr const char kDofModeLuauType[] = "\"depth\" | \"tilt_shift\"";

// Records exchanged as tables.
inline constexpr const char kAppInfoLuauType[] =
    "{ version: string?, build_number: string?, display_name: string?, profile: string?, platform: string?, "
    "workflow: string? }";
inline constexpr const char kRayQueryOptions3DLuauType[] =
    "{ exclude: { PhysicsCollisionObject3D }?, collide_with_bodies: boolean?, collide_with_areas: boolean? }";
inline constexpr const char kRayHit3DLuauType[] =
    "{ collider: Node3D, point: vector, normal: vector, distance: number }";
inline constexpr const char kRayHit2DLuauType[] =
    "{ collider: PhysicsCollisionObject2D, point: { x: number, y: number }, normal: { x: number, y: number }, "
    "distance: number }";
inline constexpr const char kCastShape3DLuauType[] =
    "{ kind: \"box\", size: vector } | { kind: \"sphere\", radius: number } | { kind: \"capsule\", radius: number, "
    "height: number } | { kind: \"cylinder\", radius: number, height: number } | { kind: \"convex\", points: { "
    "vector } }";
inline constexpr const char kShapeCastHit3DLuauType[] =
    "{ collider: Node3D, point: vector, normal: vector, distance: number, fraction: number }";
inline constexpr const char kShape2DLuauType[] =
    "{ kind: \"circle\", radius: number } | { kind: \"rectangle\", size: { x: number, y: number } }";
inline constexpr const char kBoxShape3DLuauType[] = "{ kind: \"box\", size: vector }";
inline constexpr const char kSphereShape3DLuauType[] = "{ kind: \"sphere\", radius: number }";
inline constexpr const char kBusEffectLuauType[] =
    "{ type: (\"lpf\" | \"low_pass\" | \"lowpass\" | \"hpf\" | \"high_pass\" | \"highpass\" | \"reverb\")?, id: "
    "string?, cutoff_hz: number?, order: number?, room_size: number?, damping: number?, wet: number?, dry: "
    "number?, width: number? }";
inline constexpr const char kDuckingLuauType[] =
    "{ target: string?, key: string?, depth: number?, attack_ms: number?, release_ms: number? }";
inline constexpr const char kPlayOptionsLuauType[] = "{ volume: number?, bus: string? }";
inline constexpr const char kNavBakeResultLuauType[] =
    "{ ok: boolean, polygons: number, milliseconds: number, code: string?, detail: string? }";

// The depth-of-field mode union already inside parentheses, so "?" can
// follow it in an optional.
inline std::string dof_mode_luau_type() { return std::string("(") + kDofModeLuauType + ")"; }

}  // namespace game
