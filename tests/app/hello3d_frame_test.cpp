// The example's first 3D scene as a game author first sees it: loaded from
// examples/hello with its script host, the crate and the plant stand out of
// the atmosphere sky of the frame read back from the GPU, over a tiled floor
// whose front right tile the script relays.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/engine_window_host.h"
#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "core/input/input.h"
#include "core/input/input_map.h"
#include "editor/editor_session.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "physics/physics_server_3d.h"
#include "scene/scene_tree.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "window_host_fixture.h"

namespace {

class Hello3DFrameTest : public apptest::WindowHostTest {
 protected:
  void TearDown() override {
    tree.clear_scene_nodes();
    if (loader) loader->drop_scene_pins();
    if (globals_registered) game::forget_script_globals_tree(&tree);
    if (host_installed) game::uninstall_script_host(vm);
    game::AssetResolver::instance().set_roots({}, {}, {});
    game::Input::instance().set_actions({});
  }

  game::ScriptVM vm;
  game::SceneTree tree;
  std::unique_ptr<game::SceneLoader> loader;
  std::unique_ptr<game::WindowHostEngineWindow> window;
  bool host_installed = false;
  bool globals_registered = false;
};

TEST_P(Hello3DFrameTest, TheCrateAndThePlantStandOnATiledFloor) {
  config.viewport_width = 96;
  config.viewport_height = 72;
  START_OR_SKIP();
  unsetenv(game::kAssetOverrideEnv);
  const std::string project = std::filesystem::canonical(TAVRIC_SOURCE_DIR "/examples/hello").string() + "/";
  game::set_project_roots({.project = project, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {project});
  game::SDLGpuRenderer& renderer = host->renderer();
  renderer.request_frame_readback(true);
  // The example's action map, as the application installs it at start-up:
  // the script asks for its actions every frame.
  {
    std::ifstream in(project + "project.json");
    std::vector<game::InputAction> actions;
    game::ConfigDiagnostics findings;
    ASSERT_TRUE(game::parse_input_map(nlohmann::json::parse(in), actions, findings));
    game::Input::instance().set_actions(std::move(actions));
  }

  ASSERT_TRUE(vm.initialize());
  ASSERT_TRUE(game::install_script_host(vm));
  host_installed = true;
  loader = std::make_unique<game::SceneLoader>(&renderer);
  game::LoaderSettings settings;
  settings.workers = 1;
  ASSERT_TRUE(loader->create_asset_loader(settings));
  loader->hooks().get_script = [this](const std::string& path) { return vm.get_script(path); };
  window = std::make_unique<game::WindowHostEngineWindow>(*host);
  game::register_script_globals(vm, loader.get(), &tree, window.get());
  globals_registered = true;

  ASSERT_TRUE(loader->load_scene("scenes/hello3d.json", tree));
  tree.set_viewport_size_2d(renderer.layer_logical_size(0));
  tree.services().physics_3d_step = [this](float tick, game::Vec3d gravity) {
    tree.physics_server_3d().step(tick, gravity);
  };
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  game::gpu::TextureFormat format{};
  // The frame drawn after `ticks` more updates, read back.
  auto frame_after = [&](int ticks) {
    for (int tick = 0; tick < ticks; ++tick) tree.update(1.0f / 60.0f);
    tree.render(renderer);
    return renderer.read_back_last_frame(pixels, w, h, format) && pixels.size() == static_cast<size_t>(w) * h * 4;
  };
  auto rgb = [&](uint32_t x, uint32_t y) {
    const bool bgra =
        format == game::gpu::TextureFormat::B8G8R8A8_UNORM || format == game::gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  };
  // The share of a box of the frame whose pixels pass `test`.
  auto share = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, auto test) {
    int hits = 0, all = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x, ++all) hits += test(rgb(x, y)) ? 1 : 0;
    }
    return static_cast<double>(hits) / all;
  };
  auto stone = [](std::array<int, 3> c) { return c[2] >= c[0] && c[2] - c[0] < 40; };
  auto sand = [](std::array<int, 3> c) { return c[0] > c[2] + 40; };
  // The front right floor tile, which the script relays from stone to sand
  // once the crate has landed, two seconds in.
  const uint32_t tile[4] = {84, 64, 92, 70};

  // One second in, the floor is all stone.
  ASSERT_TRUE(frame_after(60));
  ASSERT_EQ(w, 96u);
  ASSERT_EQ(h, 72u);
  EXPECT_GT(share(tile[0], tile[1], tile[2], tile[3], stone), 0.9);
  // The crate drops onto the floor: two seconds of physics, as the
  // application steps it; the frame right after the script's edit shows it.
  ASSERT_TRUE(frame_after(61));
  EXPECT_GT(share(tile[0], tile[1], tile[2], tile[3], sand), 0.9);
  EXPECT_GT(share(60, 64, 68, 70, stone), 0.9) << "the tile beside it stays stone";

  ASSERT_TRUE(frame_after(2));
  // The atmosphere sky (and its ground below the horizon) changes with the
  // height in the frame, hardly across it: a pixel near its row's first one
  // is sky, one far from it something drawn.
  auto sky_at = [&](uint32_t x, uint32_t y) {
    const std::array<int, 3> c = rgb(x, y), first = rgb(0, y);
    for (size_t k = 0; k < 3; ++k) {
      if (std::abs(c[k] - first[k]) > 16) return false;
    }
    return true;
  };
  EXPECT_TRUE(sky_at(w - 3, 2)) << "nothing is drawn in the top corners";
  // The crate, left of centre, shows its lit brown ground texture.
  EXPECT_GT(share(22, 34, 40, 50, [](std::array<int, 3> c) { return c[0] > c[1] && c[1] > c[2] && c[0] - c[2] > 30; }),
            0.8);
  // The plant, right of centre, is green.
  EXPECT_GT(share(64, 42, 70, 50, [](std::array<int, 3> c) { return c[1] > c[0] + 30 && c[1] > c[2] + 30; }), 0.6);
  // Between them and above them only the sky shows.
  int drawn_over_sky = 0;
  for (uint32_t y = 0; y < 24; ++y) {
    for (uint32_t x = 0; x < w; ++x) drawn_over_sky += sky_at(x, y) ? 0 : 1;
  }
  EXPECT_EQ(drawn_over_sky, 0);

  // Almost three seconds in, the hero's sword is mid-slash: its trail is drawn.
  ASSERT_TRUE(frame_after(51));
  const nlohmann::json trail = nlohmann::json::parse(renderer.inspect_render_stats()).at("trail3d");
  EXPECT_EQ(trail.at("draws"), 1);
  EXPECT_GT(trail.at("quads").get<int>(), 4);
}

TEST_P(Hello3DFrameTest, InEditorModeTheGridTheCameraAndTheGateHingeShow) {
  config.viewport_width = 160;
  config.viewport_height = 120;
  START_OR_SKIP();
  unsetenv(game::kAssetOverrideEnv);
  const std::string project = std::filesystem::canonical(TAVRIC_SOURCE_DIR "/examples/hello").string() + "/";
  game::set_project_roots({.project = project, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {project});
  game::SDLGpuRenderer& renderer = host->renderer();
  renderer.request_frame_readback(true);
  // Editor mode runs no scripts.
  loader = std::make_unique<game::SceneLoader>(&renderer);
  game::LoaderSettings settings;
  settings.workers = 1;
  ASSERT_TRUE(loader->create_asset_loader(settings));
  ASSERT_TRUE(loader->load_scene("scenes/hello3d.json", tree));
  tree.set_viewport_size_2d(renderer.layer_logical_size(0));
  game::EditorSession session;
  // Above and behind the scene's camera, looking over it at the gate.
  session.target = {-1.7, 0.8, 1.5};
  session.distance = 6.0f;
  session.pitch = 0.6f;
  session.yaw = -0.4f;
  session.viewport_width = 160.0f;
  session.viewport_height = 120.0f;
  tree.set_editor_view(&session);
  for (int frame = 0; frame < 3; ++frame) tree.render(renderer);
  tree.set_editor_view(nullptr);
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  game::gpu::TextureFormat format{};
  ASSERT_TRUE(renderer.read_back_last_frame(pixels, w, h, format));
  const bool bgra =
      format == game::gpu::TextureFormat::B8G8R8A8_UNORM || format == game::gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
  auto count = [&](auto test) {
    int n = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
      const uint8_t* p = &pixels[i];
      n += test(bgra ? p[2] : p[0], p[1], bgra ? p[0] : p[2]) ? 1 : 0;
    }
    return n;
  };
  // The grid's red X axis line, the scene camera's violet frustum and the
  // gate hinge's pale blue lines.
  EXPECT_GT(count([](int r, int g, int b) { return r > 150 && r > g + 80 && r > b + 60; }), 10) << "X axis line";
  EXPECT_GT(count([](int r, int g, int b) { return r > 150 && b > 150 && g < r - 50 && g < b - 50; }), 10)
      << "camera frustum";
  EXPECT_GT(count([](int r, int g, int b) { return r > 90 && r < 170 && g > 170 && b > 220 && b > r + 60; }), 3)
      << "gate hinge";
}

INSTANTIATE_TEST_SUITE_P(Display, Hello3DFrameTest, ::testing::Values(apptest::Display::None), apptest::display_name);

}  // namespace
