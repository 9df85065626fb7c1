// The sky's ambient on a headless device: a lambert box lit only by the
// ambient light, read back, with the ambient from a procedural sky or from
// the scene's own colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

// Draws one white face with no lights through the whole renderer and reads the centre pixel, so
// the colour found there is the ambient light. Both tests use the same environment, a green sky
// over a grey ambient colour, and differ just in `ambient_source`. The result therefore tells
// which of the two sources reached the surface. `centre_after_frame()` does all the work from mesh
// creation to readback; the readback has to be requested in `SetUp`, before the frame is drawn.
constexpr uint32_t kSize = 32;

struct Rgb {
  int r, g, b;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

class SkyAmbientReadbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    // A skip here still runs `TearDown`, which is why that method checks `renderer` for null.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Lambert;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
  }
  void TearDown() override {
    // The renderer works on a raw pointer to the device, so it is shut down and destroyed before
    // the device goes.
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }

  // A unit box seen face-on through its +z face.
  int box() {
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (const auto& c : corners) {
      MeshVertex3D m;
      m.position[0] = c[0];
      m.position[1] = c[1];
      m.position[2] = 0.5f;
      m.normal[2] = 1.0f;
      for (int k = 0; k < 4; ++k) m.color[k] = 255;
      v.push_back(m);
    }
    idx = {0, 1, 2, 0, 2, 3};
    return renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                    static_cast<int>(idx.size()));
  }

  Rgb centre_after_frame(const EnvironmentSettings& env) {
    const int mesh = box();
    const RenderView3D camera(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    EXPECT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    // An empty light set leaves the ambient as the sole light on the face. The scene call comes
    // before the mesh, which is drawn with its camera and environment.
    renderer->draw_scene_3d(camera, env, FrameLightSet3D{});
    DrawParams3D p;
    p.albedo_color = {1, 1, 1, 1};
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 0);
    renderer->end_frame();
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    EXPECT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    // A failed readback returns black, which fails the lower bound in both tests and so cannot
    // pass as a valid colour.
    if (pixels.size() < static_cast<size_t>(w) * h * 4 || w == 0) return {};
    // Four bytes per pixel, rows from the top: at 32x32 the centre starts at byte (16 * 32 + 16) *
    // 4 = 2112.
    const uint8_t* px = &pixels[((h / 2) * w + w / 2) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{px[2], px[1], px[0]} : Rgb{px[0], px[1], px[2]};
  }

  // All four sky colours are the same green, so the result does not depend on which way the face
  // points. The grey ambient colour is the rival source: if it leaked in, red and blue would rise
  // along with green.
  static EnvironmentSettings green_sky() {
    EnvironmentSettings e;
    e.ambient_color = {0.5f, 0.5f, 0.5f, 1};
    e.ambient_energy = 1.0f;
    e.background_color_set = true;
    e.background_color = {0, 0, 0, 1};
    e.background_mode = EnvironmentSourceMode::Color;
    e.sky.type = SkyType::Procedural;
    e.sky.sky_top_color = {0, 1, 0, 1};
    e.sky.sky_horizon_color = {0, 1, 0, 1};
    e.sky.ground_bottom_color = {0, 1, 0, 1};
    e.sky.ground_horizon_color = {0, 1, 0, 1};
    return e;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
};

TEST_F(SkyAmbientReadbackTest, ProceduralGreenSkyTintsTheAmbientSide) {
  const Rgb c = centre_after_frame(green_sky());
  EXPECT_GT(c.g, 100) << c;
  EXPECT_LT(c.r, 10) << c;
  EXPECT_LT(c.b, 10) << c;
}

TEST_F(SkyAmbientReadbackTest, AmbientSourceColourKeepsTheScenesGrey) {
  EnvironmentSettings env = green_sky();
  env.ambient_source = EnvironmentSourceMode::Color;
  const Rgb c = centre_after_frame(env);
  // The lower bound matters because a black pixel would also pass the two equality checks below.
  EXPECT_GT(c.r, 40) << c;
  EXPECT_NEAR(c.r, c.g, 3) << c;
  EXPECT_NEAR(c.b, c.g, 3) << c;
}

}  // namespace
}  // namespace game
