// A hierarchical level of detail from a scene file on a headless device: a
// small red proxy stands for two detailed boxes beside it, which name it (through
// their group) as their visibility parent. From afar the proxy draws and the
// details do not; up close the details draw and the proxy is gone (where
// nothing draws, the picture shows what its corner shows).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "testkit/frame_pixels.h"
#include "testkit/headless_renderer.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

constexpr testkit::Rgb kRed{255, 0, 0};
constexpr testkit::Rgb kGreen{0, 255, 0};
constexpr testkit::Rgb kBlue{0, 0, 255};

constexpr const char* kScene = R"({"nodes": [
  {"type": "Camera3D", "name": "Eye", "position": [0, 0, 80], "current": true},
  {"type": "MeshInstance3D", "name": "Proxy", "visibility_range_begin": 50,
   "mesh": {"primitive": "box", "size": [4, 4, 4]},
   "material": {"albedo_color": [1, 0, 0, 1], "unshaded": true}},
  {"type": "Node3D", "name": "Details", "visibility_parent": "../Proxy", "children": [
    {"type": "MeshInstance3D", "name": "Left", "position": [-4, 0, 0], "mesh": {"primitive": "box", "size": [6, 6, 6]},
     "material": {"albedo_color": [0, 1, 0, 1], "unshaded": true}},
    {"type": "MeshInstance3D", "name": "Right", "position": [4, 0, 0], "mesh": {"primitive": "box", "size": [6, 6, 6]},
     "material": {"albedo_color": [0, 0, 1, 1], "unshaded": true}}
  ]}
]})";

class VisibilityParentsGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
    set_project_roots({.project = root, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root});
    dir.write("scenes/hlod.json", kScene);
  }
  void TearDown() override {
    tree.reset();
    loader.reset();
    testkit::stop_headless_renderer(device, renderer);
  }
  bool start() {
    error = testkit::start_headless_renderer(64, 64, device, renderer);
    if (!device || !renderer) return false;
    loader = std::make_unique<SceneLoader>(renderer.get());
    LoaderSettings settings;
    settings.workers = 0;
    EXPECT_TRUE(loader->create_asset_loader(settings));
    tree = std::make_unique<SceneTree>();
    tree->set_viewport_size_2d({64.0f, 64.0f});
    EXPECT_TRUE(loader->load_scene("scenes/hlod.json", *tree));
    eye = dynamic_cast<Camera3D*>(tree->root()->get_node("Eye"));
    return eye != nullptr;
  }
  void draw_from(double z) {
    eye->set_position({0, 0, z});
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    ASSERT_EQ(w, 64u);
  }
  testkit::Rgb pixel(uint32_t x, uint32_t y) const { return testkit::frame_rgb(pixels, w, format, x, y); }
  static ::testing::AssertionResult near(const testkit::Rgb& got, const testkit::Rgb& want) {
    return testkit::rgb_near(got, want, 8);
  }

  testkit::TempDir dir;
  std::string error;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<SceneLoader> loader;
  std::unique_ptr<SceneTree> tree;
  Camera3D* eye = nullptr;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(VisibilityParentsGpuTest, TheProxyFromAfarAndTheDetailsUpClose) {
  if (!start()) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  // Twice each way: the switch holds whichever side the camera comes from.
  for (int pass = 0; pass < 2; ++pass) {
    draw_from(80);
    EXPECT_TRUE(near(pixel(32, 32), kRed)) << "the proxy from 80 m";
    EXPECT_TRUE(near(pixel(27, 32), pixel(2, 2))) << "no detail beside it from 80 m";
    EXPECT_TRUE(near(pixel(37, 32), pixel(2, 2))) << "no detail beside it from 80 m";
    draw_from(30);
    EXPECT_TRUE(near(pixel(20, 32), kGreen)) << "the left detail from 30 m";
    EXPECT_TRUE(near(pixel(44, 32), kBlue)) << "the right detail from 30 m";
    EXPECT_TRUE(near(pixel(32, 32), pixel(2, 2))) << "no proxy between them from 30 m";
  }
}

}  // namespace
}  // namespace game
