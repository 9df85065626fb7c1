/*
 * Moves values between the tween engine's TweenValue and the live fields of the scene's
 * environment, lights and decals, all addressed by a numeric row id. The getter and the setter
 * share one dispatch: a null node stands for the tree's environment, and otherwise the id's range
 * picks the light or the decal functions. False means that the row does not fit the target. Light
 * writes go through a clamp before they are stored, and environment writes are first reshaped into
 * the four-component value of the property table.
 */
#include "scene3d/scene3d_tween_hooks.h"

#include "anim/tween_hooks.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/lighting/decal.h"
#include "scene3d/environment/environment_properties.h"
#include "scene3d/lighting/light_3d.h"

namespace game {
namespace {

TweenValue color_value(const Color& c) { return TweenValue::color(c.r, c.g, c.b, c.a); }
Color color_of(const TweenValue& v) { return Color{v.v[0], v.v[1], v.v[2], v.v[3]}; }

// The range and attenuation fields of an omni or spot light; null for a sun.
struct PositionalFields {
  // Both pointers aim into the light object itself, so they must not outlive it. They are set
  // together or both null.
  float* range = nullptr;
  float* attenuation = nullptr;
};
PositionalFields positional_fields(Light3D& light) {
  if (auto* omni = dynamic_cast<OmniLight3D*>(&light)) return {&omni->range, &omni->attenuation};
  if (auto* spot = dynamic_cast<SpotLight3D*>(&light)) return {&spot->range, &spot->attenuation};
  return {};
}

// An environment row is this base plus the property's id, so row 503 is property 3.
constexpr uint16_t kFirstEnvironmentRow = 500;

// Has to pass before a caller narrows id - 500 to uint8_t: an id of 756 would otherwise wrap to
// property 0.
bool is_environment_row(uint16_t id) {
  return id >= kFirstEnvironmentRow && id < kFirstEnvironmentRow + kEnvironmentPropertyCount;
}

// The live parameter's value in the form its tween row carries.
TweenValue environment_tween_value(const EnvironmentSettings& environment, uint8_t id) {
  const EnvironmentValue e = get_environment_property(environment, id);
  const auto& v = e.v;
  // The property's declared kind decides how many of the four stored components the tween sees;
  // the rest are dropped.
  switch (environment_property_by_id(id).kind) {
    case EnvironmentPropertyKind::Number: return TweenValue::number(v[0]);
    case EnvironmentPropertyKind::Color: return TweenValue::color(v[0], v[1], v[2], v[3]);
    case EnvironmentPropertyKind::Vector2: return TweenValue::vec2(v[0], v[1]);
    case EnvironmentPropertyKind::Vector3: return TweenValue::vec3(v[0], v[1], v[2]);
  }
  return {};
}

// Must cover the same ids as the switches in read_light_property and write_light_property; an id
// outside this range never reaches them through the hooks.
bool is_light_row(uint16_t id) { return id >= 530 && id <= 536; }
bool is_decal_row(uint16_t id) { return id >= 540 && id <= 542; }

bool scene3d_get(SceneTree& tree, Node* node, uint16_t id, TweenValue& out) {
  // This branch returns in every case, so the dereferences of node below are reached only with a
  // real node. A light or decal row without a node is refused here.
  if (node == nullptr) {
    if (!is_environment_row(id)) return false;
    out = environment_tween_value(tree.environment(), static_cast<uint8_t>(id - kFirstEnvironmentRow));
    return true;
  }
  if (is_light_row(id)) return read_light_property(*node, id, out);
  if (is_decal_row(id)) return read_decal_tween_property(*node, id, out);
  return false;
}

// Decal values arrive clamped by the tween engine; light and environment
// values are clamped here.
bool scene3d_set(SceneTree& tree, Node* node, uint16_t id, const TweenValue& value) {
  if (node == nullptr) {
    if (!is_environment_row(id)) return false;
    apply_environment_property(tree.environment(), static_cast<uint8_t>(id - kFirstEnvironmentRow),
                               environment_value_of_tween(value));
    return true;
  }
  if (is_light_row(id)) return write_light_property(*node, id, value);
  if (is_decal_row(id)) return write_decal_tween_property(*node, id, value);
  return false;
}

// The tween engine hands the node its Node3D rows wrote.
void sync_tweened_node_3d(Node& node) {
  // A node that is not a Node3D is passed over without an error.
  if (auto* n = dynamic_cast<Node3D*>(&node)) sync_node_physics(*n);
}

}  // namespace

// Each kind keeps its numbers in a different member: Float in the scalar, Vec2 and Vec4 in the
// float array v, Vec3 in the array d, which is narrowed to float here. A Vec2 of (2, 3) becomes
// {2, 3, 0, 0}. A PointList has no environment form and yields the default EnvironmentValue.
EnvironmentValue environment_value_of_tween(const TweenValue& t) {
  EnvironmentValue e;
  switch (t.kind) {
    case TweenValueKind::Float: e.v[0] = static_cast<float>(t.scalar); break;
    case TweenValueKind::Vec2: e.v = {t.v[0], t.v[1], 0.0f, 0.0f}; break;
    case TweenValueKind::Vec4: e.v = {t.v[0], t.v[1], t.v[2], t.v[3]}; break;
    case TweenValueKind::Vec3:
      e.v = {static_cast<float>(t.d[0]), static_cast<float>(t.d[1]), static_cast<float>(t.d[2]), 0.0f};
      break;
    case TweenValueKind::PointList: break;
  }
  return e;
}

void install_scene3d_tween_hooks() {
  set_tween_scene3d_hooks(&scene3d_get, &scene3d_set);
  set_tween_physics_sync_hooks(&sync_node_physics_2d, &sync_tweened_node_3d);
}

bool read_light_property(Node& node, uint16_t id, TweenValue& out) {
  auto* light = dynamic_cast<Light3D*>(&node);
  if (light == nullptr) return false;
  const PositionalFields p = positional_fields(*light);
  switch (id) {
    case 530: out = TweenValue::number(light->energy); return true;
    case 531: out = color_value(light->color); return true;
    case 532:
      // A light that is neither omni nor spot has no range, so the row fails and `out` keeps its
      // old content.
      if (p.range == nullptr) return false;
      out = TweenValue::number(*p.range);
      return true;
    case 533:
      if (p.attenuation == nullptr) return false;
      out = TweenValue::number(*p.attenuation);
      return true;
    case 534: out = TweenValue::number(light->shadow_blur); return true;
    case 535: out = TweenValue::number(light->shadow_opacity); return true;
    case 536: out = color_value(light->shadow_color); return true;
    default: return false;
  }
}

bool write_light_property(Node& node, uint16_t id, const TweenValue& value) {
  auto* light = dynamic_cast<Light3D*>(&node);
  if (light == nullptr) return false;
  const PositionalFields p = positional_fields(*light);
  // Everything below stores from the clamped copy `v`, not from `value`, so a new row must read
  // `v` as well.
  const TweenValue v = clamp_scene3d_value(id, value);
  // Only the number rows use this; the colour rows 531 and 536 take the four components of `v`
  // instead.
  const auto f = static_cast<float>(v.scalar);
  switch (id) {
    case 530: light->energy = f; return true;
    case 531: light->color = color_of(v); return true;
    case 532:
      if (p.range == nullptr) return false;
      *p.range = f;
      return true;
    case 533:
      if (p.attenuation == nullptr) return false;
      *p.attenuation = f;
      return true;
    case 534: light->shadow_blur = f; return true;
    case 535: light->shadow_opacity = f; return true;
    case 536: light->shadow_color = color_of(v); return true;
    default: return false;
  }
}

}  // namespace game
