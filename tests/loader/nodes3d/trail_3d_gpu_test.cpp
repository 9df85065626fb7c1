// A swinging blade's Trail3D from a scene file on the GPU: the band shows
// behind the blade and not ahead of it, and with light_emission 1 it adds
// onto the grey background instead of covering it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/scene_tree.h"
#include "scene3d/boards/trail_3d.h"
#include "testkit/headless_renderer.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

constexpr int kSize = 64;

// A vertical one-metre blade 4 m in front of the camera; the orange band
// is opaque so only its blending decides what stays of the background.
const char* kScene = R"({"nodes": [
  {"type": "Camera3D", "name": "Eye", "fov": 60, "current": true},
  {"type": "Node3D", "name": "Sword", "position": [-2, 0, -4], "children": [
    {"type": "Node3D", "name": "Root", "position": [0, -0.5, 0]},
    {"type": "Node3D", "name": "Tip", "position": [0, 0.5, 0]}]},
  {"type": "Trail3D", "name": "Slash", "attachment0": "../Sword/Root", "attachment1": "../Sword/Tip",
   "lifetime": 1, "min_length": 0, "color": [1, 0.5, 0, 1], "transparency": 0, "light_emission": 1}
]})";

class Trail3DGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
    set_project_roots({.project = root, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root});
    dir.write("scenes/main.json", kScene);
  }
  void TearDown() override {
    tree.reset();
    loader.reset();
    testkit::stop_headless_renderer(device, renderer);
  }
  std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }

  testkit::TempDir dir;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<SceneLoader> loader;
  std::unique_ptr<SceneTree> tree;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(Trail3DGpuTest, ASwingLeavesAnAdditiveBandBehindTheBlade) {
  const std::string error = testkit::start_headless_renderer(kSize, kSize, device, renderer);
  if (!device || !renderer) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  loader = std::make_unique<SceneLoader>(renderer.get());
  LoaderSettings settings;
  settings.workers = 0;
  ASSERT_TRUE(loader->create_asset_loader(settings));
  tree = std::make_unique<SceneTree>();
  tree->set_viewport_size_2d({static_cast<float>(kSize), static_cast<float>(kSize)});
  EnvironmentSettings grey;
  grey.background_color_set = true;
  grey.background_color = {0.25f, 0.25f, 0.25f, 1};
  tree->set_environment(grey);
  ASSERT_TRUE(loader->load_scene("scenes/main.json", *tree));
  auto* sword = dynamic_cast<Node3D*>(tree->root()->get_node("Sword"));
  ASSERT_NE(sword, nullptr);
  ASSERT_NE(dynamic_cast<Trail3D*>(tree->root()->get_node("Slash")), nullptr);

  // From x = -2 to x = 0.5, a quarter metre a tick.
  for (int frame = 0; frame < 10; ++frame) {
    Vec3d p = sword->get_position();
    p.x += 0.25;
    sword->set_position(p);
    tree->update(1.0f / 60.0f);
  }
  tree->render(*renderer);
  ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  ASSERT_EQ(w, static_cast<uint32_t>(kSize));

  // One metre at 4 m is 13.9 px: the band covers x in [-2, 0.5] -> px 4..39.
  const std::array<int, 3> ahead = pixel(54, 32);
  const std::array<int, 3> band = pixel(20, 32);
  const std::array<int, 3> above = pixel(20, 12);
  EXPECT_EQ(ahead, above) << "nothing ahead of the blade or above the band";
  EXPECT_GT(band[0], ahead[0] + 60);
  EXPECT_GT(band[1], ahead[1] + 20);
  // Additive: the background's blue stays under the band (normal blending would remove it).
  EXPECT_NEAR(band[2], ahead[2], 8);
  EXPECT_GT(ahead[2], 40);

  const nlohmann::json s = nlohmann::json::parse(renderer->inspect_render_stats()).at("trail3d");
  EXPECT_EQ(s.at("queued"), 1);
  EXPECT_EQ(s.at("draws"), 1);
  EXPECT_GT(s.at("quads").get<int>(), 0);
}

}  // namespace
}  // namespace game
