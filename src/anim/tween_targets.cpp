// How a tween reads and writes its target, by property id.
#include <cmath>

#include "anim/tween_callbacks.h"
#include "anim/tween_hooks.h"
#include "anim/tween_manager.h"
#include "anim/tween_targets.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/nodes2d/sprite_2d.h"

namespace game {
namespace {

struct Hooks {
  TweenRenderPostGetter post_get = nullptr;
  TweenRenderPostSetter post_set = nullptr;
  TweenUiGetter ui_get = nullptr;
  TweenUiSetter ui_set = nullptr;
  TweenAudioVolumeGetter audio_get = nullptr;
  TweenAudioVolumeSetter audio_set = nullptr;
  TweenShapePointsHook shape_points = nullptr;
  TweenPhysicsSyncHook sync_2d = nullptr;
  TweenPhysicsSyncHook sync_3d = nullptr;
  TweenScene3DGetter scene3d_get = nullptr;
  TweenScene3DSetter scene3d_set = nullptr;
};
Hooks g_hooks;

bool is_ui_id(uint16_t id) { return (id >= 200 && id <= 207) || (id >= 210 && id <= 227) || (id >= 230 && id <= 232); }

void sync_2d(Node& node) {
  if (g_hooks.sync_2d) g_hooks.sync_2d(node);
}

// Node2D position, rotation and scale; `sync` moves the physics body along.
bool read_node2d(Node2D& n, uint16_t id, TweenValue& out) {
  switch (id) {
    case 10: out = TweenValue::vec2(n.position().x, n.position().y); return true;
    case 11: out = TweenValue::number(n.position().x); return true;
    case 12: out = TweenValue::number(n.position().y); return true;
    case 13: out = TweenValue::number(n.rotation()); return true;
    case 14: out = TweenValue::vec2(n.scale().x, n.scale().y); return true;
    case 15: out = TweenValue::number(n.scale().x); return true;
    case 16: out = TweenValue::number(n.scale().y); return true;
    default: return false;
  }
}

bool write_node2d(Node2D& n, uint16_t id, const TweenValue& v, bool sync) {
  const auto f = static_cast<float>(v.scalar);
  switch (id) {
    case 10: n.set_position({v.v[0], v.v[1]}); break;
    case 11: n.set_position({f, n.position().y}); break;
    case 12: n.set_position({n.position().x, f}); break;
    case 13: n.set_rotation(f); break;
    case 14: n.set_scale({v.v[0], v.v[1]}); return true;
    case 15: n.set_scale({f, n.scale().y}); return true;
    case 16: n.set_scale({n.scale().x, f}); return true;
    default: return false;
  }
  if (sync) sync_2d(n);
  return true;
}

bool read_camera2d(Camera2D& c, uint16_t id, TweenValue& out) {
  switch (id) {
    case 50: out = TweenValue::vec2(c.zoom.x, c.zoom.y); return true;
    case 51: out = TweenValue::vec2(c.offset.x, c.offset.y); return true;
    case 52: out = TweenValue::number(c.offset.x); return true;
    case 53: out = TweenValue::number(c.offset.y); return true;
    default: return false;
  }
}

bool write_camera2d(Camera2D& c, uint16_t id, const TweenValue& v) {
  switch (id) {
    case 50: c.zoom = {v.v[0], v.v[1]}; return true;
    case 51: c.offset = {v.v[0], v.v[1]}; return true;
    case 52: c.offset.x = static_cast<float>(v.scalar); return true;
    case 53: c.offset.y = static_cast<float>(v.scalar); return true;
    default: return false;
  }
}

bool read_sprite(Sprite2D& s, uint16_t id, TweenValue& out) {
  if (id == 30) out = TweenValue::color(s.modulate.r, s.modulate.g, s.modulate.b, s.modulate.a);
  else if (id == 31) out = TweenValue::number(s.modulate.a);
  else return false;
  return true;
}

bool write_sprite(Sprite2D& s, uint16_t id, const TweenValue& v) {
  if (id == 30) s.modulate = Color{v.v[0], v.v[1], v.v[2], v.v[3]};
  else if (id == 31) s.modulate.a = static_cast<float>(v.scalar);
  else return false;
  return true;
}

Vec3d vec3_of(const TweenValue& v) { return {v.d[0], v.d[1], v.d[2]}; }
TweenValue value_of(const Vec3d& v) { return TweenValue::vec3(v.x, v.y, v.z); }

}  // namespace

void set_tween_render_post_hooks(TweenRenderPostGetter getter, TweenRenderPostSetter setter) {
  g_hooks.post_get = getter;
  g_hooks.post_set = setter;
}
bool tween_render_post_hooks_installed() { return g_hooks.post_get != nullptr && g_hooks.post_set != nullptr; }
void set_tween_ui_hooks(TweenUiGetter getter, TweenUiSetter setter) {
  g_hooks.ui_get = getter;
  g_hooks.ui_set = setter;
}
void set_tween_audio_hooks(TweenAudioVolumeGetter getter, TweenAudioVolumeSetter setter) {
  g_hooks.audio_get = getter;
  g_hooks.audio_set = setter;
}
void set_tween_shape_points_hook(TweenShapePointsHook hook) { g_hooks.shape_points = hook; }
void set_tween_physics_sync_hooks(TweenPhysicsSyncHook sync_2d_hook, TweenPhysicsSyncHook sync_3d_hook) {
  g_hooks.sync_2d = sync_2d_hook;
  g_hooks.sync_3d = sync_3d_hook;
}
void set_tween_scene3d_hooks(TweenScene3DGetter getter, TweenScene3DSetter setter) {
  g_hooks.scene3d_get = getter;
  g_hooks.scene3d_set = setter;
}

double clamp_finite(double x, double lo, double hi) {
  if (!std::isfinite(x)) return lo;
  return x < lo ? lo : (x > hi ? hi : x);
}

TweenValue clamp_light_color(const TweenValue& color, bool clamp_rgb_to_one) {
  TweenValue c = color;
  for (int i = 0; i < 3; ++i) {
    float x = std::isfinite(c.v[i]) ? c.v[i] : 0.0f;
    x = x < 0.0f ? 0.0f : x;
    if (clamp_rgb_to_one && x > 1.0f) x = 1.0f;
    c.v[i] = x;
  }
  c.v[3] = std::isfinite(c.v[3]) ? (c.v[3] < 0.0f ? 0.0f : (c.v[3] > 1.0f ? 1.0f : c.v[3])) : 1.0f;
  return c;
}

TweenValue clamp_scene3d_value(uint16_t id, const TweenValue& value) {
  TweenValue v = value;
  switch (id) {
    case 530: v.scalar = clamp_finite(v.scalar, 0.0, 3e38); break;
    case 531: v = clamp_light_color(v, false); break;
    case 532: v.scalar = clamp_finite(v.scalar, 0.0001, 3e38); break;
    case 533: v.scalar = clamp_finite(v.scalar, 0.0, 8.0); break;
    case 534: v.scalar = clamp_finite(v.scalar, 0.0, 4.0); break;
    case 535: v.scalar = clamp_finite(v.scalar, 0.0, 1.0); break;
    case 536:
      v = clamp_light_color(v, true);
      v.v[3] = 1.0f;
      break;
    case 540:
      for (float& c : v.v) c = static_cast<float>(clamp_finite(c, 0.0, 1.0));
      break;
    case 541: v.scalar = clamp_finite(v.scalar, 0.0, 1.0); break;
    case 542: v.scalar = clamp_finite(v.scalar, 0.0, 16.0); break;
    default: break;
  }
  return v;
}

bool read_node3d_property(Node3D& n, uint16_t id, TweenValue& out) {
  switch (id) {
    case 400: out = value_of(n.get_position()); return true;
    case 401: out = TweenValue::number(n.get_position().x); return true;
    case 402: out = TweenValue::number(n.get_position().y); return true;
    case 403: out = TweenValue::number(n.get_position().z); return true;
    case 404: out = value_of(n.get_rotation()); return true;
    case 405: out = TweenValue::number(n.get_rotation().x); return true;
    case 406: out = TweenValue::number(n.get_rotation().y); return true;
    case 407: out = TweenValue::number(n.get_rotation().z); return true;
    case 408: out = value_of(n.get_scale()); return true;
    case 409: out = TweenValue::number(n.get_scale().x); return true;
    case 410: out = TweenValue::number(n.get_scale().y); return true;
    case 411: out = TweenValue::number(n.get_scale().z); return true;
    case 420:
    case 421: {
      auto* cam = dynamic_cast<Camera3D*>(&n);
      if (!cam) return false;
      out = TweenValue::number(id == 420 ? cam->fov : cam->size);
      return true;
    }
    default: return false;
  }
}

bool write_node3d_property(Node3D& n, uint16_t id, const TweenValue& v) {
  if (id == 420 || id == 421) {
    auto* cam = dynamic_cast<Camera3D*>(&n);
    if (!cam) return false;
    (id == 420 ? cam->fov : cam->size) = static_cast<float>(v.scalar);
    return true;
  }
  if (id < 400 || id > 411) return false;
  const int group = (id - 400) / 4;  // 0 position, 1 rotation, 2 scale
  const int axis = (id - 400) % 4;   // 0 whole, then x, y, z
  Vec3d cur = group == 0 ? n.get_position() : (group == 1 ? n.get_rotation() : n.get_scale());
  if (axis == 0) {
    cur = vec3_of(v);
  } else {
    double* c[3] = {&cur.x, &cur.y, &cur.z};
    *c[axis - 1] = v.scalar;
  }
  if (group == 0) n.set_position(cur);
  else if (group == 1) n.set_rotation(cur);
  else n.set_scale(cur);
  return true;
}

bool read_render_property(Node& node, uint16_t id, TweenValue& out) {
  switch (id) {
    case 10:
    case 13:
    case 14: {
      auto* n = dynamic_cast<Node2D*>(&node);
      return n != nullptr && read_node2d(*n, id, out);
    }
    case 51: {
      auto* c = dynamic_cast<Camera2D*>(&node);
      return c != nullptr && read_camera2d(*c, id, out);
    }
    case 201:
    case 204:
    case 207: return g_hooks.ui_get != nullptr && g_hooks.ui_get(node, id, out);
    case 400:
    case 404:
    case 408: {
      auto* n = dynamic_cast<Node3D*>(&node);
      return n != nullptr && read_node3d_property(*n, id, out);
    }
    default: return false;
  }
}

bool write_render_property(Node& node, uint16_t id, const TweenValue& v) {
  switch (id) {
    case 10:
    case 13:
    case 14: {
      auto* n = dynamic_cast<Node2D*>(&node);
      return n != nullptr && write_node2d(*n, id, v, false);
    }
    case 51: {
      auto* c = dynamic_cast<Camera2D*>(&node);
      return c != nullptr && write_camera2d(*c, id, v);
    }
    case 201:
    case 204:
    case 207: return g_hooks.ui_set != nullptr && g_hooks.ui_set(node, id, v);
    case 400:
    case 404:
    case 408: {
      auto* n = dynamic_cast<Node3D*>(&node);
      return n != nullptr && write_node3d_property(*n, id, v);
    }
    default: return false;
  }
}

bool TweenManager::read_property(uint32_t index, TweenValue& out) {
  const TweenSlot& s = slots_[index];
  const uint16_t id = s.property_id;
  if (id == 0 || id == kMethodPropertyId || owner_ == nullptr) return false;
  if (s.target_type == TweenTargetType::RenderPost) {
    float value = 0.0f;
    if (!g_hooks.post_get || !g_hooks.post_get(id, value)) return false;
    out = TweenValue::number(value);
    return true;
  }
  if (s.target_type == TweenTargetType::Environment) {
    return g_hooks.scene3d_get != nullptr && g_hooks.scene3d_get(*owner_, nullptr, id, out);
  }
  Node* node = target_node(s.target_node_id);
  if (node == nullptr) return false;
  if (id == 1) {
    float volume = 0.0f;
    if (!g_hooks.audio_get || !g_hooks.audio_get(*node, volume)) return false;
    out = TweenValue::number(volume);
    return true;
  }
  if (id >= 10 && id <= 16) {
    auto* n = dynamic_cast<Node2D*>(node);
    return n != nullptr && read_node2d(*n, id, out);
  }
  if (id == 30 || id == 31) {
    auto* sp = dynamic_cast<Sprite2D*>(node);
    return sp != nullptr && read_sprite(*sp, id, out);
  }
  if (id >= 50 && id <= 53) {
    auto* c = dynamic_cast<Camera2D*>(node);
    return c != nullptr && read_camera2d(*c, id, out);
  }
  if (is_ui_id(id)) return g_hooks.ui_get != nullptr && g_hooks.ui_get(*node, id, out);
  if ((id >= 400 && id <= 411) || id == 420 || id == 421) {
    auto* n = dynamic_cast<Node3D*>(node);
    return n != nullptr && read_node3d_property(*n, id, out);
  }
  if (id >= 530 && id <= 542) {
    return g_hooks.scene3d_get != nullptr && g_hooks.scene3d_get(*owner_, node, id, out);
  }
  return false;
}

bool TweenManager::write_target(const TweenSlot& s, const TweenValue& v) {
  const uint16_t id = s.property_id;
  if (s.target_type == TweenTargetType::RenderPost) {
    return g_hooks.post_set != nullptr && g_hooks.post_set(id, static_cast<float>(v.scalar));
  }
  if (owner_ == nullptr) return false;
  if (s.target_type == TweenTargetType::Environment) {
    if (g_hooks.scene3d_set) g_hooks.scene3d_set(*owner_, nullptr, id, v);
    return true;
  }
  Node* node = target_node(s.target_node_id);
  if (node == nullptr) return false;
  if (id == 1) return g_hooks.audio_set != nullptr && g_hooks.audio_set(*node, static_cast<float>(v.scalar));
  if (id >= 10 && id <= 16) {
    auto* n = dynamic_cast<Node2D*>(node);
    return n != nullptr && write_node2d(*n, id, v, true);
  }
  if (id == 30 || id == 31) {
    auto* sp = dynamic_cast<Sprite2D*>(node);
    return sp != nullptr && write_sprite(*sp, id, v);
  }
  if (id >= 50 && id <= 53) {
    auto* c = dynamic_cast<Camera2D*>(node);
    return c != nullptr && write_camera2d(*c, id, v);
  }
  if (is_ui_id(id)) return g_hooks.ui_set != nullptr && g_hooks.ui_set(*node, id, v);
  if ((id >= 400 && id <= 411) || id == 420 || id == 421) {
    auto* n = dynamic_cast<Node3D*>(node);
    if (n == nullptr || !write_node3d_property(*n, id, v)) return false;
    if (id <= 411 && g_hooks.sync_3d) g_hooks.sync_3d(*n);
    return true;
  }
  if (id >= 530 && id <= 542) {
    return g_hooks.scene3d_set != nullptr && g_hooks.scene3d_set(*owner_, node, id, clamp_scene3d_value(id, v));
  }
  return false;
}

bool TweenManager::read_shape_points(uint32_t index) {
  const TweenSlot& s = slots_[index];
  Node* node = owner_ != nullptr ? owner_->find_node(s.target_node_id) : nullptr;
  std::vector<Vec2>* points = node != nullptr && g_hooks.shape_points ? g_hooks.shape_points(*node) : nullptr;
  if (points == nullptr || s.from.points_index >= point_buffers_.size()) return false;
  PointBuffer& b = point_buffers_[s.from.points_index];
  if (points->size() != b.to.size()) {
    platform::log_error("%s", JsonLine::in_order()
                                  .str("code", "tween.points.count_changed")
                                  .str("detail",
                                       "node points were replaced with a different count after Tween.to(points); "
                                       "killing the tween")
                                  .str("node", node->name())
                                  .build()
                                  .c_str());
    return false;
  }
  b.from = *points;
  return true;
}

bool TweenManager::apply_shape_points(uint32_t index, double progress) {
  const TweenSlot& s = slots_[index];
  Node* node = owner_ != nullptr ? owner_->find_node(s.target_node_id) : nullptr;
  std::vector<Vec2>* points = node != nullptr && g_hooks.shape_points ? g_hooks.shape_points(*node) : nullptr;
  if (points == nullptr || s.from.points_index >= point_buffers_.size()) return false;
  const PointBuffer& b = point_buffers_[s.from.points_index];
  if (points->size() != b.to.size() || points->size() != b.from.size()) return false;
  const auto p = static_cast<float>(progress);
  for (size_t k = 0; k < points->size(); ++k) {
    (*points)[k] = {b.from[k].x + (b.to[k].x - b.from[k].x) * p, b.from[k].y + (b.to[k].y - b.from[k].y) * p};
  }
  return true;
}

bool TweenManager::apply_value(uint32_t index, double progress) {
  TweenSlot& s = slots_[index];
  if (s.kind != TweenKind::Tween) {
    if (owner_ == nullptr || target_node(s.target_node_id) == nullptr) return false;
    compute_shake_offset(s);
    return true;
  }
  if (s.property_id == 240) return apply_shape_points(index, progress);
  const TweenValue v = lerp_tween_values(s.from, s.to, progress);
  if (s.target_type == TweenTargetType::Method) {
    if (s.native_step) s.native_step(s.native_step_user, static_cast<float>(progress), static_cast<float>(v.scalar));
    // The slot may move: the callback above and the one below can start tweens.
    lua_State* const state = slots_[index].state;
    const int32_t ref = slots_[index].method_ref;
    if (ref >= 0 && state != nullptr) call_tween_method(state, ref, v.scalar);
    return true;
  }
  return write_target(s, v);
}

}  // namespace game
