#include "scene3d/scene3d_tween_hooks.h"

#include "anim/tween_hooks.h"
#include "scene3d/decal.h"

namespace game {

namespace {

bool is_decal_row(uint16_t id) { return id >= 540 && id <= 542; }

bool get_scene3d_property(SceneTree& /*tree*/, Node* node, uint16_t id, TweenValue& out) {
  if (node != nullptr && is_decal_row(id)) return read_decal_tween_property(*node, id, out);
  return false;
}

// Values arrive clamped by the tween engine.
bool set_scene3d_property(SceneTree& /*tree*/, Node* node, uint16_t id, const TweenValue& value) {
  if (node != nullptr && is_decal_row(id)) return write_decal_tween_property(*node, id, value);
  return false;
}

}  // namespace

void install_scene3d_tween_hooks() { set_tween_scene3d_hooks(&get_scene3d_property, &set_scene3d_property); }

}  // namespace game
