// The Application's two save duties outside the frame: leaving for the
// background writes the save at once, and every scene load holds auto-save
// off while it runs and lets it go afterwards (a script's pause included).
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "save/save_bootstrap.h"
#include "save/save_system.h"
#include "scene/scene_tree.h"
#include "script/host/script_host.h"
#include "script/save/lua_save_script_layer.h"
#include "script/save/state_binding.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// argv elements are pointers to writable char, so the name is an array and not a string literal.
// The list ends with a null pointer, as it does for main.
char kProgram[] = "tavric";
char* kArgv[] = {kProgram, nullptr};

// Runs a real Application on a temporary copy of a fixture game, with a second temporary directory
// for saves. SetUp builds the parts in order of dependence: project roots, application, VM host,
// script layer, save system. TearDown must cope with a SetUp that stopped at a failed assertion,
// hence its checks.
class ApplicationSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(TAVRIC_SOURCE_DIR) / "tests/fixtures/save_script_game", project_.path(),
             fs::copy_options::recursive);
    fs::create_directories(project_.path() / "scenes");
    // The scene has a single node with a script, so one load asks for a script class exactly once.
    // The auto-save test counts on that.
    std::ofstream(project_.path() / "scenes/main.json")
        << R"({"nodes": [{"type": "Node", "name": "Game", "script": "scripts/game.luau"}]})";
    const std::string root = fs::canonical(project_.path()).string() + "/";
    unsetenv(game::kAssetOverrideEnv);
    game::set_project_roots({.project = root, .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {root});

    game::AppConfig config;
    config.viewport_width = 64;
    config.viewport_height = 48;
    app_ = std::make_unique<game::Application>(1, kArgv, std::move(config));
    // The application's own VM with what its start-up installs for saves.
    game::ScriptVM& vm = app_->script_vm();
    ASSERT_TRUE(vm.initialize());
    ASSERT_TRUE(game::install_script_host(vm));
    // Set only after the install has succeeded, so that TearDown does not uninstall a host that
    // was never there.
    host_installed_ = true;
    game::script_save::install_state_binding();
    layer_ = std::make_unique<game::script_save::LuaSaveScriptLayer>(vm);
    game::save::SaveInitResult init =
        game::save::save_init(layer_.get(), root, saves_.path().string(), game::script_save::asset_save_file_reader());
    system_ = std::move(init.system);
    ASSERT_NE(system_, nullptr);
    // The layer is created first because save_init needs it, and it can be attached only once the
    // system exists.
    layer_->attach(*system_);
  }

  void TearDown() override {
    // Scripts hold the system: it goes before the VM's host, as in the application.
    system_.reset();
    layer_.reset();
    // Nodes go while the script host is still installed, and the application goes last because the
    // layer and the host both use its VM.
    if (app_) app_->scene_tree().clear_scene_nodes();
    if (host_installed_) game::uninstall_script_host(app_->script_vm());
    app_.reset();
  }

  fs::path save_file() const { return saves_.path() / "slot1.save"; }

  testkit::TempDir project_;
  testkit::TempDir saves_;
  std::unique_ptr<game::Application> app_;
  std::unique_ptr<game::script_save::LuaSaveScriptLayer> layer_;
  std::unique_ptr<game::save::SaveSystem> system_;
  bool host_installed_ = false;
};

TEST_F(ApplicationSaveTest, LeavingForTheBackgroundWritesTheSaveAtOnce) {
  ASSERT_EQ(system_->load(), game::save::SaveLoadResult::new_user);
  // Loading with no save present must not create the file, otherwise the checks below could not
  // tell when it was written.
  ASSERT_FALSE(fs::exists(save_file()));
  SDL_Event other;
  SDL_zero(other);
  other.type = SDL_APP_WILLENTERBACKGROUND;
  EXPECT_FALSE(app_->handle_sdl_event(other));
  EXPECT_FALSE(fs::exists(save_file())) << "only the arrival in the background saves";
  SDL_Event background;
  SDL_zero(background);
  background.type = SDL_APP_DIDENTERBACKGROUND;
  EXPECT_FALSE(app_->handle_sdl_event(background));
  EXPECT_TRUE(fs::exists(save_file()));
  EXPECT_GT(system_->last_saved_at_ms(), 0u);
}

TEST_F(ApplicationSaveTest, ASceneLoadHoldsAutoSaveOffAndClearsAScriptsPause) {
  game::SceneLoaderHooks& hooks = app_->scene_loader().hooks();
  std::vector<bool> paused_while_loading;
  // Replaces the script lookup with a probe that runs in the middle of a load and records the
  // pause state. Returning null means the node gets no script class. The lambda refers to locals
  // of this test, so it may be called only while the test body runs.
  hooks.get_script = [&](const std::string&) -> const game::ScriptClass* {
    paused_while_loading.push_back(system_->auto_save_paused());
    return nullptr;
  };
  // The second round starts with auto-save already paused, as a script might leave it, and must
  // end unpaused like the first.
  for (const bool paused_before : {false, true}) {
    paused_while_loading.clear();
    if (paused_before) system_->pause_auto_save();
    app_->scene_loader().load_scene("scenes/main.json", app_->scene_tree());
    EXPECT_EQ(paused_while_loading, std::vector<bool>{true}) << "paused before: " << paused_before;
    EXPECT_FALSE(system_->auto_save_paused()) << "paused before: " << paused_before;
  }
  // A load that fails lets auto-save go as well.
  system_->pause_auto_save();
  // The file does not exist, so the load returns false, yet the pause set just before must still
  // be gone afterwards.
  EXPECT_FALSE(app_->scene_loader().load_scene("scenes/missing.json", app_->scene_tree()));
  EXPECT_FALSE(system_->auto_save_paused());
}

}  // namespace
