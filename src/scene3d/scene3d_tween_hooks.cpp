#include "scene3d/scene3d_tween_hooks.h"

#include "anim/tween_hooks.h"
#include "scene3d/decal.h"
#include "scene3d/light_3d.h"

namespace game {
namespace {

TweenValue color_value(const Color& c) { return TweenValue::color(c.r, c.g, c.b, c.a); }
Color color_of(const TweenValue& v) { return Color{v.v[0], v.v[1], v.v[2], v.v[3]}; }

// The range and attenuation fields of an omni or spot light; null for a sun.
struct PositionalFields {
  float* range = nullptr;
  float* attenuation = nullptr;
};
PositionalFields positional_fields(Light3D& light) {
  if (auto* omni = dynamic_cast<OmniLight3D*>(&light)) return {&omni->range, &omni->attenuation};
  if (auto* spot = dynamic_cast<SpotLight3D*>(&light)) return {&spot->range, &spot->attenuation};
  return {};
}

bool is_light_row(uint16_t id) { return id >= 530 && id <= 536; }
bool is_decal_row(uint16_t id) { return id >= 540 && id <= 542; }

bool scene3d_get(SceneTree&, Node* node, uint16_t id, TweenValue& out) {
  if (node == nullptr) return false;
  if (is_light_row(id)) return read_light_property(*node, id, out);
  if (is_decal_row(id)) return read_decal_tween_property(*node, id, out);
  return false;
}

// Decal values arrive clamped by the tween engine; light values are clamped here.
bool scene3d_set(SceneTree&, Node* node, uint16_t id, const TweenValue& value) {
  if (node == nullptr) return false;
  if (is_light_row(id)) return write_light_property(*node, id, value);
  if (is_decal_row(id)) return write_decal_tween_property(*node, id, value);
  return false;
}

}  // namespace

void install_scene3d_tween_hooks() { set_tween_scene3d_hooks(&scene3d_get, &scene3d_set); }

bool read_light_property(Node& node, uint16_t id, TweenValue& out) {
  auto* light = dynamic_cast<Light3D*>(&node);
  if (light == nullptr) return false;
  const PositionalFields p = positional_fields(*light);
  switch (id) {
    case 530: out = TweenValue::number(light->energy); return true;
    case 531: out = color_value(light->color); return true;
    case 532:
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
  const TweenValue v = clamp_scene3d_value(id, value);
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
