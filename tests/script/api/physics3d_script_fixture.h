#pragma once
// A script VM over a small 3D physics scene built in code, whose fixed ticks
// step the tree's 3D world as the application's do: a 20 m floor with its top
// at y = 0, a crate, a character, an area (y 0.5 to 2.5), a ray cast and a plain Node3D, each
// reachable from script chunks by its name.
#include <memory>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes3d/ray_cast_3d.h"

namespace api_test {

class Physics3DScriptTest : public ScriptApiTest {
 protected:
  static constexpr float kTick = 1.0f / 60.0f;

  void SetUp() override {
    ScriptApiTest::SetUp();
    tree_->services().physics_3d_step = [this](float h, game::Vec3d g) { tree_->physics_server_3d().step(h, g); };
    floor_ = add<game::StaticBody3D>("Floor", {0, -0.5, 0}, game::BodyShape3D::box({20, 1, 20}));
    crate_ = add<game::RigidBody3D>("Crate", {5, 3, 0}, game::BodyShape3D::box({1, 1, 1}));
    hero_ = add<game::CharacterBody3D>("Hero", {0, 2, 0}, game::BodyShape3D::capsule(0.4f, 1.8f));
    zone_ = add<game::Area3D>("Zone", {-5, 1.5, 0}, game::BodyShape3D::box({2, 2, 2}));
    ray_ = static_cast<game::RayCast3D*>(tree_->root()->add_child(std::make_unique<game::RayCast3D>("Ray")));
    ray_->set_position({0, 5, 3});
    ray_->target_position = {0, -10, 0};
    tree_->root()->add_child(std::make_unique<game::Node3D>("Plain"));
    prelude_ = "local root = Engine.tree_root(); ";
    for (const char* name : {"Floor", "Crate", "Hero", "Zone", "Ray", "Plain"}) {
      prelude_ += std::string("local ") + name + " = root:get_node('" + name + "'); ";
    }
  }

  template <class T>
  T* add(const char* name, const game::Vec3d& at, const game::BodyShape3D& shape) {
    auto body = std::make_unique<T>(name);
    body->set_position(at);
    auto s = std::make_unique<game::CollisionShape3D>("Shape");
    s->shape = shape;
    body->add_child(std::move(s));
    return static_cast<T*>(tree_->root()->add_child(std::move(body)));
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) tree_->update(kTick);
  }

  // Each case's error text (or "ok") must begin with its expectation.
  void expect_errors(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [body, want] : cases) {
      const std::string got = error_of(body);
      EXPECT_EQ(got.rfind(want, 0), 0u) << body << "\n  got: " << got;
    }
  }

  game::StaticBody3D* floor_ = nullptr;
  game::RigidBody3D* crate_ = nullptr;
  game::CharacterBody3D* hero_ = nullptr;
  game::Area3D* zone_ = nullptr;
  game::RayCast3D* ray_ = nullptr;
};

}  // namespace api_test
