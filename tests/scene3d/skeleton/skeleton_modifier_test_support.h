#pragma once
// Skinned meshes built in code for the skeleton modifier tests: a leg
// (thigh at (0, 2, 0), calf 1 below it, foot `lower` below the calf, a toe
// in front of the foot) under a MeshInstance3D, and helpers to add
// modifiers and run the pass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "scene3d/skeleton/skeleton_modifier_3d.h"
#include "scene3d/skeleton/skeleton_modifier_pass.h"
#include "testkit/log_capture.h"

namespace game::testing_modifiers {

inline BonePose3D at(double x, double y, double z) {
  BonePose3D p;
  p.translation = Vec3d{x, y, z};
  return p;
}

inline std::shared_ptr<SkinData3D> leg_skin(double lower = 1.0) {
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back({"thigh", -1, at(0.0, 2.0, 0.0)});
  skin->bones.push_back({"calf", 0, at(0.0, -1.0, 0.0)});
  skin->bones.push_back({"foot", 1, at(0.0, -lower, 0.0)});
  skin->bones.push_back({"toe", 2, at(0.0, 0.0, 0.3)});
  for (int b = 0; b < 4; ++b) skin->joints.push_back(SkinJoint3D{b, {}, {}, false});
  return skin;
}

inline std::vector<nlohmann::json> json_lines(const testkit::LogCapture& log) {
  std::vector<nlohmann::json> out;
  for (const std::string& m : log.messages()) {
    nlohmann::json j = nlohmann::json::parse(m, nullptr, false);
    if (j.is_object() && j.contains("code")) out.push_back(j);
  }
  return out;
}

// The rotation angle between two unit quaternions, radians.
inline double angle_between(const Quat& a, const Quat& b) {
  const double d = std::min(1.0, std::abs(a.dot(b)));
  return 2.0 * std::acos(d);
}

inline void expect_near(const Vec3d& a, const Vec3d& b, double eps = 1e-6) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class ModifierTreeTest : public ::testing::Test {
 protected:
  MeshInstance3D* add_mesh(const std::string& name, std::shared_ptr<SkinData3D> skin, Node* parent = nullptr) {
    auto mesh = std::make_unique<MeshInstance3D>(name);
    auto asset = std::make_shared<MeshAsset3D>();
    asset->name = "assets/" + name + ".glb";
    asset->skin = std::move(skin);
    mesh->mesh_path = asset->name;
    mesh->set_mesh(asset);
    return static_cast<MeshInstance3D*>((parent ? parent : tree.root())->add_child(std::move(mesh)));
  }
  // Adding to the live tree runs ready, so fields go in `setup` first.
  template <class T, class F>
  T* add(Node* parent, const std::string& name, F setup) {
    auto node = std::make_unique<T>(name);
    setup(*node);
    return static_cast<T*>(parent->add_child(std::move(node)));
  }
  Node3D* marker(const std::string& name, const Vec3d& at) {
    auto n = std::make_unique<Node3D>(name);
    n->set_position(at);
    return static_cast<Node3D*>(tree.root()->add_child(std::move(n)));
  }
  void tick() { apply_skeleton_modifiers(tree, 1.0f / 60.0f); }

  SceneTree tree;
};

}  // namespace game::testing_modifiers
