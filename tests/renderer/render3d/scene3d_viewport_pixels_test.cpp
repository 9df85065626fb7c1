// Where the 3D scene lands in the window under each stretch setting: a red
// square at the centre of the 3D view stays at the centre of the picture,
// whole, whether the design is letterboxed, drawn at its own size and
// scaled up, or widened to the window.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/frame_pixels.h"

namespace game {
namespace {

constexpr uint32_t kWidth = 128, kHeight = 64;

struct StretchCase {
  const char* name;
  uint8_t mode;
  uint8_t aspect;
  bool subpixel;
  std::array<float, 4> viewport_3d;  // what the 3D scene is given
};

void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

class Scene3DViewportTest : public ::testing::TestWithParam<StretchCase> {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = kWidth;
    desc.headless_height = kHeight;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64},
                                     RenderingConfig{}));
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    std::vector<MeshVertex3D> v;
    const float c[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (const auto& p : c) {
      MeshVertex3D m{};
      m.position[0] = p[0] * 0.2f;
      m.position[1] = p[1] * 0.2f;
      m.normal[2] = 1.0f;
      for (uint8_t& k : m.color) k = 255;
      v.push_back(m);
    }
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    square = renderer->create_mesh_3d(v.data(), 4, idx, 6);
    ASSERT_GT(square, 0);
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  void frame() {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    EnvironmentSettings env;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    const RenderView3D camera(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    renderer->draw_scene_3d(camera, env, FrameLightSet3D{});
    DrawParams3D p;
    p.albedo_color = {1, 0, 0, 1};
    p.shading = 0;
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(square), p, UvTransform3D{}, 256);
    viewport_3d = renderer->render3d().viewport();
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  bool red(uint32_t x, uint32_t y) const {
    const testkit::Rgb c = testkit::frame_rgb(pixels, w, format, x, y);
    return c[0] > 128 && c[1] < 64 && c[2] < 64;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  int square = 0;
  std::array<float, 4> viewport_3d{};
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_P(Scene3DViewportTest, TheSquareAtTheViewsCentreIsWholeAtThePicturesCentre) {
  const StretchCase& c = GetParam();
  RendererStretch s;
  s.mode = c.mode;
  s.aspect = c.aspect;
  s.subpixel_scroll = c.subpixel;
  renderer->set_stretch(s);
  frame();
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  EXPECT_EQ(viewport_3d, c.viewport_3d);
  // The red run through the middle row and column.
  int left = -1, right = -1, top = -1, bottom = -1;
  for (uint32_t x = 0; x < w; ++x) {
    if (!red(x, h / 2)) continue;
    if (left < 0) left = static_cast<int>(x);
    right = static_cast<int>(x);
  }
  for (uint32_t y = 0; y < h; ++y) {
    if (!red(w / 2, y)) continue;
    if (top < 0) top = static_cast<int>(y);
    bottom = static_cast<int>(y);
  }
  ASSERT_GE(left, 0) << "no red on the middle row";
  ASSERT_GE(top, 0) << "no red on the middle column";
  EXPECT_NEAR((left + right) / 2.0, 63.5, 1.0) << left << ".." << right;
  EXPECT_NEAR((top + bottom) / 2.0, 31.5, 1.0) << top << ".." << bottom;
  // Whole: a square a few pixels wide, not a cut-off sliver.
  EXPECT_GE(right - left, 5) << left << ".." << right;
  EXPECT_GE(bottom - top, 5) << top << ".." << bottom;
}

// A 64 x 64 design in a 128 x 64 window.
INSTANTIATE_TEST_SUITE_P(
    Stretch, Scene3DViewportTest,
    ::testing::Values(StretchCase{"Expand", 1, 4, false, {0, 0, 128, 64}},
                      StretchCase{"Keep", 1, 1, false, {0, 0, 64, 64}},
                      StretchCase{"ViewportModeKeep", 2, 1, false, {0, 0, 64, 64}},
                      StretchCase{"ViewportModeExpand", 2, 4, false, {0, 0, 64, 64}},
                      // The scene target has a spare row and column; the 3D
                      // view keeps the design size.
                      StretchCase{"ViewportModeSubpixel", 2, 1, true, {0, 0, 64, 64}}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game
