#pragma once
// A scene tree whose fixed ticks step its 3D world, as the application's
// does, and builders of small body nodes, for the 3D physics node tests.
#include <memory>

#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"

namespace game::test3d {

constexpr float kTick = 1.0f / 60.0f;

struct World {
  SceneTree tree;
  World() {
    tree.services().physics_3d_step = [this](float h, Vec3d g) { tree.physics_server_3d().step(h, g); };
  }
  PhysicsServer3D& w() { return tree.physics_server_3d(); }
  template <class T>
  T* add(std::unique_ptr<T> node, Node* parent = nullptr) {
    return static_cast<T*>((parent ? parent : tree.root())->add_child(std::move(node)));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree.update(kTick);
  }
};

inline std::unique_ptr<CollisionShape3D> shape_node(const BodyShape3D& shape, const Vec3d& at = {},
                                                    const char* name = "Shape") {
  auto s = std::make_unique<CollisionShape3D>(name);
  s->shape = shape;
  s->set_position(at);
  return s;
}

template <class T>
std::unique_ptr<T> body(const char* name, const Vec3d& at, const BodyShape3D& shape = BodyShape3D::box({1, 1, 1})) {
  auto b = std::make_unique<T>(name);
  b->set_position(at);
  b->add_child(shape_node(shape));
  return b;
}

}  // namespace game::test3d
