#pragma once
// A script VM with the whole global interface registered over the
// script_api_project fixture: the scene tree, a headless scene loader wired
// as the application wires it, a recording window, Master, and the printed
// "[luau] " lines; RenderPost over the window's fake post stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "core/input/input.h"
#include "loader/scene_loader.h"
#include "scene/scene_tree.h"
#include "script/api/modules/engine_module.h"
#include "script/api/modules/open_url.h"
#include "script/api/modules/render_post_module.h"
#include "script/api/script_globals.h"
#include "script/host/master_data.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace api_test {

// A post settings stack and what the "renderer" was last handed.
class FakePostHost : public game::RenderPostHost {
 public:
  game::PostSettingsStack& post_stack() override { return stack; }
  void apply_render_settings() override {
    drawn = stack.resolve();
    ++applied;
  }

  game::PostSettingsStack stack;
  game::PostSettings drawn;
  int applied = 0;
};

// Records what Engine's window group asked for.
class FakeWindow : public game::EngineWindow {
 public:
  void quit() override { quit_called = true; }
  void set_stretch_scale(float s) override { stretch = s; }
  float stretch_scale() const override { return stretch; }
  void set_render_scale(float s) override { render = s; }
  float render_scale() const override { return render; }
  void set_max_fps(int32_t f) override { fps = f; }
  int32_t max_fps() const override { return fps; }
  AntiAliasing anti_aliasing() const override { return aa; }
  void set_anti_aliasing(const AntiAliasing& a) override { aa = a; }
  bool set_window_size(int32_t w, int32_t h) override {
    width = w;
    height = h;
    return true;
  }
  bool set_window_mode(int32_t m) override {
    mode = m;
    return true;
  }
  int32_t window_mode() const override { return mode; }
  game::Vec2 logical_size() const override { return {320, 180}; }
  game::Vec2 window_to_canvas_layer(game::Vec2 p, int32_t layer) const override {
    return {p.x / 2 + static_cast<float>(layer), p.y / 2};
  }
  game::Vec2 window_to_world(game::Vec2 p) const override { return {p.x + 100, p.y}; }
  game::Vec2 world_to_window(game::Vec2 p) const override { return {p.x - 100, p.y}; }
  game::RenderPostHost* render_post() override { return &post; }

  FakePostHost post;
  bool quit_called = false;
  float stretch = 1.0f;
  float render = 1.0f;
  int32_t fps = 60;
  AntiAliasing aa;
  int32_t width = 0;
  int32_t height = 0;
  int32_t mode = 0;
};

class ScriptApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(game::kAssetOverrideEnv);
    project_ = std::filesystem::canonical(TAVRIC_SOURCE_DIR "/tests/fixtures/script_api_project").string() + "/";
    game::set_project_roots({.project = project_, .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {project_});
    game::Input::instance().reset();
    game::set_open_url_suppressed(false);
    ASSERT_TRUE(vm_.initialize());
    ASSERT_TRUE(game::install_script_host(vm_));
    ASSERT_TRUE(master_.attach_vm(&vm_));
    tree_ = std::make_unique<game::SceneTree>();
    loader_ = std::make_unique<game::SceneLoader>(&renderer_);
    game::LoaderSettings settings;
    settings.workers = 1;
    ASSERT_TRUE(loader_->create_asset_loader(settings));
    game::SceneLoaderHooks& hooks = loader_->hooks();
    hooks.get_script = [this](const std::string& path) { return vm_.get_script(path); };
    hooks.set_script_prop = [this](game::ScriptInstance& instance, const std::string& member,
                                   const std::string& json) { game::set_script_instance_prop(vm_, instance, member, json); };
    register_globals();
  }
  virtual void register_globals() { game::register_script_globals(vm_, loader_.get(), tree_.get(), &window_); }

  void TearDown() override {
    game::forget_script_globals_tree(tree_.get());
    game::set_render_post_host(nullptr);
    tree_.reset();
    loader_.reset();
    game::uninstall_script_host(vm_);
    game::Input::instance().reset();
  }

  std::vector<std::string> printed() const {
    std::vector<std::string> out;
    for (const std::string& m : log_.messages()) {
      if (m.rfind("[luau] ", 0) == 0) out.push_back(m.substr(7));
    }
    return out;
  }

  // Runs `source` as a chunk; true when it did not raise.
  // The globals are frozen, so chunks that share values get them from a
  // prelude of locals put in front of every chunk (on the same line).
  bool run(const std::string& source) { return vm_.run_source("test", prelude_ + source); }
  // What `expr` prints (several values tab-separated).
  std::string eval(const std::string& expr) {
    const size_t before = printed().size();
    if (!run("print(" + expr + ")")) return "<raised>";
    const auto lines = printed();
    return lines.size() > before ? lines.back() : "<nothing>";
  }
  // The error `body` raises without the chunk position, or "ok".
  std::string error_of(const std::string& body) {
    const std::string line = eval("(function() local ok, e = pcall(function() " + body +
                                  " end) return ok and 'ok' or tostring(e) end)()");
    if (line.rfind("test:", 0) == 0) {
      const size_t colon = line.find(": ");
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
    return line;
  }

  testkit::LogCapture log_;
  std::string prelude_;
  std::string project_;
  game::ScriptVM vm_;
  game::MasterData master_;
  testkit::RecordingRenderer renderer_;
  FakeWindow window_;
  std::unique_ptr<game::SceneTree> tree_;
  std::unique_ptr<game::SceneLoader> loader_;
};

}  // namespace api_test
