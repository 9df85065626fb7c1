#pragma once
// A script VM with the host installed over a fixture project, a scene tree
// to attach scripts to, and the printed "[luau] " lines. The globals that
// the script API registers later (wait, node members) are bound here through
// the host's own binders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "luau/runtime/luau_state.h"
#include "scene/node.h"
#include "scene/nodes2d/node2d.h"
#include "scene/scene_tree.h"
#include "script/bind/bind_table.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_class.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/host/signal_hub.h"
#include "script/nodes/node_handle.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

namespace script_test {

inline void* downcast_node(const game::NodeView& v) { return v.node; }
inline void* downcast_node2d(const game::NodeView& v) { return v.casts.as_node2d; }

inline const game::ValueCheck kOpacityCheck{game::ValueCheck::kInterval, 0.0, 1.0, false, "opacity", nullptr};

// What the script API will register; repeated registration is harmless.
inline void register_test_bindings(lua_State* L) {
  game::FreeBinder globals(L);
  globals.raw("wait", game::script_wait, "(seconds: number?) -> ()");
  globals.raw("wait_unscaled", game::script_wait_unscaled, "(seconds: number?) -> ()");
  {
    game::NodeClassBind node2d("Node2D", "Node", downcast_node2d);
    node2d.typed_prop<game::Node2D, game::Vec2>(
        "position", +[](game::Node2D* n) { return n->position(); },
        +[](game::Node2D* n, game::Vec2 p) { n->set_position(p); });
    node2d.typed_prop<game::Node2D, float>(
        "opacity", +[](game::Node2D* n) { return n->opacity(); },
        +[](game::Node2D* n, float o) { n->set_opacity(o); }, &kOpacityCheck);
    node2d.typed_method<game::Node2D, void, float, float>(
        "move_by", {"dx", "dy"}, +[](game::Node2D* n, float dx, float dy) {
          n->set_position(n->position() + game::Vec2{dx, dy});
        });
    node2d.typed_method<game::Node2D, float>("get_x", {}, +[](game::Node2D* n) { return n->position().x; });
  }
  game::NodeClassBind node("Node", "", downcast_node);
  node.raw_method("connect", game::node_member_connect, "(self, signal: string, receiver: any, method: string?): ()");
  node.raw_method("disconnect", game::node_member_disconnect, "(self, signal: string, receiver: any, method: string): boolean");
  node.raw_method("emit", game::node_member_emit, "(self, signal: string, ...: any): number");
}

class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(game::kAssetOverrideEnv);
    project_ = std::filesystem::canonical(TAVRIC_SOURCE_DIR "/tests/fixtures/script_project").string() + "/";
    game::set_project_roots({.project = project_, .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {project_});
    ASSERT_TRUE(vm_.initialize());
    ASSERT_TRUE(game::install_script_host(vm_));
    register_test_bindings(vm_.state());
    tree_ = std::make_unique<game::SceneTree>();
  }
  void TearDown() override {
    tree_.reset();
    game::uninstall_script_host(vm_);
  }

  // Switches to an empty throw-away project (files written with write()).
  void use_temp_project() {
    temp_ = std::make_unique<testkit::TempDir>();
    project_ = std::filesystem::canonical(temp_->path()).string() + "/";
    game::set_project_roots({.project = project_, .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {project_});
  }
  std::string write(const std::string& relative, const std::string& content) const {
    return temp_->write(relative, content).string();
  }

  std::string script(const std::string& name) const { return project_ + "scripts/" + name; }

  // A node of type T named `name` with the script (when given) attached.
  template <class T = game::Node>
  std::unique_ptr<T> make(const std::string& name, const std::string& script_name = {}) {
    auto node = std::make_unique<T>();
    node->set_name(name);
    if (!script_name.empty()) {
      EXPECT_TRUE(game::attach_script(vm_, *node, script(script_name)));
    }
    return node;
  }

  std::vector<std::string> printed() const {
    std::vector<std::string> out;
    for (const std::string& m : log_.messages()) {
      if (m.rfind("[luau] ", 0) == 0) out.push_back(m.substr(7));
    }
    return out;
  }

  // Runs `source` as a free-standing chunk; true when it did not raise.
  bool run(const std::string& source) { return vm_.run_source("test", source); }

  testkit::LogCapture log_;
  std::unique_ptr<testkit::TempDir> temp_;
  std::string project_;
  game::ScriptVM vm_;
  std::unique_ptr<game::SceneTree> tree_;
};

}  // namespace script_test
