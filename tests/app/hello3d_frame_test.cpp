// The example's 3D level as a game author first sees it: loaded from a copy
// of examples/hello with its script host and drawn on the GPU, the frame read
// back shows the pond, the terrain's grass and rock layers and the polished
// plinth's reflection where the same frame without them shows none.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/window/engine_window_host.h"
#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "core/input/input.h"
#include "core/input/input_map.h"
#include "editor/editor_session.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "physics/physics_server_3d.h"
#include "scene/nodes3d/camera_3d.h"
#include "world/terrain_3d.h"
#include "scene/scene_tree.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "renderer/rendering_settings.h"
#include "testkit/frame_pixels.h"
#include "testkit/source_copies.h"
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
    if (pbr_set) game::set_project_shading_model(game::ShadingModel::Lambert);
  }

  game::ScriptVM vm;
  game::SceneTree tree;
  std::unique_ptr<game::SceneLoader> loader;
  std::unique_ptr<game::WindowHostEngineWindow> window;
  bool host_installed = false;
  bool globals_registered = false;
  bool pbr_set = false;
};

// The frame after `ticks` fixed updates of `scene` (a path in the copy of the
// example), read back as RGB rows.
struct LevelFrame {
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  game::gpu::TextureFormat format{};
  std::string render_stats;
  testkit::Rgb at(uint32_t x, uint32_t y) const { return testkit::frame_rgb(pixels, w, format, x, y); }
  // The mean colour of a box of the frame.
  std::array<double, 3> mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    std::array<double, 3> sum{};
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        const testkit::Rgb c = at(x, y);
        for (size_t k = 0; k < 3; ++k) sum[k] += c[k];
      }
    }
    const double n = static_cast<double>((x1 - x0) * (y1 - y0));
    return {sum[0] / n, sum[1] / n, sum[2] / n};
  }
};

double colour_distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_P(Hello3DFrameTest, ThePondTheTerrainsLayersAndTheReflectionShow) {
  config.viewport_width = 160;
  config.viewport_height = 90;
  rendering.render_3d.shading_model = game::ShadingModel::Pbr;
  START_OR_SKIP();
  unsetenv(game::kAssetOverrideEnv);
  game::set_project_shading_model(game::ShadingModel::Pbr);
  pbr_set = true;
  const std::string project = std::filesystem::canonical(testkit::example_copy("hello")).string() + "/";
  game::set_project_roots({.project = project, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {project});
  // The same level with the pond, the screen-space reflection and the
  // terrain's layers left out.
  {
    std::ifstream in(project + "scenes/hello3d.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    scene["environment"].erase("ssr");
    auto& nodes = scene["nodes"];
    for (auto it = nodes.begin(); it != nodes.end();) {
      it = (*it)["type"] == "WaterSurface3D" ? nodes.erase(it) : it + 1;
    }
    for (auto& node : nodes) {
      if (node["name"] != "Level") continue;
      for (auto& child : node["children"]) {
        if (child["type"] == "Terrain3D") child["material"] = {{"albedo_color", {0.5, 0.5, 0.5, 1}}};
      }
    }
    std::ofstream(project + "scenes/hello3d_plain.json") << scene.dump(1);
  }
  game::SDLGpuRenderer& renderer = host->renderer();
  renderer.request_frame_readback(true);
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

  auto play = [&](const char* scene, int ticks, LevelFrame& frame) {
    tree.clear_scene_nodes();
    loader->drop_scene_pins();
    ASSERT_TRUE(loader->load_scene(scene, tree)) << scene;
    tree.set_viewport_size_2d(renderer.layer_logical_size(0));
    tree.services().physics_3d_step = [this](float tick, game::Vec3d gravity) {
      tree.physics_server_3d().step(tick, gravity);
    };
    for (int tick = 1; tick < ticks; ++tick) tree.update(1.0f / 60.0f);
    // The reflection traces the frame before: two frames are drawn.
    tree.render(renderer);
    tree.update(1.0f / 60.0f);
    tree.render(renderer);
    ASSERT_TRUE(renderer.read_back_last_frame(frame.pixels, frame.w, frame.h, frame.format));
    ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(frame.w) * frame.h * 4);
    frame.render_stats = renderer.inspect_render_stats();
  };
  // Half a second in: the crate still falls, the camera has settled behind
  // the hero.
  LevelFrame level, plain;
  ASSERT_NO_FATAL_FAILURE(play("scenes/hello3d_plain.json", 30, plain));
  ASSERT_NO_FATAL_FAILURE(play("scenes/hello3d.json", 30, level));
  ASSERT_EQ(level.w, 160u);
  ASSERT_EQ(level.h, 90u);
  // Where world points land in the frame, through the level's camera as it
  // stands now (the same in both runs: the scripts and physics are the same).
  std::function<game::Node*(game::Node*, const std::string&)> find = [&](game::Node* n, const std::string& name) {
    if (n->name() == name) return n;
    for (size_t i = 0; i < n->child_count(); ++i) {
      if (game::Node* f = find(n->child(i), name)) return f;
    }
    return static_cast<game::Node*>(nullptr);
  };
  auto* camera = dynamic_cast<game::Camera3D*>(find(tree.root(), "Camera"));
  auto* ground = dynamic_cast<game::Terrain3D*>(find(tree.root(), "Ground"));
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(ground, nullptr);
  auto on_ground = [&](double x, double z) {
    float h = 0.0f;
    game::Vec3d n{};
    EXPECT_TRUE(ground->heights().sample_height_normal(x + 16.0, z + 16.0, ground->vertex_spacing, h, n));
    return game::Vec3d{x, h, z};
  };
  struct Box {
    uint32_t x0, y0, x1, y1;
  };
  auto box_at = [&](const game::Vec3d& world) {
    const auto p = camera->unproject(world, {static_cast<float>(level.w), static_cast<float>(level.h)});
    EXPECT_FALSE(p.behind);
    const auto clampi = [](double v, uint32_t hi) { return static_cast<uint32_t>(std::clamp(v, 2.0, hi - 3.0)); };
    const uint32_t x = clampi(p.x, level.w), y = clampi(p.y, level.h);
    return Box{x - 1, y - 1, x + 2, y + 2};
  };
  auto mean = [](const LevelFrame& f, const Box& b) { return f.mean(b.x0, b.y0, b.x1, b.y1); };
  const Box pond = box_at({-5.5, -0.35, -3.0});
  const Box plinth = box_at({1.35, 0.1, 0.45});  // the polished top beside the dummy
  const Box grass = box_at(on_ground(5.0, -3.0));
  const Box rock = box_at(on_ground(2.0, -9.7));  // the north ridge's steep face
  EXPECT_GT(colour_distance(mean(level, pond), mean(plain, pond)), 20.0) << "the pond";
  EXPECT_GT(colour_distance(mean(level, plinth), mean(plain, plinth)), 4.0)
      << "the plinth's reflection: " << nlohmann::json::parse(level.render_stats).at("scene3d").value("ssr", nlohmann::json()).dump();
  // The layers: grass green on the flat meadow, grey rock on the steep face;
  // the plain ground is one grey.
  const auto g = mean(level, grass), r = mean(level, rock);
  EXPECT_GT(g[1], g[0] + 15.0) << g[0] << "," << g[1] << "," << g[2];
  EXPECT_GT(g[1], g[2] + 15.0) << g[0] << "," << g[1] << "," << g[2];
  EXPECT_LT(r[1] - std::max(r[0], r[2]), 8.0) << r[0] << "," << r[1] << "," << r[2];
  EXPECT_GT(colour_distance(g, mean(plain, grass)), 20.0) << "the grass layer";
  EXPECT_GT(colour_distance(r, mean(plain, rock)), 4.0) << "the rock layer";
  // The frames draw the water, the reflection and the layered ground only in
  // the run that has them.
  const nlohmann::json stats = nlohmann::json::parse(level.render_stats).at("scene3d");
  const nlohmann::json plain_stats = nlohmann::json::parse(plain.render_stats).at("scene3d");
  EXPECT_GT(stats.at("terrain_layers").at("drawn").get<int>(), 0) << stats.dump();
  EXPECT_EQ(plain_stats.at("terrain_layers").at("drawn").get<int>(), 0) << plain_stats.dump();

  // The front right floor tile is stone until the script relays it as sand,
  // two seconds in, once the crate has landed.
  const Box tile = box_at({1.5, 0.0, 1.6});
  auto sandy = [](const std::array<double, 3>& c) { return c[0] > c[2] + 40.0; };
  EXPECT_FALSE(sandy(mean(level, tile)));
  LevelFrame later;
  auto frame_after = [&](int ticks, LevelFrame& frame) {
    for (int tick = 0; tick < ticks; ++tick) tree.update(1.0f / 60.0f);
    tree.render(renderer);
    ASSERT_TRUE(renderer.read_back_last_frame(frame.pixels, frame.w, frame.h, frame.format));
    frame.render_stats = renderer.inspect_render_stats();
  };
  ASSERT_NO_FATAL_FAILURE(frame_after(92, later));
  const auto t = mean(later, tile);
  EXPECT_TRUE(sandy(t)) << t[0] << "," << t[1] << "," << t[2];
  // Almost three seconds in, the hero's sword is mid-slash: its trail is drawn.
  ASSERT_NO_FATAL_FAILURE(frame_after(51, later));
  const nlohmann::json trail = nlohmann::json::parse(later.render_stats).at("trail3d");
  EXPECT_EQ(trail.at("draws"), 1);
  EXPECT_GT(trail.at("quads").get<int>(), 4);
}

TEST_P(Hello3DFrameTest, InEditorModeTheGridTheCameraAndTheGateHingeShow) {
  config.viewport_width = 160;
  config.viewport_height = 120;
  rendering.render_3d.shading_model = game::ShadingModel::Pbr;
  START_OR_SKIP();
  unsetenv(game::kAssetOverrideEnv);
  game::set_project_shading_model(game::ShadingModel::Pbr);
  pbr_set = true;
  const std::string project = std::filesystem::canonical(testkit::example_copy("hello")).string() + "/";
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
  // Above and beside the scene's camera, looking over it at the gate.
  session.target = {-1.4, 1.4, 3.3};
  session.distance = 9.0f;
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
