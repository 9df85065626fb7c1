#pragma once
// A bare scene tree with its tween manager and helpers that start tweens the
// way the script module and the UI runtime will.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "anim/tree_tweens.h"
#include "anim/tween_manager.h"
#include "anim/tween_registry.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"

namespace game::testing {

class TweenTreeTest : public ::testing::Test {
 public:
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
  TweenManager& tweens = attach_tween_manager(*tree);

  template <class T>
  T* add(const std::string& name) {
    return static_cast<T*>(tree->root()->add_child(std::make_unique<T>(name)));
  }
  // A request for (type, path) with the registry's id, kind and group.
  static TweenRequest request(const Node& node, TweenTargetType type, const std::string& path, TweenValue to,
                              float duration) {
    TweenPropertyInfo info;
    EXPECT_TRUE(lookup_tween_property(type, path, info)) << path;
    TweenRequest r;
    r.target_node_id = node.node_id();
    r.target_type = type;
    r.property_id = info.property_id;
    r.conflict_group = info.conflict_group;
    r.value_kind = info.value_kind;
    r.to = to;
    r.duration = duration;
    return r;
  }
  uint64_t move_x(const Node2D& node, float to, float duration) {
    return tweens.start(request(node, TweenTargetType::Node2D, "position.x", TweenValue::number(to), duration));
  }
  static void count_call(void* user) { ++*static_cast<int*>(user); }
  // The manager's frame as the tree drives it (scaled and unscaled time).
  void frame(float dt) { tweens.step(dt * tree->time_scale(), dt); }
};

inline bool refused(uint64_t handle) { return (handle & 0xFFFFFFFFu) == TweenManager::kInvalidIndex; }

}  // namespace game::testing
