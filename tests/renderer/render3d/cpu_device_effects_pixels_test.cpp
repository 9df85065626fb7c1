// The cheaper screen-space effects a CPU device draws, on the headless
// device and read back next to the same frame at the project's settings:
// the half-size occlusion still darkens the foot of a box and leaves open floor, the
// contact shadow still darkens the box's contact line, and a smooth metal
// floor still mirrors a red box; each within a few levels of the full
// effect's picture, with the stats naming the reduced settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "box_mesh_3d.h"
#include "effect_figures_3d.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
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
  // The mean of channel `c` (0 red, 1 green, 2 blue) over a 3 x 3 patch.
  int channel(int x, int y, int c) const {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y + dy) * w + static_cast<size_t>(x + dx)) * 4];
        sum += p[bgra() && c != 1 ? 2 - c : c];
      }
    }
    return sum / 9;
  }
  int grey(int x, int y) const { return (channel(x, y, 0) + channel(x, y, 1) + channel(x, y, 2)) / 3; }
  int redness(int x, int y) const { return channel(x, y, 0) - (channel(x, y, 1) + channel(x, y, 2)) / 2; }
};

json section(const json& j, const char* name) {
  if (!j.is_object()) return json::object();
  if (j.contains(name) && j[name].is_object()) return j[name];
  for (const auto& [key, value] : j.items()) {
    json found = section(value, name);
    if (!found.empty()) return found;
  }
  return json::object();
}

enum class Look { Occlusion, Contact, Reflection };

class CpuDeviceEffectsPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    if (!device->is_software()) GTEST_SKIP() << "a hardware GPU keeps the full effects";
  }
  void TearDown() override { device.reset(); }

  static RenderView3D camera(Look look) {
    const Vec3d eye = look == Look::Reflection ? Vec3d{0, 1.2, 7} : Vec3d{0, 5, 7};
    return RenderView3D(Transform3D::looking_at(eye, {0, 0.3, 0}, {0, 1, 0}),
                        Mat4d::perspective(50.0, 1.0, 0.1, 100.0), false, 0.1f, 100.0f);
  }
  static std::pair<int, int> pixel_of(Look look, const Vec3d& p) {
    const RenderView3D view = camera(look);
    const Vec3d q = view.camera.affine_inverse().xform(p);
    const Vec4d c = view.projection * Vec4d{q.x, q.y, q.z, 1.0};
    return {static_cast<int>((c.x / c.w * 0.5 + 0.5) * kSize), static_cast<int>((0.5 - c.y / c.w * 0.5) * kSize)};
  }

  // The frame of `look` with the effect on or off, on a renderer made with
  // or without the CPU-device reductions.
  Frame draw(Look look, bool effect, bool reductions) {
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    config.render_3d.cpu_device_reductions = reductions;
    SDLGpuRenderer renderer;
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    Frame f;
    EXPECT_TRUE(renderer.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer.set_stretch(s);
    renderer.set_clear_color(Color{0, 0, 0, 1});
    renderer.request_frame_readback(true);
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    testkit3d::add_box(v, idx, {-8, -1, -8}, {8, 0, 8});
    const int floor = renderer.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                              static_cast<uint32_t>(idx.size()));
    v.clear();
    idx.clear();
    testkit3d::add_box(v, idx, {-1, 0, -1}, {1, look == Look::Reflection ? 2.0 : 1.5, 1});
    const int box = renderer.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                            static_cast<uint32_t>(idx.size()));
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    env.ambient_energy = look == Look::Reflection ? 0.5f : 0.6f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    env.ssao.enabled = effect && look == Look::Occlusion;
    env.ssao.intensity = 1.5f;
    env.contact_shadow.enabled = effect && look == Look::Contact;
    env.contact_shadow.length = 0.6f;
    env.contact_shadow.thickness = 0.5f;
    env.ssr.enabled = effect && look == Look::Reflection;
    env.ssr.max_steps = 64;
    FrameLightSet3D lights;
    build_frame_lights({}, camera(look), lights);
    if (look == Look::Contact) {
      lights.directional_count = 1;
      lights.directional.direction = Vec3d{-0.3, 0.35, -1.0}.normalized();
      lights.directional.basis = Transform3D::looking_at({}, -lights.directional.direction, {0, 1, 0}).basis;
      lights.directional.energy = 0.6f;
    }
    DrawParams3D floor_params, box_params;
    if (look == Look::Reflection) {
      floor_params.albedo_color = {0.9f, 0.9f, 0.9f, 1.0f};
      floor_params.metallic = 1.0f;
      floor_params.roughness = 0.05f;
      box_params.albedo_color = {1.0f, 0.0f, 0.0f, 1.0f};
      box_params.shading = 0;
    }
    // The reflection reads last frame's picture and the first frames may
    // still build pipelines: the fourth is the one compared.
    for (int i = 0; i < 4; ++i) {
      renderer.begin_frame([](Vec2) { return Transform2D{}; });
      renderer.select_canvas_layer(0);
      renderer.draw_scene_3d(camera(look), env, lights);
      renderer.draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), floor_params, UvTransform3D{}, 0);
      renderer.draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(box), box_params, UvTransform3D{}, 0);
      renderer.end_frame();
    }
    EXPECT_TRUE(renderer.read_back_last_frame(f.pixels, f.w, f.h, f.format));
    f.stats = json::parse(renderer.inspect_render_stats(), nullptr, false);
    renderer.shutdown();
    return f;
  }

  std::unique_ptr<gpu::Device> device;
};

TEST_F(CpuDeviceEffectsPixelsTest, TheCheaperOcclusionStillDarkensTheFootAndLeavesOpenFloor) {
  const Frame off = draw(Look::Occlusion, false, true);
  const Frame full = draw(Look::Occlusion, true, false);
  const Frame cheap = draw(Look::Occlusion, true, true);
  const json ao = section(cheap.stats, "ssao");
  EXPECT_EQ(ao.value("active", false), true) << cheap.stats.dump();
  EXPECT_EQ(ao.value("quality", ""), "medium") << ao.dump();
  EXPECT_EQ(ao.value("term", json()), json::parse("[64, 64]")) << ao.dump();
  EXPECT_FALSE(section(full.stats, "ssao").contains("term"));
  EXPECT_EQ(ao.value("blur_passes", 0), 1);
  EXPECT_EQ(ao.value("denoise_ran", 0), 1);
  EXPECT_EQ(section(full.stats, "ssao").value("quality", ""), "medium");
  EXPECT_EQ(section(full.stats, "ssao").value("denoise_ran", 0), 2);
  const auto at = [](const Frame& f, const Vec3d& p) {
    const auto [x, y] = pixel_of(Look::Occlusion, p);
    return f.grey(x, y);
  };
  for (const Vec3d corner : {Vec3d{0, 0, 1.12}, Vec3d{1.12, 0, 0.2}}) {
    EXPECT_LT(at(cheap, corner), at(off, corner) - 8) << at(cheap, corner) << " vs " << at(off, corner);
    EXPECT_NEAR(at(cheap, corner), at(full, corner), 12);
  }
  for (const Vec3d open : {Vec3d{-5, 0, -3}, Vec3d{5, 0, 3.5}, Vec3d{0, 1.5, 0}}) {
    EXPECT_NEAR(at(cheap, open), at(off, open), 4);
  }
}

TEST_F(CpuDeviceEffectsPixelsTest, TheShorterContactMarchStillDarkensTheContactLine) {
  const Frame off = draw(Look::Contact, false, true);
  const Frame full = draw(Look::Contact, true, false);
  const Frame cheap = draw(Look::Contact, true, true);
  const json contact = section(cheap.stats, "contact_shadow");
  EXPECT_EQ(contact.value("active", false), true) << cheap.stats.dump();
  EXPECT_EQ(contact.value("steps", 0), 8);
  EXPECT_EQ(section(full.stats, "contact_shadow").value("steps", 0), 16);
  // The sun stands behind the box and low: the floor at the foot of the
  // front face lies in the box's contact shadow.
  const auto [x, y] = pixel_of(Look::Contact, {0, 0, 1.05});
  const auto [ox, oy] = pixel_of(Look::Contact, {-5, 0, 3});
  EXPECT_LT(cheap.grey(x, y), off.grey(x, y) - 5) << cheap.grey(x, y) << " vs " << off.grey(x, y);
  EXPECT_NEAR(cheap.grey(x, y), full.grey(x, y), 6);
  EXPECT_NEAR(cheap.grey(ox, oy), off.grey(ox, oy), 3);
}

TEST_F(CpuDeviceEffectsPixelsTest, TheShorterReflectionMarchStillMirrorsTheRedBox) {
  const Frame off = draw(Look::Reflection, false, true);
  const Frame full = draw(Look::Reflection, true, false);
  const Frame cheap = draw(Look::Reflection, true, true);
  const json ssr = section(cheap.stats, "ssr");
  EXPECT_EQ(ssr.value("active", false), true) << cheap.stats.dump();
  EXPECT_EQ(ssr.value("max_steps", 0), 16) << ssr.dump();
  EXPECT_EQ(section(full.stats, "ssr").value("max_steps", 0), 64);
  const auto [x, y] = pixel_of(Look::Reflection, {0, 0, 1.6});
  EXPECT_GT(cheap.redness(x, y), off.redness(x, y) + 40) << cheap.redness(x, y) << " vs " << off.redness(x, y);
  EXPECT_NEAR(cheap.redness(x, y), full.redness(x, y), 12);
  const auto [sx, sy] = pixel_of(Look::Reflection, {-3.5, 0, 2});
  EXPECT_NEAR(cheap.redness(sx, sy), off.redness(sx, sy), 6);
}

// Over every pixel each effect changes (by more than 3 levels in a
// channel) where it shows what it is for, not only at the patches above:
// the occlusion and the reflection over the whole frame, the contact
// shadow over the floor in front of the box (past it, where the sun
// grazes the far floor, both marches speckle it with self-shadowing): the
// reduced effect keeps most of the full one and stays close to its
// picture.
TEST_F(CpuDeviceEffectsPixelsTest, ReducedAgainstFullOverThePixelsEachEffectChanges) {
  struct Case {
    Look look;
    const char* what;
    int min_region;
    double difference_share;  // of the full effect, on average at most
  };
  for (const Case& c : {Case{Look::Occlusion, "ambient occlusion", 300, 0.3}, Case{Look::Contact, "contact shadow", 20, 0.15},
                        Case{Look::Reflection, "reflection", 150, 0.15}}) {
    SCOPED_TRACE(c.what);
    const Frame off = draw(c.look, false, true);
    const Frame full = draw(c.look, true, false);
    const Frame cheap = draw(c.look, true, true);
    testkit3d::FigureBlock block;
    if (c.look == Look::Contact) {
      const auto [x0, y0] = pixel_of(c.look, {-1.3, 0, 1.0});
      const auto [x1, y1] = pixel_of(c.look, {1.3, 0, 1.8});
      block = {kSize, x0, y0, x1, y1};
    }
    const testkit3d::EffectFigures f = testkit3d::effect_figures(off.pixels, full.pixels, cheap.pixels, 3, block);
    testkit3d::print_effect_figures(c.what, f);
    EXPECT_GE(f.region, c.min_region);
    EXPECT_GT(f.kept, 0.75);
    EXPECT_LT(f.kept, 1.25);
    EXPECT_LT(f.mean_difference, c.difference_share * f.full_effect);
  }
}

}  // namespace
}  // namespace game
