#pragma once
// Shared scaffolding of the editor tests: a 3D node with box bounds and a
// session whose camera looks straight down -Z from (0, 0, 10).
#include <memory>
#include <string>

#include "editor/editor_session.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"

namespace game::editor_test {

// A node whose world bounds are a box of `half` around its global origin.
class BoxNode : public Node3D {
 public:
  explicit BoxNode(std::string name, Vec3d half = {0.5, 0.5, 0.5}) : Node3D(std::move(name)), half_(half) {}
  bool get_world_aabb(const WorldAabbContext*, AABB& out) override {
    out.position = get_global_transform().origin - half_;
    out.size = half_ * 2.0;
    return true;
  }

 private:
  Vec3d half_;
};

template <typename T, typename... Args>
T* add(Node* parent, Args&&... args) {
  return static_cast<T*>(parent->add_child(std::make_unique<T>(std::forward<Args>(args)...)));
}

// Camera at (0, 0, 10) looking at the origin, 800 x 600 canvas: the canvas
// centre (400, 300) looks at the origin.
inline void look_down_z(EditorSession& s, float distance = 10.0f) {
  s.pitch = 0.0f;
  s.yaw = 0.0f;
  s.distance = distance;
  s.target = {};
  s.viewport_width = 800.0f;
  s.viewport_height = 600.0f;
}

inline Vec2 canvas_of(const EditorSession& s, const Vec3d& world) {
  Vec2 p;
  s.project_to_screen(world, {s.viewport_width, s.viewport_height}, p);
  return p;
}

}  // namespace game::editor_test
