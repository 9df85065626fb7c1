// The diagnostics --validate and the all-scenes sweep add for each loaded
// scene: the physics layer lint's warnings, each naming its scene.
#include "tools/scene_diagnostics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

#include "scene/bodies/physics_body_3d.h"
#include "scene/bodies/physics_lint_collect.h"
#include "scene/scene_tree.h"

namespace game {
namespace {

template <class T>
void add_body(SceneTree& tree, const char* name, uint32_t layer, uint32_t mask) {
  auto b = std::make_unique<T>(name);
  b->set_collision_layer(layer);
  b->set_collision_mask(mask);
  tree.root()->add_child(std::move(b));
}

TEST(SceneDiagnostics, OneSidedPairsArriveWithTheirScene) {
  install_physics_layer_lint();
  SceneTree tree;
  add_body<RigidBody3D>(tree, "Crate", 1, 2);
  add_body<StaticBody3D>(tree, "Floor", 2, 0);
  std::vector<nlohmann::json> out = {{{"code", "earlier"}}};
  append_scene_diagnostics(tree, "scenes/main.json", out);
  ASSERT_EQ(out.size(), 2u);
  const nlohmann::json w = nlohmann::json::parse(out[1].dump());
  EXPECT_EQ(w["scene"], "scenes/main.json");
  EXPECT_EQ(w["code"], "physics3d.layer_mask.one_sided");
  EXPECT_EQ(w["node"], "/Floor");
  EXPECT_EQ(w.size(), 7u) << w.dump();

  // A scene whose pairs all see each other adds nothing.
  SceneTree clean;
  add_body<RigidBody3D>(clean, "Crate", 1, 1);
  add_body<StaticBody3D>(clean, "Floor", 1, 1);
  append_scene_diagnostics(clean, "scenes/clean.json", out);
  EXPECT_EQ(out.size(), 2u);
  set_physics_layer_lint(nullptr);
}

}  // namespace
}  // namespace game
