#pragma once
// One run of a game as the application starts it, for the save script
// tests: a script VM with the host, the save bootstrap over a project with
// the Lua script layer, the other globals (BigInteger) and the sandbox, the
// system attached, and a scene tree to run node scripts in. Destroyed in
// the application's order: tree, save system, VM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "core/log_once.h"
#include "luau/runtime/luau_state.h"
#include "save/save_bootstrap.h"
#include "save/save_system.h"
#include "scene/node.h"
#include "scene/script_instance.h"
#include "scene/scene_tree.h"
#include "script/host/script_host.h"
#include "script/bind/bind_table.h"
#include "script/host/script_vm.h"
#include "script/save/big_integer_module.h"
#include "script/save/lua_save_script_layer.h"
#include "script/save/state_binding.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

namespace savescript_test {

inline std::string source_fixture(const std::string& name) {
  return std::filesystem::canonical(std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/" + name).string() + "/";
}

// Points the asset layer at `project` (with a trailing slash).
inline void use_project(const std::string& project) {
  unsetenv(game::kAssetOverrideEnv);
  game::set_project_roots({.project = project, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {project});
}

class GameRun {
 public:
  GameRun(const std::string& project, const std::string& save_dir) : project_(project) {
    use_project(project_);
    // Each run is a fresh process as far as the once-only messages go.
    game::reset_log_once();
    EXPECT_TRUE(vm_.initialize());
    EXPECT_TRUE(game::install_script_host(vm_));
    game::script_save::install_state_binding();
    layer_ = std::make_unique<game::script_save::LuaSaveScriptLayer>(vm_);
    game::save::SaveInitResult init =
        game::save::save_init(layer_.get(), project_, save_dir, game::script_save::asset_save_file_reader());
    system_ = std::move(init.system);
    sections_ = std::move(init.sections);
    // The rest of the script globals, then the sandbox, then the system.
    game::script_save::register_biginteger_module(vm_.state());
    {
      game::BindTable ui(vm_.state(), "UI");
      game::script_save::register_ui_state_module(vm_.state(), lua_gettop(vm_.state()));
      ui.publish();
    }
    game::luau::luaL_sandbox(vm_.state());
    if (system_) layer_->attach(*system_);
    tree_ = std::make_unique<game::SceneTree>();
  }

  ~GameRun() {
    tree_.reset();
    system_.reset();
    game::uninstall_script_host(vm_);
  }

  // Adds a node running `script` (project-relative) and lets its _ready run.
  void run_script(const std::string& script) {
    auto node = std::make_unique<game::Node>();
    node->set_name("Game");
    ASSERT_TRUE(game::attach_script(vm_, *node, project_ + script));
    tree_->root()->add_child(std::move(node));
    tree_->update(0.016f);
  }

  // What Application::on_exit does with the save.
  bool exit_save() { return system_ ? system_->save() : false; }

  bool run(const std::string& source) { return vm_.run_source("test", source); }

  std::vector<std::string> printed() const {
    std::vector<std::string> out;
    for (const std::string& m : log_.messages()) {
      if (m.rfind("[luau] ", 0) == 0) out.push_back(m.substr(7));
    }
    return out;
  }

  lua_State* L() const { return vm_.state(); }
  game::SceneTree& tree() { return *tree_; }
  game::save::SaveSystem* system() const { return system_.get(); }
  const std::vector<game::save::SaveSectionInfo>& sections() const { return sections_; }
  testkit::LogCapture& log() { return log_; }

 private:
  testkit::LogCapture log_;
  std::string project_;
  game::ScriptVM vm_;
  std::unique_ptr<game::script_save::LuaSaveScriptLayer> layer_;
  std::unique_ptr<game::save::SaveSystem> system_;
  std::vector<game::save::SaveSectionInfo> sections_;
  std::unique_ptr<game::SceneTree> tree_;
};

}  // namespace savescript_test
