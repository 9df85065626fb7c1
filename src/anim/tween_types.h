#pragma once
// The values, target kinds and start requests shared by the tween manager,
// its targets, sequences, the script module and the UI runtime.
#include <cstdint>
#include <vector>

#include "core/math/vec2.h"

struct lua_State;

namespace game {

enum class TweenValueKind : uint8_t { Float = 0, Vec2 = 1, Vec4 = 2, PointList = 3, Vec3 = 4 };

enum class TweenTargetType : uint8_t {
  None = 0, AudioSource = 1, Node2D = 2, Sprite2D = 3, Camera2D = 4, Method = 5, UINode = 6,
  VectorShape = 7, RenderPost = 8, Node3D = 9, Camera3D = 10, Environment = 11, Light3D = 12,
  PositionalLight3D = 14, Decal = 15
};

// The conflict group: a newer tween overwrites older ones of its group on the
// same target.
enum class TweenPropertyKind : uint8_t {
  None = 0, Volume = 1, Position = 2, Rotation = 3, Scale = 4, Modulate = 5, Zoom = 6, Translate = 7,
  UiStyleTransition = 8, UiScale = 9, UiRotation = 10, ShapePoints = 11, CameraOffset = 12,
  RenderPost = 13, Environment = 14, Light3D = 15, Decal = 16
};

enum class TweenKind : uint8_t { Tween = 0, Shake = 1, Punch = 2 };

// A tagged value: float as one double, vec2 and vec4 as floats, a point list
// as a point-buffer index and count, vec3 as doubles. Unused components are 0.
struct TweenValue {
  TweenValueKind kind = TweenValueKind::Float;
  double scalar = 0.0;
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t points_index = 0;
  uint32_t points_count = 0;
  double d[3] = {0.0, 0.0, 0.0};

  static TweenValue number(double x);
  static TweenValue vec2(float x, float y);
  static TweenValue color(float r, float g, float b, float a);
  static TweenValue vec3(double x, double y, double z);
  static TweenValue points(uint32_t index, uint32_t count);
};

// Component-wise sum; a point list keeps the first operand.
TweenValue add_tween_values(const TweenValue& a, const TweenValue& b);
// a + (b - a) * p per component (float and vec3 in double, vec2 and vec4 in
// float); a point list is taken as is.
TweenValue lerp_tween_values(const TweenValue& a, const TweenValue& b, double p);
// Same kind and exactly the same components.
bool tween_values_equal(const TweenValue& a, const TweenValue& b);
// Zero in every component its kind uses.
bool tween_value_is_zero(const TweenValue& v);

using TweenCompleteFn = void (*)(void* user);
using TweenStepFn = void (*)(void* user, float progress, float value);

// What a caller asks TweenManager::start for.
struct TweenRequest {
  uint64_t target_node_id = 0;
  TweenTargetType target_type = TweenTargetType::None;
  uint16_t property_id = 0;
  TweenPropertyKind conflict_group = TweenPropertyKind::None;
  TweenValueKind value_kind = TweenValueKind::Float;
  TweenValue from;
  TweenValue to;
  uint8_t relative = 0;
  float duration = 0.0f;
  float delay = 0.0f;
  uint8_t ease = 0;
  int32_t loops = 1;
  uint8_t yoyo = 0;
  uint8_t no_overwrite = 0;
  uint64_t bound_node_id = 0;  // 0: the target
  lua_State* state = nullptr;
  int32_t on_complete_ref = -1;
  TweenCompleteFn native_complete = nullptr;
  void* native_complete_user = nullptr;
  uint8_t capture_from = 1;
  float x1 = 0.0f, y1 = 0.0f, x2 = 1.0f, y2 = 1.0f;
  int32_t method_ref = -1;
  TweenStepFn native_step = nullptr;
  void* native_step_user = nullptr;
  std::vector<Vec2> points;
  TweenKind tween_kind = TweenKind::Tween;
  float frequency = 10.0f;
  uint8_t fade_out = 1;
  uint8_t has_seed = 0;
  uint32_t seed = 0;

};

}  // namespace game
