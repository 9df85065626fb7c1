// Collecting the layer lint's records from a scene's nodes, and the lint the
// scene layer installs, over trees built in code.
#include "scene/bodies/physics_lint_collect.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "scene/bodies/physics_body_3d.h"

namespace game {
namespace {

// Layers are set before the node joins its parent. They apply only to collision objects: for other
// classes the branch is not compiled, since a plain Node3D has no such setters, and the layer and
// mask arguments are ignored. The parent owns the node; the returned pointer is borrowed.
template <class T>
T* add(Node& parent, const char* name, uint32_t layer = 1, uint32_t mask = 1) {
  auto n = std::make_unique<T>(name);
  T* raw = n.get();
  if constexpr (std::is_base_of_v<PhysicsCollisionObject3D, T>) {
    raw->set_collision_layer(layer);
    raw->set_collision_mask(mask);
  }
  parent.add_child(std::move(n));
  return raw;
}

// A node class that carries layers the way a grid map does.
class FakeGridMap : public Node3D {
 public:
  using Node3D::Node3D;
  uint32_t layer = 8;
  uint32_t mask = 3;
};

// Returns false for other nodes and leaves both outputs untouched, so the caller can tell "no
// layers" from layers of 0.
bool read_fake_grid(const Node& node, uint32_t& layer, uint32_t& mask) {
  const auto* g = dynamic_cast<const FakeGridMap*>(&node);
  if (!g) return false;
  layer = g->layer;
  mask = g->mask;
  return true;
}

TEST(PhysicsLintCollect, ClassesPathsAndPreOrder) {
  auto root = std::make_unique<StaticBody3D>("Root");
  Node3D* level = add<Node3D>(*root, "Level");
  add<CharacterBody3D>(*level, "Hero", 2, 5);
  add<CollisionShape3D>(*level, "Shape");
  add<RigidBody3D>(*level, "Crate");
  Node3D* lift = add<AnimatableBody3D>(*root, "Lift");
  add<Area3D>(*lift, "Zone", 4, 1);
  // The reader is global state, not part of the tree, so it is taken out again right after
  // collecting, before an assertion can leave the test early.
  set_grid_map_lint_layers(&read_fake_grid);
  add<FakeGridMap>(*root, "Grid");

  const auto records = physics_lint_collect(*root);
  set_grid_map_lint_layers(nullptr);
  struct Want {
    const char* path;
    const char* type;
    uint32_t layer, mask;
    int32_t kind;
  };
  // Parents come before their children, and siblings keep the order they were added in. Level and
  // Shape give no record of their own, but Level still appears in its children's paths. Kind is 0
  // for the static and animatable bodies and the grid, 1 for character and rigid bodies, and 2 for
  // areas.
  const Want want[] = {
      {"/", "StaticBody3D", 1, 1, 0},          {"/Level/Hero", "CharacterBody3D", 2, 5, 1},
      {"/Level/Crate", "RigidBody3D", 1, 1, 1}, {"/Lift", "AnimatableBody3D", 1, 1, 0},
      {"/Lift/Zone", "Area3D", 4, 1, 2},        {"/Grid", "GridMap", 8, 3, 0},
  };
  // The sizes must match before the loop, which indexes both lists with one counter.
  ASSERT_EQ(records.size(), std::size(want));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(want[i].path);
    EXPECT_EQ(records[i].path, want[i].path);
    EXPECT_EQ(records[i].type, want[i].type);
    EXPECT_EQ(records[i].layer, want[i].layer);
    EXPECT_EQ(records[i].mask, want[i].mask);
    EXPECT_EQ(records[i].kind, want[i].kind);
  }
  // Without its reader the grid map is an ordinary node.
  EXPECT_EQ(physics_lint_collect(*root).size(), std::size(want) - 1);
}

TEST(PhysicsLintCollect, TheInstalledLintFindsAOneSidedPair) {
  Node root("Main");
  add<RigidBody3D>(root, "Crate", 1, 2);
  // The crate's mask 2 covers the floor's layer 2, but the floor's mask 0 does not cover the
  // crate's layer 1, so only one side sees the other.
  add<StaticBody3D>(root, "Floor", 2, 0);
  // Starts from no installed lint, whatever ran earlier; running it then reports nothing.
  set_physics_layer_lint(nullptr);
  EXPECT_TRUE(run_physics_layer_lint(&root).empty());
  install_physics_layer_lint();
  const auto found = run_physics_layer_lint(&root);
  set_physics_layer_lint(nullptr);
  ASSERT_EQ(found.size(), 1u);
  // The finding is filed under the node whose mask misses the other, and lists both.
  EXPECT_EQ(found[0]["node"], "/Floor");
  EXPECT_EQ(found[0]["nodes"], nlohmann::json::array({"/Crate", "/Floor"}));
}

}  // namespace
}  // namespace game
