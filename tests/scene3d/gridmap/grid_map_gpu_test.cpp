// A GridMap on a headless device, seen from above through an orthographic
// camera: a green floor of slabs, an upright red wall whose thin side faces
// the camera, and the same wall turned by orientation 1 so that it lies
// flat and covers its whole cell.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/gridmap/grid_map_test_support.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

constexpr uint32_t kSize = 64;

// Owns the whole chain from device to tree, so each test renders and reads back real pixels
// without a window.
class GridMapGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(kSize, kSize, device, renderer);
    // A machine without a suitable device skips the test, while a device without a renderer is a
    // failure, caught on the next line.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
    // Must match the render target, so that the points at() computes fall on the pixels read back.
    tree->set_viewport_size_2d({static_cast<float>(kSize), static_cast<float>(kSize)});
    camera = static_cast<Camera3D*>(tree->root()->add_child(std::make_unique<Camera3D>("eye")));
    camera->projection = Camera3D::kOrthographic;
    camera->size = 8.0f;
    camera->set_position({0, 10, 0});
    // The view runs straight down, so the up vector cannot be +Y, which would be parallel to it.
    // With -Z as up, +X points right and +Z down in the image.
    ASSERT_TRUE(camera->look_at({0, 0, 0}, {0, 0, -1}));
    camera->make_current();
  }
  void TearDown() override {
    // Nodes go first, while the renderer they drew with still exists. This also runs after a
    // skipped SetUp, when device and renderer may be empty.
    tree.reset();
    testkit::stop_headless_renderer(device, renderer);
  }
  void draw() {
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    ASSERT_EQ(w, kSize);
  }
  // The pixel under a world point.
  std::array<int, 3> at(const Vec3d& world) {
    // Despite its name, this call is used to turn a world point into a pixel position.
    const ScreenPoint s = camera->unproject(world, {static_cast<float>(kSize), static_cast<float>(kSize)});
    const uint32_t x = static_cast<uint32_t>(s.x), y = static_cast<uint32_t>(s.y);
    // No channel can be -1, so a point off the image never matches an expected colour.
    if (s.behind || x >= w || y >= h) return {-1, -1, -1};
    const uint8_t* p = &pixels[(y * w + x) * 4];
    // The target may store blue first; swapping here lets the tests state colours as red, green,
    // blue.
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
  // Owned by the tree, so it dangles once the tree is reset.
  Camera3D* camera = nullptr;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(GridMapGpuTest, FloorAndWallsShowWhereTheCellsStand) {
  MeshLibrary3D::Item floor = grid_test::item(1, grid_test::box_mesh({1, 0.2, 1}));
  // Without shading the albedo reaches the image unchanged by light, which is what allows exact
  // colours to be expected.
  floor.material.unshaded = true;
  floor.material.albedo_color = {0, 1, 0, 1};
  // Thin along x: from above only a strip of its cell.
  MeshLibrary3D::Item wall = grid_test::item(2, grid_test::box_mesh({0.5, 1, 1}));
  wall.material.unshaded = true;
  wall.material.albedo_color = {1, 0, 0, 1};
  auto grid = std::make_unique<GridMap>("Grid");
  grid->set_mesh_library(grid_test::library({floor, wall}));
  for (int x = -3; x < 3; ++x)
    for (int z = -3; z < 3; ++z) grid->set_cell_item({x, 0, z}, 1);
  // The cell spans x from -2 to -1, so the 0.5 thick wall covers -1.75 to -1.25. The spot at x =
  // -1.9 therefore sees the floor.
  grid->set_cell_item({-2, 1, -2}, 2);
  grid->set_cell_item({1, 1, 1}, 2, 1);  // +Y turned onto -X: the wall lies flat
  tree->root()->add_child(std::move(grid));
  draw();

  struct Spot {
    const char* what;
    Vec3d world;
    std::array<int, 3> rgb;
  };
  const Spot spots[] = {
      {"upright wall, its strip", {-1.5, 1, -1.5}, {255, 0, 0}},
      {"upright wall, floor beside the strip", {-1.9, 1, -1.5}, {0, 255, 0}},
      {"turned wall, the cell's corner", {1.9, 1, 1.9}, {255, 0, 0}},
      {"turned wall, the cell's other corner", {1.1, 1, 1.1}, {255, 0, 0}},
      {"plain floor", {1.5, 0, -1.5}, {0, 255, 0}},
  };
  for (const Spot& s : spots) {
    const std::array<int, 3> got = at(s.world);
    for (size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], s.rgb[c], 6) << s.what << ": " << got[0] << "," << got[1] << "," << got[2];
  }
  // The floor's cells run from -3 to 2 and end at world 3, so 3.6 lies past the edge.
  const std::array<int, 3> outside = at({3.6, 0, 3.6});
  EXPECT_LT(outside[1], 100) << "nothing beyond the floor";
  EXPECT_LT(outside[0], 100);
}

}  // namespace
}  // namespace game
