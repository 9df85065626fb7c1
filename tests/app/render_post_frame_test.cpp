// RenderPost on a headless window host, wired as the application wires it:
// a fixture scene whose script raises the exposure in _ready draws a
// brighter frame than the same scene without the script, read back from the
// GPU; the change sits in the stack's run-time layer only.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/window/engine_window_host.h"
#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "scene/scene_tree.h"
#include "script/api/modules/render_post_module.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "window_host_fixture.h"

namespace {

class RenderPostFrameTest : public apptest::WindowHostTest {
 protected:
  void TearDown() override {
    // As the application takes them down: nodes, pins, then the VM's host.
    tree.clear_scene_nodes();
    if (loader) loader->drop_scene_pins();
    if (globals_registered) game::forget_script_globals_tree(&tree);
    if (host_installed) game::uninstall_script_host(vm);
    game::set_render_post_host(nullptr);
    game::AssetResolver::instance().set_roots({}, {}, {});
  }

  // Loads `scene`, runs one frame of the tree and returns the red channel
  // at the centre of the frame read back.
  int centre_red_after(const std::string& scene) {
    EXPECT_TRUE(loader->load_scene(scene, tree)) << scene;
    game::SDLGpuRenderer& renderer = host->renderer();
    tree.set_viewport_size_2d(renderer.layer_logical_size(0));
    tree.update(1.0f / 60.0f);
    tree.render(renderer);
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    game::gpu::TextureFormat format{};
    if (!renderer.read_back_last_frame(pixels, w, h, format)) {
      ADD_FAILURE() << "no read-back";
      return -1;
    }
    const uint8_t* p = &pixels[(static_cast<size_t>(h / 2) * w + w / 2) * 4];
    const bool bgra = format == game::gpu::TextureFormat::B8G8R8A8_UNORM ||
                      format == game::gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? p[2] : p[0];
  }

  game::ScriptVM vm;
  game::SceneTree tree;
  std::unique_ptr<game::SceneLoader> loader;
  std::unique_ptr<game::WindowHostEngineWindow> window;
  bool host_installed = false;
  bool globals_registered = false;
};

TEST_P(RenderPostFrameTest, AScriptRaisingTheExposureInReadyDrawsABrighterFrame) {
  START_OR_SKIP();
  unsetenv(game::kAssetOverrideEnv);
  const std::string project =
      std::filesystem::canonical(TAVRIC_SOURCE_DIR "/tests/fixtures/render_post_script").string() + "/";
  game::set_project_roots({.project = project, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {project});
  host->renderer().request_frame_readback(true);

  ASSERT_TRUE(vm.initialize());
  ASSERT_TRUE(game::install_script_host(vm));
  host_installed = true;
  loader = std::make_unique<game::SceneLoader>(&host->renderer());
  game::LoaderSettings settings;
  settings.workers = 1;
  ASSERT_TRUE(loader->create_asset_loader(settings));
  loader->set_post_stack(&host->post_stack());
  loader->hooks().get_script = [this](const std::string& path) { return vm.get_script(path); };
  window = std::make_unique<game::WindowHostEngineWindow>(*host);
  game::register_script_globals(vm, loader.get(), &tree, window.get());
  globals_registered = true;

  const int plain = centre_red_after("scenes/plain.json");
  const int brighter = centre_red_after("scenes/brighter.json");
  EXPECT_GT(plain, 40) << "the grey polygon covers the centre";
  // One stop: twice the linear light, about 89 against 64 in sRGB bytes.
  EXPECT_GT(brighter, plain + 15) << "plain " << plain << ", with the script " << brighter;
  EXPECT_TRUE(log.contains("exposure\t1"));
  // The script's value is a run-time override: the project's settings and
  // the scene's layer are untouched.
  const game::PostSettingsStack& stack = host->post_stack();
  EXPECT_EQ(stack.param_overrides[static_cast<size_t>(game::PostParamId::exposure)], 1.0f);
  EXPECT_FLOAT_EQ(stack.base.exposure, 0.0f);
  EXPECT_FALSE(stack.scene.exposure.has_value());
  EXPECT_FLOAT_EQ(host->renderer().post_settings().exposure, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Display, RenderPostFrameTest, ::testing::Values(apptest::Display::None),
                         apptest::display_name);

}  // namespace
