#include "anim/tween_types.h"

namespace game {

TweenValue TweenValue::number(double x) {
  TweenValue t;
  t.kind = TweenValueKind::Float;
  t.scalar = x;
  return t;
}

TweenValue TweenValue::vec2(float x, float y) {
  TweenValue t;
  t.kind = TweenValueKind::Vec2;
  t.v[0] = x;
  t.v[1] = y;
  return t;
}

TweenValue TweenValue::color(float r, float g, float b, float a) {
  TweenValue t;
  t.kind = TweenValueKind::Vec4;
  t.v[0] = r;
  t.v[1] = g;
  t.v[2] = b;
  t.v[3] = a;
  return t;
}

TweenValue TweenValue::vec3(double x, double y, double z) {
  TweenValue t;
  t.kind = TweenValueKind::Vec3;
  t.d[0] = x;
  t.d[1] = y;
  t.d[2] = z;
  return t;
}

TweenValue TweenValue::points(uint32_t index, uint32_t count) {
  TweenValue t;
  t.kind = TweenValueKind::PointList;
  t.points_index = index;
  t.points_count = count;
  return t;
}

TweenValue add_tween_values(const TweenValue& a, const TweenValue& b) {
  TweenValue r = a;
  if (a.kind == TweenValueKind::PointList) return r;
  r.scalar = a.scalar + b.scalar;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] + b.v[i];
  for (int i = 0; i < 3; ++i) r.d[i] = a.d[i] + b.d[i];
  return r;
}

TweenValue lerp_tween_values(const TweenValue& a, const TweenValue& b, double p) {
  TweenValue r = a;
  switch (a.kind) {
    case TweenValueKind::Float: r.scalar = a.scalar + (b.scalar - a.scalar) * p; break;
    case TweenValueKind::Vec2:
    case TweenValueKind::Vec4: {
      const float pf = static_cast<float>(p);
      for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] + (b.v[i] - a.v[i]) * pf;
      break;
    }
    case TweenValueKind::Vec3:
      for (int i = 0; i < 3; ++i) r.d[i] = a.d[i] + (b.d[i] - a.d[i]) * p;
      break;
    case TweenValueKind::PointList: break;
  }
  return r;
}

bool tween_values_equal(const TweenValue& a, const TweenValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TweenValueKind::Float: return a.scalar == b.scalar;
    case TweenValueKind::Vec2: return a.v[0] == b.v[0] && a.v[1] == b.v[1];
    case TweenValueKind::Vec4: return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
    case TweenValueKind::Vec3: return a.d[0] == b.d[0] && a.d[1] == b.d[1] && a.d[2] == b.d[2];
    case TweenValueKind::PointList: return a.points_index == b.points_index && a.points_count == b.points_count;
  }
  return false;
}

bool tween_value_is_zero(const TweenValue& v) {
  switch (v.kind) {
    case TweenValueKind::Float: return v.scalar == 0.0;
    case TweenValueKind::Vec2: return v.v[0] == 0.0f && v.v[1] == 0.0f;
    case TweenValueKind::Vec4: return v.v[0] == 0.0f && v.v[1] == 0.0f && v.v[2] == 0.0f && v.v[3] == 0.0f;
    case TweenValueKind::Vec3: return v.d[0] == 0.0 && v.d[1] == 0.0 && v.d[2] == 0.0;
    case TweenValueKind::PointList: return true;
  }
  return true;
}

}  // namespace game
