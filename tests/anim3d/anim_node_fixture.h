#pragma once
// A scene tree with skinned meshes built in code for the player, bone
// attachment and pass tests: a hero skin (root > spine > hand, plus a
// sibling bone "tail") with a one-second "run" that bends the spine and
// moves the hand, and a half-second "idle" without channels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "anim3d/animation_player_3d.h"
#include "mixer_test_skins.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "testkit/log_capture.h"

namespace game::testing_anim {

inline std::shared_ptr<SkinData3D> hero_skin() {
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back({"root", -1, {}});
  BonePose3D up;
  up.translation = Vec3d{0.0, 1.0, 0.0};
  skin->bones.push_back({"spine", 0, up});
  skin->bones.push_back({"hand", 1, up});
  skin->bones.push_back({"tail", 0, {}});
  const float s = 0.70710678f;
  skin->clips.push_back(clip("run", 1.0f,
                             {track(1, 1, {0.0f, 1.0f}, {0, 0, 0, 1, 0, 0, s, s}),
                              track(2, 0, {0.0f, 1.0f}, {0, 1, 0, 1, 1, 0})}));
  skin->clips.push_back(clip("idle", 0.5f));
  for (int b = 0; b < 4; ++b) skin->joints.push_back(SkinJoint3D{b, {}, {}, false});
  return skin;
}

inline std::shared_ptr<MeshAsset3D> mesh_asset(const std::string& path, std::shared_ptr<SkinData3D> skin) {
  auto asset = std::make_shared<MeshAsset3D>();
  asset->name = path;
  asset->skin = std::move(skin);
  return asset;
}

// The diagnostic lines printed since the capture started, parsed.
inline std::vector<nlohmann::json> json_lines(const testkit::LogCapture& log) {
  std::vector<nlohmann::json> out;
  for (const std::string& m : log.messages()) {
    nlohmann::json j = nlohmann::json::parse(m, nullptr, false);
    if (j.is_object() && j.contains("code")) out.push_back(j);
  }
  return out;
}

class AnimTreeTest : public ::testing::Test {
 protected:
  // A MeshInstance3D under `parent` (the root when null) drawing `path`.
  MeshInstance3D* add_mesh(const std::string& name, std::shared_ptr<SkinData3D> skin,
                           const std::string& path = "assets/hero.glb", Node* parent = nullptr) {
    auto mesh = std::make_unique<MeshInstance3D>(name);
    mesh->mesh_path = path;
    mesh->set_mesh(mesh_asset(path, std::move(skin)));
    return static_cast<MeshInstance3D*>((parent ? parent : tree.root())->add_child(std::move(mesh)));
  }
  // Adding to the live tree runs ready, so declarations go in `setup` first.
  template <class T = AnimationPlayer3D, class F>
  T* add(Node* parent, const std::string& name, F setup) {
    auto node = std::make_unique<T>(name);
    setup(*node);
    return static_cast<T*>(parent->add_child(std::move(node)));
  }
  AnimationPlayer3D* add_player(Node* parent, const std::string& autoplay = {}) {
    return add(parent, "Anim", [&](AnimationPlayer3D& p) { p.autoplay = autoplay; });
  }

  SceneTree tree;
};

}  // namespace game::testing_anim

#include "scene/nodes3d/editor_view.h"

namespace game::testing_anim {
// Editor mode for a tree: the camera is all the tree asks of it.
struct StubEditorView : EditorView {
  Transform3D camera_transform() const override { return {}; }
};
}  // namespace game::testing_anim
