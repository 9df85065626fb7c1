// The screen-space reflection drawn on the headless device and read back:
// a smooth metallic floor under a red box shows the box's red below it with
// the reflection on and not with it off; a rough floor reads a blurred,
// dimmer reflection. The occlusion and contact shadow stay off: the
// prepass runs for the reflection alone.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "box_mesh_3d.h"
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

using nlohmann::json;

constexpr uint32_t kSize = 128;

struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  json stats;
  bool bgra() const {
    return format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
  }
  // Red over the mean of green and blue in a 3 x 3 patch.
  int redness(int x, int y) const {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y + dy) * w + static_cast<size_t>(x + dx)) * 4];
        const int r = bgra() ? p[2] : p[0], b = bgra() ? p[0] : p[2];
        sum += r - (int(p[1]) + b) / 2;
      }
    }
    return sum / 9;
  }
};

// The parameter: the trace at half resolution (the default) or at every pixel.
class SsrPixelsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    config.render_3d.screen_space_reflection.half_size = GetParam();
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    testkit3d::add_box(v, idx, {-8, -1, -8}, {8, 0, 8});
    floor = renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                     static_cast<uint32_t>(idx.size()));
    v.clear();
    idx.clear();
    testkit3d::add_box(v, idx, {-1, 0, -1}, {1, 2, 1});
    box = renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                   static_cast<uint32_t>(idx.size()));
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  static RenderView3D camera() {
    return RenderView3D(Transform3D::looking_at({0, 1.2, 7}, {0, 0.3, 0}, {0, 1, 0}),
                        Mat4d::perspective(50.0, 1.0, 0.1, 100.0), false, 0.1f, 100.0f);
  }
  static std::pair<int, int> pixel_of(const Vec3d& p) {
    const RenderView3D view = camera();
    const Vec3d q = view.camera.affine_inverse().xform(p);
    const Vec4d c = view.projection * Vec4d{q.x, q.y, q.z, 1.0};
    return {static_cast<int>((c.x / c.w * 0.5 + 0.5) * kSize), static_cast<int>((0.5 - c.y / c.w * 0.5) * kSize)};
  }
  Frame draw(bool ssr, float floor_roughness) {
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    env.ambient_energy = 0.5f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    env.ssr.enabled = ssr;
    FrameLightSet3D lights;
    build_frame_lights({}, camera(), lights);
    DrawParams3D floor_params;
    floor_params.albedo_color = {0.9f, 0.9f, 0.9f, 1.0f};
    floor_params.metallic = 1.0f;
    floor_params.roughness = floor_roughness;
    DrawParams3D box_params;
    box_params.albedo_color = {1.0f, 0.0f, 0.0f, 1.0f};
    box_params.shading = 0;  // unshaded: a bright red the floor mirrors
    Frame f;
    // The trace reads last frame's picture: the first frames build it.
    for (int i = 0; i < 4; ++i) {
      renderer->begin_frame([](Vec2) { return Transform2D{}; });
      renderer->select_canvas_layer(0);
      renderer->draw_scene_3d(camera(), env, lights);
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), floor_params, UvTransform3D{}, 0);
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(box), box_params, UvTransform3D{}, 0);
      renderer->end_frame();
    }
    EXPECT_TRUE(renderer->read_back_last_frame(f.pixels, f.w, f.h, f.format));
    f.stats = json::parse(renderer->inspect_render_stats(), nullptr, false);
    return f;
  }
  // The stats object `name` wherever the stats hold it.
  static json section(const json& j, const char* name) {
    if (!j.is_object()) return json::object();
    if (j.contains(name) && j[name].is_object()) return j[name];
    for (const auto& [key, value] : j.items()) {
      json found = section(value, name);
      if (!found.empty()) return found;
    }
    return json::object();
  }
  static json section(const Frame& f, const char* name) { return section(f.stats, name); }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  int floor = 0, box = 0;
};

TEST_P(SsrPixelsTest, ASmoothMetallicFloorMirrorsTheRedBoxOnlyWithTheReflection) {
  const Frame off = draw(false, 0.05f);
  const Frame on = draw(true, 0.05f);
  ASSERT_EQ(on.pixels.size(), off.pixels.size());
  const json ssr = section(on, "ssr");
  EXPECT_EQ(ssr.value("active", false), true) << on.stats.dump();
  EXPECT_EQ(ssr.value("history_valid", false), true) << ssr.dump();
  EXPECT_EQ(section(on, "prepass").value("active", false), true);
  EXPECT_EQ(section(on, "ssao").value("enabled", true), false);
  EXPECT_EQ(section(off, "ssr").value("enabled", true), false);
  // The floor just in front of the box mirrors its front face.
  const auto [x, y] = pixel_of({0, 0, 1.6});
  EXPECT_GT(on.redness(x, y), off.redness(x, y) + 40) << on.redness(x, y) << " vs " << off.redness(x, y);
  // Open floor to the side reflects only the black background either way.
  const auto [sx, sy] = pixel_of({-3.5, 0, 2});
  EXPECT_NEAR(on.redness(sx, sy), off.redness(sx, sy), 6);
}

TEST_P(SsrPixelsTest, ARoughFloorReadsABlurredDimmerReflection) {
  const Frame smooth = draw(true, 0.05f);
  const Frame rough = draw(true, 0.45f);
  const Frame off = draw(false, 0.45f);
  const auto [x, y] = pixel_of({0, 0, 1.6});
  const int s = smooth.redness(x, y), r = rough.redness(x, y), o = off.redness(x, y);
  EXPECT_LT(r, s - 10) << "rough " << r << " smooth " << s;
  EXPECT_GT(r, o + 5) << "rough " << r << " off " << o;
  // Blurred: the red spreads past the edge of the box's mirror image, where
  // the smooth floor shows none.
  const auto [ex, ey] = pixel_of({1.0, 0, 1.6});
  int smooth_spread = 0, rough_spread = 0;
  for (int dx = 2; dx <= 4; ++dx) {
    smooth_spread += smooth.redness(ex + dx, ey);
    rough_spread += rough.redness(ex + dx, ey);
  }
  EXPECT_GT(rough_spread, smooth_spread + 5) << rough_spread << " vs " << smooth_spread;
}

INSTANTIATE_TEST_SUITE_P(TraceSizes, SsrPixelsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "half_size" : "full_size"; });

}  // namespace
}  // namespace game
