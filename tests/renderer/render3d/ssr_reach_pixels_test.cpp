// How far the screen-space reflection reaches: a smooth metal floor under a
// red unshaded box 4 m in front of the camera (320 x 180), where the floor's
// mirror image of the box lies a long, grazing march away from the pixels
// that show it. Read back over the mirror image itself: the full march and
// a CPU device's cheaper one both show the box's red there, and a scene
// that asks for few steps still reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "box_mesh_3d.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using nlohmann::json;

constexpr uint32_t kW = 320, kH = 180;

json section(const json& j, const char* name) {
  if (!j.is_object()) return json::object();
  if (j.contains(name) && j[name].is_object()) return j[name];
  for (const auto& [key, value] : j.items()) {
    json found = section(value, name);
    if (!found.empty()) return found;
  }
  return json::object();
}

struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  json stats;
  int red(int x, int y) const {
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return pixels[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4 + (bgra ? 2 : 0)];
  }
};

// A pixel block of the frame.
struct Block {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
  int count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
};

double mean_red(const Frame& f, const Block& b) {
  double sum = 0.0;
  for (int y = b.y0; y <= b.y1; ++y) {
    for (int x = b.x0; x <= b.x1; ++x) sum += f.red(x, y);
  }
  return sum / b.count();
}

// Of the block's pixels, those whose red differs from `other`'s by more
// than `levels`, and the largest difference.
std::pair<int, int> red_differences(const Frame& a, const Frame& other, const Block& b, int levels) {
  int over = 0, worst = 0;
  for (int y = b.y0; y <= b.y1; ++y) {
    for (int x = b.x0; x <= b.x1; ++x) {
      const int d = std::abs(a.red(x, y) - other.red(x, y));
      if (d > levels) ++over;
      worst = std::max(worst, d);
    }
  }
  return {over, worst};
}

class SsrReachPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    gpu::DeviceDesc desc;
    desc.headless_width = kW;
    desc.headless_height = kH;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override { device.reset(); }

  static RenderView3D camera() {
    return RenderView3D(Transform3D::looking_at({0, 1.2, 4}, {0, 0, 0}, {0, 1, 0}),
                        Mat4d::perspective(50.0, double(kW) / kH, 0.1, 100.0), false, 0.1f, 100.0f);
  }
  static std::pair<int, int> pixel_of(const Vec3d& p) {
    const RenderView3D view = camera();
    const Vec3d q = view.camera.affine_inverse().xform(p);
    const Vec4d c = view.projection * Vec4d{q.x, q.y, q.z, 1.0};
    return {static_cast<int>((c.x / c.w * 0.5 + 0.5) * kW), static_cast<int>((0.5 - c.y / c.w * 0.5) * kH)};
  }
  // The floor's mirror image of the box's front face (z = 1, x and y in
  // [-1, 1] x [0, 1.5]), kept clear of its edges: the floor pixels whose
  // reflected ray meets the face.
  static Block mirror_image() {
    const auto [x0, y0] = pixel_of({-0.8, -0.15, 1.0});
    const auto [x1, y1] = pixel_of({0.8, -1.2, 1.0});
    return {x0, y0, x1, y1};
  }

  // The mirror image with its side edges and the contact line, and open
  // floor beyond them: where the hit must be found to the pixel.
  static Block mirror_outline() {
    const auto [x0, y0] = pixel_of({-1.5, 0.0, 1.0});
    const auto [x1, y1] = pixel_of({1.5, -1.2, 1.0});
    return {x0, y0, x1, y1};
  }

  // The fourth frame (the trace reads last frame's picture) with the
  // reflection off or on, asking for `max_steps`, on a renderer made with
  // or without the CPU-device reductions.
  Frame draw(bool ssr, int32_t max_steps, bool reductions) {
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    config.render_3d.cpu_device_reductions = reductions;
    SDLGpuRenderer renderer;
    Frame f;
    EXPECT_TRUE(renderer.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/",
                                    Vec2{static_cast<float>(kW), static_cast<float>(kH)}, config));
    RendererStretch s;
    s.aspect = 4;
    renderer.set_stretch(s);
    renderer.set_clear_color(Color{0, 0, 0, 1});
    renderer.request_frame_readback(true);
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    testkit3d::add_box(v, idx, {-20, -1, -20}, {20, 0, 20});
    const int floor = renderer.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                              static_cast<uint32_t>(idx.size()));
    v.clear();
    idx.clear();
    testkit3d::add_box(v, idx, {-1, 0, -1}, {1, 1.5, 1});
    const int box = renderer.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                            static_cast<uint32_t>(idx.size()));
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    env.ambient_energy = 0.5f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    env.ssr.enabled = ssr;
    env.ssr.max_steps = max_steps;
    FrameLightSet3D lights;
    build_frame_lights({}, camera(), lights);
    DrawParams3D floor_params, box_params;
    floor_params.albedo_color = {0.9f, 0.9f, 0.9f, 1.0f};
    floor_params.metallic = 1.0f;
    floor_params.roughness = 0.05f;
    box_params.albedo_color = {1.0f, 0.0f, 0.0f, 1.0f};
    box_params.shading = 0;
    for (int i = 0; i < 4; ++i) {
      renderer.begin_frame([](Vec2) { return Transform2D{}; });
      renderer.select_canvas_layer(0);
      renderer.draw_scene_3d(camera(), env, lights);
      renderer.draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), floor_params, UvTransform3D{}, 0);
      renderer.draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(box), box_params, UvTransform3D{}, 0);
      renderer.end_frame();
    }
    EXPECT_TRUE(renderer.read_back_last_frame(f.pixels, f.w, f.h, f.format));
    EXPECT_EQ(f.w, kW);
    EXPECT_EQ(f.h, kH);
    f.stats = json::parse(renderer.inspect_render_stats(), nullptr, false);
    renderer.shutdown();
    return f;
  }

  std::unique_ptr<gpu::Device> device;
};

TEST_F(SsrReachPixelsTest, TheCpuDevicesMarchReachesTheMirrorImageAsTheFullOneDoes) {
  const Frame none = draw(false, 64, false);
  const Frame full = draw(true, 64, false);
  const Frame reduced = draw(true, 64, true);
  ASSERT_EQ(full.pixels.size(), static_cast<size_t>(kW) * kH * 4);
  ASSERT_EQ(reduced.pixels.size(), full.pixels.size());
  EXPECT_EQ(section(full.stats, "ssr").value("active", false), true) << full.stats.dump();
  EXPECT_EQ(section(reduced.stats, "ssr").value("active", false), true) << reduced.stats.dump();
  const Block image = mirror_image();
  ASSERT_GT(image.count(), 400) << image.x0 << "," << image.y0 << " " << image.x1 << "," << image.y1;
  const double r_none = mean_red(none, image), r_full = mean_red(full, image), r_reduced = mean_red(reduced, image);
  const auto [over, worst] = red_differences(reduced, full, image, 16);
  std::printf("mirror image %d,%d-%d,%d: mean red none %.1f full %.1f reduced %.1f; reduced vs full: %d of %d "
              "pixels over 16 levels, worst %d\n",
              image.x0, image.y0, image.x1, image.y1, r_none, r_full, r_reduced, over, image.count(), worst);
  EXPECT_GT(r_full, r_none + 40.0);
  EXPECT_GT(r_reduced, r_none + 40.0);
  EXPECT_NEAR(r_reduced, r_full, 0.1 * (r_full - r_none));
  EXPECT_LE(over, image.count() / 20);
  const Block outline = mirror_outline();
  const auto [edge_over, edge_worst] = red_differences(reduced, full, outline, 16);
  std::printf("with its edges %d,%d-%d,%d: %d of %d pixels over 16 levels, worst %d\n", outline.x0, outline.y0,
              outline.x1, outline.y1, edge_over, outline.count(), edge_worst);
  EXPECT_LE(edge_over, outline.count() / 100);
  const json ssr = section(reduced.stats, "ssr");
  EXPECT_EQ(ssr.value("max_steps", 0), 16) << ssr.dump();
  EXPECT_EQ(ssr.value("algorithm", ""), "strided");
  EXPECT_EQ(section(full.stats, "ssr").value("algorithm", ""), "hiz");
}

// The scene's fewest steps (8) on a CPU device: eight strides still cross
// the screen to the box.
TEST_F(SsrReachPixelsTest, TheFewestStepsACpuDeviceMarchesStillReachTheMirrorImage) {
  const Frame none = draw(false, 8, true);
  const Frame full = draw(true, 64, false);
  const Frame reduced = draw(true, 8, true);
  const Block image = mirror_image();
  const double r_none = mean_red(none, image), r_full = mean_red(full, image), r_reduced = mean_red(reduced, image);
  const auto [over, worst] = red_differences(reduced, full, image, 16);
  std::printf("8 strides: mean red none %.1f full (64 hi-z) %.1f reduced %.1f; %d of %d pixels over 16 levels, "
              "worst %d\n",
              r_none, r_full, r_reduced, over, image.count(), worst);
  EXPECT_EQ(section(reduced.stats, "ssr").value("max_steps", 0), 8);
  EXPECT_NEAR(r_reduced, r_full, 0.1 * (r_full - r_none));
  EXPECT_LE(over, image.count() / 10);
  const Block outline = mirror_outline();
  const auto [edge_over, edge_worst] = red_differences(reduced, full, outline, 16);
  std::printf("with its edges: %d of %d pixels over 16 levels, worst %d\n", edge_over, outline.count(), edge_worst);
  EXPECT_LE(edge_over, outline.count() / 100);
}

}  // namespace
}  // namespace game
