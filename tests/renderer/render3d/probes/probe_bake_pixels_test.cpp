// The probe bake run on the headless device and read back: a closed room
// with one red wall, a ceiling window the sun shines through, a ProbeGI and
// a ReflectionProbe. After publication the floor beside the red wall takes
// red light from the probes, two bounces light it more than one, a mirror
// sphere reflects the red wall, and a backend that cannot render into mip
// levels still finishes the bake with one warning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/renderer_records.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

constexpr uint32_t kSize = 64;

struct Rgb {
  double r = 0, g = 0, b = 0;
  double sum() const { return r + g + b; }
};

class ProbeBakePixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_MIP_TARGETS");
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_MIP_TARGETS");
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  void init() {
    if (renderer) renderer->shutdown();
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    quads.clear();
    // The room: x and z in [-4, 4], y in [0, 4]; the ceiling leaves a
    // window at x in [-2, 0], z in [-1, 1].
    // Each quad faces along a x b, into the room.
    add_quad({-4, 0, -4}, {0, 0, 8}, {8, 0, 0}, white());  // floor
    add_quad({-4, 0, -4}, {0, 4, 0}, {0, 0, 8}, red());    // red wall, x = -4
    add_quad({4, 0, -4}, {0, 0, 8}, {0, 4, 0}, white());   // x = 4
    add_quad({-4, 0, -4}, {8, 0, 0}, {0, 4, 0}, white());  // z = -4
    add_quad({-4, 0, 4}, {0, 4, 0}, {8, 0, 0}, white());   // z = 4
    add_quad({-4, 4, -4}, {2, 0, 0}, {0, 0, 8}, white());                 // ceiling around the window
    add_quad({0, 4, -4}, {4, 0, 0}, {0, 0, 8}, white());
    add_quad({-2, 4, -4}, {2, 0, 0}, {0, 0, 3}, white());
    add_quad({-2, 4, 1}, {2, 0, 0}, {0, 0, 3}, white());
    sphere = make_sphere(0.6f);
  }
  static DrawParams3D white() { return DrawParams3D{}; }
  static DrawParams3D red() {
    DrawParams3D p;
    p.albedo_color = {0.9f, 0.05f, 0.05f, 1.0f};
    return p;
  }
  void add_quad(const Vec3d& o, const Vec3d& a, const Vec3d& b, DrawParams3D params) {
    std::vector<MeshVertex3D> v(4);
    const Vec3d corners[4] = {o, o + a, o + a + b, o + b};
    const Vec3d n = a.cross(b).normalized();
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) {
        v[i].position[k] = static_cast<float>(corners[i][k]);
        v[i].normal[k] = static_cast<float>(n[k]);
      }
      for (int k = 0; k < 4; ++k) v[i].color[k] = 255;
    }
    // Clockwise seen from the side the normal points to: the front face.
    const uint32_t idx[6] = {0, 2, 1, 0, 3, 2};
    params.cull = 2;
    params.roughness = 1.0f;
    quads.push_back({renderer->create_mesh_3d(v.data(), 4, idx, 6), params});
  }
  int make_sphere(float radius) {
    const int rings = 16, segments = 24;
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    for (int r = 0; r <= rings; ++r) {
      for (int s = 0; s <= segments; ++s) {
        const double th = 3.14159265358979 * r / rings, ph = 2 * 3.14159265358979 * s / segments;
        const Vec3d n{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
        MeshVertex3D m{};
        for (int k = 0; k < 3; ++k) {
          m.position[k] = static_cast<float>(n[k] * radius);
          m.normal[k] = static_cast<float>(n[k]);
        }
        for (int k = 0; k < 4; ++k) m.color[k] = 255;
        v.push_back(m);
      }
    }
    for (int r = 0; r < rings; ++r) {
      for (int s = 0; s < segments; ++s) {
        const uint32_t a = static_cast<uint32_t>(r * (segments + 1) + s), b = a + segments + 1;
        for (uint32_t i : {a, b, a + 1, a + 1, b, b + 1}) idx.push_back(i);
      }
    }
    return renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                    static_cast<int>(idx.size()));
  }
  // One frame of the room seen from `eye` toward `target`.
  void frame(const Vec3d& eye, const Vec3d& target, const Vec3d& up, int bounces, bool mirror) {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    const Vec3d toward = Vec3d{1.0, 1.3, 0.0}.normalized();
    lights.directional.direction = toward;
    lights.directional.basis = Basis::looking_at(-toward, {0, 0, 1});
    lights.directional.energy = 1.5f;
    lights.directional.shadow = 1;
    EnvironmentSettings env;
    env.ambient_color = {0, 0, 0, 1};
    env.ambient_energy = 0.0f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    const RenderView3D camera(Transform3D::looking_at(eye, target, up), Mat4d::perspective(60.0, 1.0, 0.05, 100.0),
                              false, 0.05f, 100.0f);
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera, env, lights);
    ProbeGIRecord3D gi;
    gi.transform.origin = {0, 2, 0};
    gi.size = {7, 3, 7};
    gi.spacing = 1.75f;
    gi.bounces = bounces;
    renderer->submit_probe_gi(gi);
    if (mirror) {
      ReflectionProbeRecord3D r;
      r.transform.origin = {0, 2, 0};
      r.size = {8, 4, 8};
      r.box_projection = true;
      renderer->submit_reflection_probe(r);
    }
    for (const auto& [mesh, params] : quads) {
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(mesh), params, UvTransform3D{}, 0);
    }
    if (mirror) {
      DrawParams3D chrome;
      chrome.metallic = 1.0f;
      chrome.roughness = 0.0f;
      chrome.casts_shadows = 0;
      Transform3D at;
      at.origin = {0, 1.5, 0};
      renderer->draw_mesh_3d(at, static_cast<uint32_t>(sphere), chrome, UvTransform3D{}, 0);
    }
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Bakes to publication (and one frame past it, which reads the probes).
  bool bake(const Vec3d& eye, const Vec3d& target, const Vec3d& up, int bounces, bool mirror) {
    for (int i = 0; i < 40; ++i) {
      frame(eye, target, up, bounces, mirror);
      if (renderer->probe_bake_status().state == "ready") {
        frame(eye, target, up, bounces, mirror);
        return true;
      }
      if (renderer->probe_bake_status().state == "failed") return false;
    }
    return false;
  }
  Rgb mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    Rgb m;
    // A frame that failed (its assertion already said so) left no picture.
    if (x1 > w || y1 > h || pixels.size() < static_cast<size_t>(w) * h * 4) return m;
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        const uint8_t* p = &pixels[(y * w + x) * 4];
        m.r += bgra ? p[2] : p[0];
        m.g += p[1];
        m.b += bgra ? p[0] : p[2];
        ++n;
      }
    }
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
  }
  // Looking down at the floor strip beside the red wall (screen left is -x),
  // out of the sun's patch.
  static constexpr Vec3d kFloorEye{-2.0, 3.0, 2.5};
  static constexpr Vec3d kFloorTarget{-2.0, 0.0, 2.5};
  static constexpr Vec3d kFloorUp{0.0, 0.0, -1.0};
  Rgb floor_beside_wall() const { return mean(2, kSize / 2 - 4, 8, kSize / 2 + 4); }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<std::pair<int, DrawParams3D>> quads;
  int sphere = 0;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(ProbeBakePixelsTest, TheFloorBesideTheRedWallTurnsRedAndTwoBouncesAddLight) {
  testkit::LogCapture logs;
  init();
  frame(kFloorEye, kFloorTarget, kFloorUp, 1, false);
  const Rgb before = floor_beside_wall();
  ASSERT_TRUE(bake(kFloorEye, kFloorTarget, kFloorUp, 1, false)) << renderer->probe_bake_status().error;
  const Rgb one = floor_beside_wall();
  EXPECT_GT(one.r - before.r, 4.0) << "before " << before.r << "," << before.g << " after " << one.r << "," << one.g;
  EXPECT_GT(one.r - before.r, one.g - before.g + 2.0) << "the probes' light there is red: before " << before.r << "," << before.g << "," << before.b << " after " << one.r << "," << one.g << "," << one.b;
  const std::string stats = renderer->inspect_render_stats();
  EXPECT_NE(stats.find("\"probes\":{\"state\":\"ready\""), std::string::npos) << stats;
  EXPECT_EQ(logs.count("render3d.probes.unavailable"), 0);

  init();
  ASSERT_TRUE(bake(kFloorEye, kFloorTarget, kFloorUp, 2, false)) << renderer->probe_bake_status().error;
  const Rgb two = floor_beside_wall();
  EXPECT_GT(two.sum(), one.sum() + 3.0) << "one bounce " << one.sum() << ", two " << two.sum();
}

TEST_F(ProbeBakePixelsTest, AMirrorSphereReflectsTheRedWallEvenWithoutMipRendering) {
  // Looking from the red wall's side along +x: the sphere's middle reflects
  // what lies behind the camera.
  const Vec3d eye{-2.6, 1.5, 0.0}, target{0.0, 1.5, 0.0}, up{0.0, 1.0, 0.0};
  for (bool mips : {true, false}) {
    SCOPED_TRACE(mips ? "with mips" : "without mips");
    testkit::LogCapture logs;
    if (!mips) ::setenv("TAVRIC_DEBUG_DENY_MIP_TARGETS", "1", 1);
    init();
    frame(eye, target, up, 1, true);
    const Rgb before = mean(kSize / 2 - 2, kSize / 2 - 2, kSize / 2 + 2, kSize / 2 + 2);
    ASSERT_TRUE(bake(eye, target, up, 1, true)) << renderer->probe_bake_status().error;
    const Rgb after = mean(kSize / 2 - 2, kSize / 2 - 2, kSize / 2 + 2, kSize / 2 + 2);
    EXPECT_GT(after.r, before.r + 10.0) << "before " << before.r << " after " << after.r;
    EXPECT_GT(after.r, 2.0 * after.g + 5.0) << after.r << "," << after.g << "," << after.b;
    EXPECT_EQ(logs.count("render3d.probes.reflection_mips"), mips ? 0 : 1);
    ::unsetenv("TAVRIC_DEBUG_DENY_MIP_TARGETS");
  }
}

}  // namespace
}  // namespace game
